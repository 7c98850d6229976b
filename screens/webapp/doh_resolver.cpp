/*
 * Asks DNS-over-HTTPS providers in their JSON form for a host's A record and returns the first
 * address the policy admits. resolve walks the providers in order and hands each one to ask. ask
 * sends a single GET through the resolver's own unproxied QNetworkAccessManager, bounds it in time
 * and in size, and passes the body to readDohAnswer. Both coroutines hold a QPointer to the
 * resolver and return nothing once it has been destroyed during an await.
 */
#include "screens/webapp/doh_resolver.h"

#include "deployment.h"
#include "platform/console.h"
#include "screens/webapp/doh_answer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace webapp {

namespace {

// The answer is small; a provider that sends more is not one.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

}  // namespace

QStringList DohResolver::defaultProviders() {
  return {QString(deployment::dohPrimaryUrl), QString(deployment::dohSecondaryUrl)};
}

DohResolver::DohResolver(QStringList providers, DohPolicy policy, QObject *parent)
    : QObject(parent),
      _providers(std::move(providers)),
      _policy(std::move(policy)),
      _network(new QNetworkAccessManager(this)) {
  // The providers are asked directly: the fallback exists for networks whose own services fail.
  _network->setProxy(QNetworkProxy::NoProxy);
}

QCoro::Task<std::optional<QString>> DohResolver::resolve(const QString &host) {
  QPointer<DohResolver> self(this);
  // The list is copied into the coroutine frame. The loop then never reads the member after an
  // await during which the resolver may have been destroyed.
  const QStringList providers = _providers;
  for (const QString &provider : providers) {
    const std::optional<QString> address = co_await ask(provider, host);
    if (!self) co_return std::nullopt;
    if (address) {
      console::line(QStringLiteral("[DoH] Resolved %1 -> %2").arg(host, *address));
      co_return address;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DohResolver::ask(const QString &provider, const QString &host) {
  QUrl url(provider);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("name"), host);
  query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
  url.setQuery(query);
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "application/dns-json");
  // Redirects are left manual, so a provider answering with a 3xx ends up as a non-200 status
  // below. It counts as no answer instead of being followed to another server.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);

  QPointer<DohResolver> self(this);
  QNetworkReply *reply = _network->get(request);
  reply->setParent(this);
  // The timer lambda and this coroutine both reach the flag, so it is shared. The timer takes the
  // reply as its context, so it is dropped once the reply is deleted.
  auto timedOut = std::make_shared<bool>(false);
  QTimer::singleShot(_timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  // The size check runs as bytes arrive, so a provider streaming past 64 KiB is cut off early. The
  // abort then shows up as a reply error below.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxAnswerBytes) reply->abort();
  });
  co_await reply;
  if (!self) co_return std::nullopt;
  // deleteLater keeps the reply readable for the rest of this coroutine, which has no further
  // await before it returns to the event loop.
  reply->deleteLater();

  // The query holds the host name, which is the user's business: the log keeps the endpoint only.
  auto failed = [&](const QString &why) {
    console::line(QStringLiteral("[DoH] Provider %1 failed: %2").arg(console::safeUrl(url), why));
    return std::optional<QString>{};
  };
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // This is checked first because abort() also sets a reply error, which would otherwise be logged
  // as a network failure.
  if (*timedOut) co_return failed(QStringLiteral("timed out"));
  // Status 0 means no HTTP response arrived at all. An HTTP error response carries a status and
  // falls through to the next test.
  if (status == 0 && reply->error() != QNetworkReply::NoError)
    co_return failed(console::withoutUrlSecrets(reply->errorString()));
  // Any status other than 200, redirects included, moves on to the next provider without a log
  // line.
  if (status != 200) co_return std::nullopt;

  const DohAnswer answer =
      readDohAnswer(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                    host, _policy);
  for (const QString &data : answer.refused)
    console::line(QStringLiteral("[DoH] Refused %1 -> %2: not a public address").arg(host, data));
  // Only a body that is not a JSON object is logged as a provider failure. An empty or fully
  // refused answer returns none, with only the refusal lines above in the log.
  if (!answer.error.isEmpty()) co_return failed(answer.error);
  co_return answer.address;
}

}  // namespace webapp
