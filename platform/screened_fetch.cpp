#include "platform/screened_fetch.h"

#include "platform/console.h"
#include "platform/part_file.h"
#include "platform/public_address.h"
#include "platform/wakeup.h"
#include "platform/with_timeout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

namespace {

constexpr qint64 kReadSlice = 1024 * 1024;

bool isHttp(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QByteArray cookieHeader(const QList<QNetworkCookie> &cookies) {
  QByteArrayList parts;
  for (const QNetworkCookie &c : cookies) parts.append(c.name() + '=' + c.value());
  return parts.join("; ");
}

// Names under "localhost" always mean this machine: the browser engine reaches them without asking
// a resolver, and so does the fetch.
bool isLocalhostName(const QString &host) {
  const QString name = host.toLower();
  return name == u"localhost" || name.endsWith(QLatin1String(".localhost"));
}

QString mediaType(const QNetworkReply &reply) {
  return QString::fromLatin1(reply.rawHeader("content-type"))
      .section(u';', 0, 0)
      .trimmed()
      .toLower();
}

}  // namespace

ScreenedFetch::ScreenedFetch(FetchLimits limits, CookieReader cookies, QObject *parent)
    : QObject(parent), _limits(limits), _cookies(std::move(cookies)) {
  // Cookies come only from the reader, one hop at a time; the network manager keeps none.
  _network.setCookieJar(nullptr);
  // The address checked here must be the address connected to: a proxy would resolve the name
  // again, out of sight.
  _network.setProxy(QNetworkProxy::NoProxy);
}

QCoro::Task<QList<QNetworkCookie>> ScreenedFetch::_cookiesFor(QUrl url) {
  if (!_cookies) co_return {};
  try {
    co_return co_await _cookies(url);
  } catch (const std::exception &) {
    // A cookie store that cannot be read only means the request goes without cookies.
    co_return {};
  }
}

QCoro::Task<ScreenedFetch::Target> ScreenedFetch::_screen(QUrl url,
                                                          std::chrono::milliseconds limit) const {
  Target target;
  if (!isHttp(url)) {
    target.error = QStringLiteral("not an http or https address");
    co_return target;
  }
  const QString host = url.host();
  QList<QHostAddress> addresses;
  if (isLocalhostName(host)) {
    addresses = {QHostAddress(QHostAddress::LocalHost)};
  } else {
    auto delivery = std::make_shared<Delivery<QHostInfo>>();
    const int id =
        QHostInfo::lookupHost(host, QCoreApplication::instance(),
                              [delivery](const QHostInfo &info) { delivery->deliver(info); });
    const std::optional<QHostInfo> info = co_await Delivery<QHostInfo>::await(delivery, limit);
    if (!info) {
      QHostInfo::abortHostLookup(id);
      target.error = QStringLiteral("looking up %1 timed out").arg(host);
      co_return target;
    }
    addresses = info->addresses();
    if (addresses.isEmpty()) {
      target.error = QStringLiteral("%1 has no address").arg(host);
      co_return target;
    }
  }
  for (const QHostAddress &address : std::as_const(addresses)) {
    if (isPublicAddress(address) || (_limits.allowLoopback && isLoopbackAddress(address))) {
      target.address = address.toString();
      co_return target;
    }
  }
  target.error = QStringLiteral("%1 is not a public address").arg(host);
  co_return target;
}

QCoro::Task<FetchAnswer> ScreenedFetch::toFile(QUrl url, PartFile *part) {
  co_return co_await _fetch(std::move(url), part);
}

QCoro::Task<FetchAnswer> ScreenedFetch::toMemory(QUrl url) {
  co_return co_await _fetch(std::move(url), nullptr);
}

QCoro::Task<FetchAnswer> ScreenedFetch::_fetch(QUrl url, PartFile *part) {
  QPointer<ScreenedFetch> self(this);
  FetchAnswer answer;
  QElapsedTimer clock;
  clock.start();
  // Never negative: a negative limit would wait without end.
  const auto timeLeft = [&clock, limit = _limits.requestLimit] {
    return std::max(std::chrono::milliseconds::zero(),
                    limit - std::chrono::milliseconds(clock.elapsed()));
  };
  const auto fail = [&answer](const QString &error) {
    answer.error = console::withoutUrlSecrets(error);
    return answer;
  };
  // Redirects are followed here rather than by the network manager, so that every hop is
  // screened and carries the cookies of its own address, never those of the first one.
  for (int hop = 0;; ++hop) {
    answer.url = url;
    const std::chrono::milliseconds lookupLimit = timeLeft();
    const Target target = co_await _screen(url, lookupLimit);
    if (!self) co_return fail(QStringLiteral("stopped"));
    if (!target.error.isEmpty()) co_return fail(target.error);
    const QList<QNetworkCookie> cookies = co_await _cookiesFor(url);
    if (!self) co_return fail(QStringLiteral("stopped"));

    // The connection goes to the checked address; the server still sees the name it serves, and
    // https still verifies the certificate for that name.
    QUrl direct = url;
    direct.setHost(target.address);
    QNetworkRequest req(direct);
    QByteArray hostHeader = url.host(QUrl::FullyEncoded).toUtf8();
    if (url.port() != -1) hostHeader += ':' + QByteArray::number(url.port());
    req.setRawHeader("Host", hostHeader);
    if (url.scheme().toLower() == u"https") req.setPeerVerifyName(url.host());
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!cookies.isEmpty()) req.setRawHeader("cookie", cookieHeader(cookies));

    if (timeLeft() <= std::chrono::milliseconds::zero())
      co_return fail(QStringLiteral("timed out"));
    QPointer<QNetworkReply> reply = _network.get(req);
    // The reply goes when this hop ends, unless it went with the fetcher already.
    const auto owner = qScopeGuard([reply] {
      if (reply) reply->deleteLater();
    });
    // The body is taken as it arrives: what waits in memory stays small however large the file.
    reply->setReadBufferSize(kReadSlice);
    auto wake = std::make_shared<Wakeup>();
    connect(reply, &QNetworkReply::metaDataChanged, wake.get(), &Wakeup::fired);
    connect(reply, &QNetworkReply::readyRead, wake.get(), &Wakeup::fired);
    connect(reply, &QNetworkReply::finished, wake.get(), &Wakeup::fired);
    const std::function<bool()> answered = [reply] {
      return !reply || reply->isFinished() ||
             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    const bool inTime = co_await waitUntil(wake, answered, timeLeft());
    if (!self || !reply) co_return fail(QStringLiteral("stopped"));
    if (!inTime) {
      reply->abort();
      co_return fail(QStringLiteral("timed out"));
    }
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) co_return fail(reply->errorString());
    answer.status = statusValue.toInt();
    answer.contentType = mediaType(*reply);
    if (answer.status >= 300 && answer.status < 400 && reply->hasRawHeader("location")) {
      const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("location")));
      reply->abort();
      if (hop >= _limits.maxRedirects || !isHttp(next) ||
          (url.scheme().toLower() == u"https" && next.scheme().toLower() != u"https"))
        co_return fail(QStringLiteral("redirect not followed"));
      url = next;
      continue;
    }
    if (answer.status < 200 || answer.status > 299) {
      reply->abort();
      co_return answer;
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(_limits.maxBytes);
    if (declared.isValid() && declared.toLongLong() > _limits.maxBytes) {
      reply->abort();
      co_return fail(tooLarge);
    }
    const std::function<bool()> moreOrDone = [reply] {
      return !reply || reply->bytesAvailable() > 0 || reply->isFinished();
    };
    while (true) {
      const QByteArray chunk = reply->read(kReadSlice);
      if (!chunk.isEmpty()) {
        if (answer.size + chunk.size() > _limits.maxBytes) {
          reply->abort();
          co_return fail(tooLarge);
        }
        answer.size += chunk.size();
        if (part) {
          if (!part->write(chunk)) {
            reply->abort();
            co_return fail(part->errorString());
          }
        } else {
          answer.bytes.append(chunk);
        }
        continue;
      }
      if (reply->isFinished()) break;
      const bool more = co_await waitUntil(wake, moreOrDone, timeLeft());
      if (!self || !reply) co_return fail(QStringLiteral("stopped"));
      if (!more) {
        reply->abort();
        co_return fail(QStringLiteral("timed out"));
      }
    }
    // A body cut short ends the reply as well: its error tells, and when it carries none (a close
    // right after the last bytes can end it quietly), the length it announced does.
    if (reply->error() != QNetworkReply::NoError) co_return fail(reply->errorString());
    const QByteArray encoding = reply->rawHeader("content-encoding").trimmed().toLower();
    const bool asSent = encoding.isEmpty() || encoding == "identity";
    if (asSent && declared.isValid() && answer.size != declared.toLongLong())
      co_return fail(QStringLiteral("the body ended after %1 of %2 bytes")
                         .arg(answer.size)
                         .arg(declared.toLongLong()));
    co_return answer;
  }
}
