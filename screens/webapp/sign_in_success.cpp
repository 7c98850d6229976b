#include "screens/webapp/sign_in_success.h"

#include "studio/config/studio_hosts.h"

#include <QUrl>

namespace webapp {
namespace {

QString hostOf(const QString &origin) { return QUrl(origin).authority(); }

}  // namespace

bool SignInSuccess::isSuccessUrl(const QString &url, const QString &accountsHost,
                                 const QString &myAccountHost) {
  if (!myAccountHost.isEmpty() && url.contains(myAccountHost)) return true;
  if (accountsHost.isEmpty()) return false;
  for (const char *path : {"/signin/oauth/consent", "/o/oauth2/approval", "/ServiceLogin?service"})
    if (url.contains(accountsHost + QLatin1String(path))) return true;
  if (!url.contains(accountsHost)) return false;
  for (const char *marker : {"checkSessionInfo", "ManageAccount", "reauthProofToken"})
    if (url.contains(QLatin1String(marker))) return true;
  return false;
}

bool SignInSuccess::isSuccessUrl(const QString &url) {
  const StudioHosts &hosts = StudioHosts::current();
  return isSuccessUrl(url, hostOf(hosts.googleAccountsOrigin), hostOf(hosts.googleMyAccountOrigin));
}

}  // namespace webapp
