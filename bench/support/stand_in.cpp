#include "stand_in.h"

#include "devstack_relay.h"
#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_app_info.h"
#include "platform/qt_app_lifecycle.h"
#include "platform/qt_known_folders.h"
#include "platform/qt_preferences.h"
#include "platform/web/browser_profile.h"
#include "services/api_service.h"
#include "studio/config/studio_hosts.h"

#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

void useStandIn(const DevstackRelay &devstack) {
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  Platform::registerSecretStore(std::make_unique<KeychainSecretStore>());
  Platform::registerAppInfo(std::make_unique<QtAppInfo>());
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  Platform::registerLifecycle(std::make_unique<QtAppLifecycle>());
  ApiService::setBaseUrl(devstack.baseUrl() + "/api");
  const QString port = QString::number(devstack.port());
  // Every host uses the devstack port and differs only by its name under localhost; the fifth
  // entry is left empty.
  StudioHosts::setForTesting({"http://gemini.localhost:" + port,
                              "http://accounts.localhost:" + port,
                              "http://myaccount.localhost:" + port,
                              "http://accounts.youtube.localhost:" + port,
                              {}});
}

bool signInToStandInGoogle(quint16 port) {
  // The shared profile keeps the sign-in cookies for later pages that use it.
  QWebEnginePage page(web::BrowserProfile::shared().profile());
  const QString studio =
      QStringLiteral("http://gemini.localhost:%1/share/vexal-demo?skid=demo").arg(port);
  QUrl url(QStringLiteral("http://accounts.localhost:%1/ServiceLogin").arg(port));
  QUrlQuery q;
  // continue carries the studio address the form returns to after it is submitted.
  q.addQueryItem(QStringLiteral("continue"), QString::fromLatin1(QUrl::toPercentEncoding(studio)));
  url.setQuery(q);
  bool loaded = false;
  // Any finished load counts, even a failed one.
  QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&loaded](bool) { loaded = true; });
  page.load(url);
  if (!waitFor([&] { return loaded; }, 20000)) return false;
  // Fills the account field and submits the form; the script's result is not awaited.
  page.runJavaScript(
      "document.getElementById('identifierId').value = 'bench@example.com', "
      "document.getElementById('signin-form').submit()");
  return waitFor([&] { return page.url().toString().startsWith(studio.left(30)); }, 20000);
}

QString signInAsStandInUser(const DevstackRelay &devstack) {
  bool stored = false;
  // The token is stored asynchronously, and the flag is set in the continuation.
  ApiService::setToken(devstack.token()).then([&stored] { stored = true; });
  if (!waitFor([&] { return stored; }, 10000))
    return QStringLiteral("the service token was not stored");
  if (!signInToStandInGoogle(devstack.port()))
    return QStringLiteral("the stand-in Google sign-in did not finish");
  // Empty means both steps finished.
  return {};
}
