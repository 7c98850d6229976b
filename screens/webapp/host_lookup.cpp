#include "screens/webapp/host_lookup.h"

#include "platform/with_timeout.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <memory>

namespace webapp {

QCoro::Task<HostLookup> HostLookup::run(const QString &host, std::chrono::milliseconds timeout) {
  // Names under "localhost" are loopback by rule, and the browser engine reaches them without
  // asking any resolver; a system resolver that does not know them must not make their pages
  // look broken.
  const QString name = host.toLower();
  if (name == u"localhost" || name.endsWith(QStringLiteral(".localhost"))) {
    HostLookup loopback;
    loopback.resolved = true;
    loopback.address = QStringLiteral("127.0.0.1");
    co_return loopback;
  }
  auto delivery = std::make_shared<Delivery<QHostInfo>>();
  const int id =
      QHostInfo::lookupHost(host, QCoreApplication::instance(),
                            [delivery](const QHostInfo &info) { delivery->deliver(info); });
  const std::optional<QHostInfo> info = co_await Delivery<QHostInfo>::await(delivery, timeout);
  HostLookup result;
  if (!info) {
    QHostInfo::abortHostLookup(id);
    result.error = QStringLiteral("timed out");
    result.timedOut = true;
    co_return result;
  }
  for (const QHostAddress &address : info->addresses()) {
    if (address.isNull()) continue;
    result.resolved = true;
    result.address = address.toString();
    co_return result;
  }
  result.error =
      info->error() != QHostInfo::NoError ? info->errorString() : QStringLiteral("no address");
  co_return result;
}

}  // namespace webapp
