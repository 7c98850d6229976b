#include "screens/webapp/sign_in_success.h"

#include "studio/config/studio_hosts.h"

#include <QRegularExpression>
#include <QUrl>

namespace webapp {
namespace {

// "host[:port]" of an origin.
QString hostOf(const QString &origin) {
  const QUrl url(origin);
  return url.port() == -1 ? url.host() : url.host() + u':' + QString::number(url.port());
}

}  // namespace

bool SignInSuccess::isSuccessUrl(const QString &url, const QString &accountsHost,
                                 const QString &myAccountHost) {
  // The address is taken apart and its own host compared whole: an address that only names an
  // account host in its path or query, or on a host that merely begins with it, is elsewhere.
  const QUrl address(url, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != u"http" && scheme != u"https")) return false;
  QString host = address.host().toLower();
  if (address.port() != -1) host += u':' + QString::number(address.port());
  if (!myAccountHost.isEmpty() && host == myAccountHost.toLower()) return true;
  if (accountsHost.isEmpty() || host != accountsHost.toLower()) return false;
  const QString path = address.path();
  for (const char *prefix : {"/signin/oauth/consent", "/o/oauth2/approval"})
    if (path.startsWith(QLatin1String(prefix))) return true;
  if (path == u"/ServiceLogin" && address.query().startsWith(QLatin1String("service"))) return true;
  const QString rest = path + u'?' + address.query();
  for (const char *marker : {"checkSessionInfo", "ManageAccount", "reauthProofToken"})
    if (rest.contains(QLatin1String(marker))) return true;
  return false;
}

bool SignInSuccess::isSuccessUrl(const QString &url) {
  const StudioHosts &hosts = StudioHosts::current();
  return isSuccessUrl(url, hostOf(hosts.googleAccountsOrigin), hostOf(hosts.googleMyAccountOrigin));
}

}  // namespace webapp

namespace webapp {

std::optional<QString> SignInSuccess::emailFrom(const QVariant &answer) {
  if (answer.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = answer.toString();
  if (text.isEmpty() || text.size() > 254) return std::nullopt;
  // The characters the page script itself collects: letters, digits, dots, underscores, hyphens.
  static const QRegularExpression plain(
      QStringLiteral("^[A-Za-z0-9._-]{1,64}@[A-Za-z0-9._-]+\\.[A-Za-z0-9_-]+$"));
  if (!plain.match(text).hasMatch()) return std::nullopt;
  return text;
}

}  // namespace webapp
