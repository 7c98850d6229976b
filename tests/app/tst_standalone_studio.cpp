// The standalone studio end to end against vexal_devstack's demo studio page on the default
// studio address: the sign-in redirect, the stand-in Google sign-in, the studio uncovered on
// ready, the page's pictures kept as they are made, and recovery from a killed renderer with those
// pictures offered back. Skipped when the build has no
// vexal_devstack (or VEXAL_DEVSTACK names none) or its port is taken.

#include "deployment.h"
#include "platform/web/web_view_handle.h"
#include "services/picture_history.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "studio/web/kept_pictures_notice.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QAbstractButton>
#include <QSignalSpy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class StandaloneStudioTest : public QObject {
  Q_OBJECT

  QProcess _devstack;
  QTemporaryDir _data;

  static bool portFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
  }

 private slots:
  void initTestCase() {
    QString binary = qEnvironmentVariable("VEXAL_DEVSTACK");
    if (binary.isEmpty()) binary = testsupport::buildDir() + "/vexal_devstack";
    if (!QFileInfo(binary).isExecutable()) QSKIP("no vexal_devstack in this build");
    if (!portFree(deployment::devstackPort)) QSKIP("the devstack port is taken");
    _devstack.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _devstack.start(binary, {"--port", QString::number(deployment::devstackPort), "--data",
                             _data.path(), "--reset"});
    QVERIFY(_devstack.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!portFree(deployment::devstackPort), 10000);
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
  }
  void cleanupTestCase() {
    if (_devstack.state() == QProcess::Running) {
      _devstack.terminate();
      _devstack.waitForFinished(5000);
    }
  }

  void theStudioSignsInUncoversAndRecovers() {
    QTemporaryDir historyDir;
    HistoryStore store(historyDir.filePath("history.sqlite"), {50, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    StudioSurface surface(std::nullopt, true, {});
    surface.resize(1280, 860);
    surface.show();
    StudioController *c = surface.controller();
    QCOMPARE(c->homeUrl(), QString(deployment::defaultStudioUrl));

    // Signed out, the demo page asks for Google: the studio goes to the sign-in page and shows it.
    QTRY_VERIFY_WITH_TIMEOUT(c->signInRedirected(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        c->currentMainUrl().value_or("").startsWith(StudioHosts::current().googleAccountsOrigin),
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(!c->splashVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::awaitTask(c->mainView()->evaluate("!!document.getElementById('identifierId')"))
            .value_or(web::ScriptResult{})
            .value.toBool(),
        10000);
    c->mainView()->evaluate(
        "document.getElementById('identifierId').value = 'model@example.com', "
        "document.getElementById('signin-form').submit()");

    // Back on the studio page, signed in: its ready report (which re-arms the sign-in redirect)
    // uncovers it.
    QTRY_VERIFY_WITH_TIMEOUT(!c->signInRedirected() && c->mainOnGemini() && !c->splashVisible(),
                             20000);
    QCOMPARE(c->stuckCount(), 0);
    const QString renders = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!renders.isEmpty()) surface.grab().save(renders + "/standalone-ready.png");

    // A picture made by the page is one the studio can collect.
    QVERIFY(testsupport::awaitTask(
                c->mainView()->evaluate("studioDemo.generate('linen summer dress'), true"))
                .value_or(web::ScriptResult{})
                .ok);
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::awaitTask(
            c->mainView()->evaluate("document.querySelectorAll('.result img').length"))
                .value_or(web::ScriptResult{})
                .value.toInt() == 1,
        10000);
    const auto images = testsupport::awaitTask(c->collectPageImages());
    QVERIFY(images.has_value());
    QCOMPARE(images->size(), 1);
    QVERIFY(images->first().toMap().value("src").toString().startsWith("data:image/png;base64,"));

    // The page's download button saves the picture into the Downloads folder.
    c->mainView()->evaluate("document.querySelector('.result button.download').click()");
    const QString saved = testsupport::homeDir() + "/Downloads/studio-linen-summer-dress-1.png";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
    QCOMPARE(QImage(saved).size(), QSize(1024, 1024));

    // Every picture the page makes is kept as it appears, in the data folder, and recorded.
    for (const char *prompt : {"wool coat, studio light", "silk scarf on marble"})
      c->mainView()->evaluate(QStringLiteral("studioDemo.generate('%1'), true").arg(prompt));
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::awaitTask(
            c->mainView()->evaluate("document.querySelectorAll('.result img').length"))
                .value_or(web::ScriptResult{})
                .value.toInt() == 3,
        10000);
    QList<QByteArray> made;
    for (int i = 0; i < 3; ++i) {
      const QString src =
          testsupport::awaitTask(
              c->mainView()->evaluate(
                  QStringLiteral("document.querySelectorAll('.result img')[%1].src").arg(i)))
              .value_or(web::ScriptResult{})
              .value.toString();
      made.append(QByteArray::fromBase64(src.section(',', 1).toLatin1()));
    }
    QVERIFY(c->keeper());
    const QString keptFolder = c->keeper()->folder();
    QTRY_COMPARE_WITH_TIMEOUT(QDir(keptFolder).entryList(QDir::Files).size(), 3, 15000);
    for (const QByteArray &bytes : made) {
      const QString sha1 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
      QCOMPARE(testsupport::readFile(keptFolder + "/" + sha1 + ".png"), bytes);
    }
    const auto keptInHistory = [&store] {
      QStringList kept;
      for (const HistoryPicture &p :
           testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10))
               .value_or(QList<HistoryPicture>()))
        if (p.marks.contains(HistoryEvent::Kind::made)) kept.append(p.keptPath);
      return kept;
    };
    QTRY_COMPARE_WITH_TIMEOUT(keptInHistory().size(), 3, 5000);
    for (const QString &path : keptInHistory()) QVERIFY2(QFile::exists(path), qPrintable(path));

    // A killed renderer brings the splash back and the page returns behind it, and the pictures
    // from before are offered back.
    const int generation = c->splashGeneration();
    QVERIFY(c->keptBeforeReload().isEmpty());
    QVERIFY(c->mainView()->terminateRenderer());
    QTRY_VERIFY(c->splashGeneration() > generation);
    QTRY_VERIFY_WITH_TIMEOUT(c->mainOnGemini() && !c->splashVisible(), 20000);
    QCOMPARE(c->keptBeforeReload().size(), 3);
    auto *notice = qobject_cast<KeptPicturesNotice *>(surface.shell()->layer("kept"));
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("3 pictures from before the reload were kept"));
    if (!renders.isEmpty()) surface.grab().save(renders + "/standalone-kept-after-reload.png");

    // "Save all" writes them into Downloads, byte for byte, and the notice goes.
    const QStringList before = QDir(testsupport::homeDir() + "/Downloads").entryList(QDir::Files);
    QTest::mouseClick(notice->findChild<QAbstractButton *>("keptSaveAll"), Qt::LeftButton);
    QTRY_VERIFY(!surface.shell()->layer("kept"));
    QList<QByteArray> savedBytes;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          savedBytes.clear();
          const QDir downloads(testsupport::homeDir() + "/Downloads");
          for (const QString &name : downloads.entryList(QDir::Files))
            if (!before.contains(name))
              savedBytes.append(testsupport::readFile(downloads.filePath(name)));
          return savedBytes.size() == 3;
        }(),
        10000);
    std::sort(made.begin(), made.end());
    std::sort(savedBytes.begin(), savedBytes.end());
    QVERIFY(savedBytes == made);
  }

  void theCommandLineOpensTheStudioOnItsOwn() {
    QTemporaryDir home;
    const QString diag = home.path() + "/diag";
    QProcess studio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("VEXAL_DATA_DIR", home.path() + "/studio");
    env.insert("VEXAL_DIAG", diag);
    studio.setProcessEnvironment(env);
    studio.start(testsupport::buildDir() + "/vexal_studio", {"--studio"});
    QVERIFY(studio.waitForStarted());
    auto log = [&] {
      QFile f(diag + "/browser.log");
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The default studio page loads behind the splash, and the sign-in page uncovers.
    // The log names the page by scheme, host and path; its query may hold a sign-in.
    const QString page = QUrl(QString(deployment::defaultStudioUrl))
                             .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment)
                             .toString();
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("main start " + page + "\n"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("splash hide"), 20000);
    QVERIFY(log().contains("start dataDir=" + home.path() + "/studio"));
    studio.terminate();
    QVERIFY(studio.waitForFinished(10000));
  }
};

VEXAL_TEST_MAIN(StandaloneStudioTest)
#include "tst_standalone_studio.moc"
