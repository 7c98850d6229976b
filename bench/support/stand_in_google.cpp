#include "stand_in_google.h"

#include "devstack_relay.h"
#include "platform/web/browser_profile.h"

#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

bool signInToStandInGoogle(quint16 port) {
  QWebEnginePage page(web::BrowserProfile::shared().profile());
  const QString studio =
      QStringLiteral("http://gemini.localhost:%1/share/vexal-demo?skid=demo").arg(port);
  QUrl url(QStringLiteral("http://accounts.localhost:%1/ServiceLogin").arg(port));
  QUrlQuery q;
  // The studio address, percent-encoded, is the continue target.
  q.addQueryItem(QStringLiteral("continue"), QString::fromLatin1(QUrl::toPercentEncoding(studio)));
  url.setQuery(q);
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&loaded](bool) { loaded = true; });
  page.load(url);
  // loadFinished sets the flag whether the load succeeded or not; the wait lasts 20 s at most.
  if (!waitFor([&] { return loaded; }, 20000)) return false;
  page.runJavaScript(
      "document.getElementById('identifierId').value = 'bench@example.com', "
      "document.getElementById('signin-form').submit()");
  return waitFor([&] { return page.url().toString().startsWith(studio.left(30)); }, 20000);
}

