// A fresh process asks the shared browser profile for cookies before any page has loaded, as the
// home screen does at start-up. The engine's store reports nothing until the profile has loaded a
// page, so without the profile waking it first, the answer would be empty.

#include "platform/web/browser_profile.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

class BrowserProfileWakeTest : public QObject {
  Q_OBJECT

 private slots:
  void aCookieSetBeforeAnyPageIsInTheFirstAnswer() {
    const QUrl origin(QStringLiteral("https://accounts.example.test"));
    QTemporaryDir dir;
    QVERIFY(web::BrowserProfile::setStoragePath(dir.path()));
    QNetworkCookie sid(QByteArrayLiteral("SID"), QByteArrayLiteral("set"));
    sid.setPath(QStringLiteral("/"));
    sid.setSecure(true);
    sid.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    web::BrowserProfile::shared().profile()->cookieStore()->setCookie(sid, origin);
    const auto cookies =
        testsupport::awaitTask(web::BrowserProfile::shared().cookiesFor(origin), 60000);
    QVERIFY(cookies);
    QStringList names;
    for (const QNetworkCookie &c : *cookies) names << QString::fromUtf8(c.name());
    QCOMPARE(names, QStringList{QStringLiteral("SID")});
  }
};

VEXAL_TEST_MAIN(BrowserProfileWakeTest)
#include "tst_browser_profile_wake.moc"
