#pragma once

#include "screens/webapp/doh_policy.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace webapp {

// Resolves a host name to an IPv4 address over DNS-over-HTTPS in its JSON form, asking each
// provider in turn until one answers an A record that the policy admits. Providers that fail, time
// out or know no admitted A record are skipped.
class DohResolver : public QObject {
  Q_OBJECT
 public:
  // The providers of the build's deployment, in order.
  static QStringList defaultProviders();

  explicit DohResolver(QStringList providers = defaultProviders(), DohPolicy policy = {},
                       QObject *parent = nullptr);

  void setProviderTimeout(std::chrono::milliseconds timeout) { _timeout = timeout; }

  // The address as text, or none.
  QCoro::Task<std::optional<QString>> resolve(const QString &host);

 private:
  QCoro::Task<std::optional<QString>> ask(const QString &provider, const QString &host);

  QStringList _providers;
  DohPolicy _policy;
  std::chrono::milliseconds _timeout{5000};
  QNetworkAccessManager *_network = nullptr;
};

}  // namespace webapp
