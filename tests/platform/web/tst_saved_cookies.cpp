// The home screen asks whether a Google account is connected while it animates in. An earlier run
// left its cookies in the profile's file; the answer comes from that file, read on a worker,
// without starting the browser engine. Once a page has used the profile, the engine answers.

#include "platform/web/browser_page.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_settings.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <unistd.h>

namespace {

const QUrl kOrigin(QStringLiteral("https://accounts.example.test"));

QNetworkCookie cookie(const QByteArray &name, int days, bool secure = true) {
  QNetworkCookie c(name, QByteArrayLiteral("value"));
  c.setPath(QStringLiteral("/"));
  c.setSecure(secure);
  c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(days));
  return c;
}

QStringList names(const QList<QNetworkCookie> &cookies) {
  QStringList out;
  for (const QNetworkCookie &c : cookies) out << QString::fromUtf8(c.name());
  out.sort();
  return out;
}

// Whether a helper process of the browser engine runs under this process.
bool engineRunning() {
  const QString me = QString::number(getpid());
  for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
    if (fields.value(1) == me && text.contains(QStringLiteral("(QtWebEngineProc"))) return true;
  }
  return false;
}

}  // namespace

class SavedCookiesTest : public QObject {
  Q_OBJECT

 private slots:
  // The earlier run: run on its own by the test below, in a process of its own.
  void earlierRunSignsIn() {
    const QByteArray folder = qgetenv("VEXAL_TEST_EARLIER_RUN");
    if (folder.isEmpty()) QSKIP("only as the earlier run of savedCookiesNeedNoEngine");
    QVERIFY(web::BrowserProfile::setStoragePath(QString::fromUtf8(folder)));
    QWebEngineCookieStore *store = web::BrowserProfile::shared().profile()->cookieStore();
    store->setCookie(cookie("SID", 30), kOrigin);
    store->setCookie(cookie("OSID", -1), kOrigin);  // already expired
    store->setCookie(cookie("NID", 30), QUrl(QStringLiteral("https://other.example.test")));
    const auto seen = testsupport::awaitTask(web::BrowserProfile::shared().cookiesFor(kOrigin));
    QVERIFY(seen);
    QCOMPARE(names(*seen), QStringList{"SID"});
  }

  void savedCookiesNeedNoEngine() {
    QTemporaryDir folder;
    QProcess earlier;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXAL_TEST_EARLIER_RUN"), folder.path());
    earlier.setProcessEnvironment(env);
    earlier.setProcessChannelMode(QProcess::ForwardedChannels);
    earlier.start(QCoreApplication::applicationFilePath(), {QStringLiteral("earlierRunSignsIn")});
    QVERIFY(earlier.waitForFinished(120000));
    QCOMPARE(earlier.exitCode(), 0);
    QVERIFY(QFile::exists(folder.path() + "/Cookies"));

    QVERIFY(web::BrowserProfile::setStoragePath(folder.path()));
    using web::BrowserProfile;
    const auto saved = testsupport::awaitTask(BrowserProfile::savedCookiesFor(kOrigin));
    QVERIFY(saved);
    QCOMPARE(names(*saved), QStringList{"SID"});
    // Not for an address that is not secure, nor for another site.
    QVERIFY(testsupport::awaitTask(BrowserProfile::savedCookiesFor(QUrl("http://accounts.example.test")))
                ->isEmpty());
    QVERIFY(!engineRunning());
    BrowserProfile &profile = BrowserProfile::shared();

    // Once a page uses the profile, the engine's store answers: a cookie set there now counts.
    web::BrowserPage page{web::BrowserSettings{}};
    profile.profile()->cookieStore()->setCookie(cookie("SSID", 30), kOrigin);
    const auto live = testsupport::awaitTask(profile.savedCookiesFor(kOrigin), 60000);
    QVERIFY(live);
    QCOMPARE(names(*live).join(u','), QStringLiteral("SID,SSID"));
  }
};

VEXAL_TEST_MAIN(SavedCookiesTest)
#include "tst_saved_cookies.moc"
