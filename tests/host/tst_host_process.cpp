// vexal_studio as a child process: what it settles for the browser engine from the environment,
// its one-line failure without a display, and a normal end when the session asks it to close.

#include "host/host_window.h"
#include "support/test_environment.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

namespace {

// The program under test: vexal_studio, or the one VEXAL_STUDIO_EXECUTABLE names (the same program
// linked with the static module).
QString studio() {
  const QString chosen = qEnvironmentVariable("VEXAL_STUDIO_EXECUTABLE");
  return chosen.isEmpty() ? testsupport::buildDir() + "/vexal_studio" : chosen;
}

struct Run {
  int exitCode = -1;
  QStringList out;
  QStringList err;
};

// The line the host prints once it has settled the engine's environment.
QString hostLine(const QStringList &lines) {
  for (const QString &l : lines)
    if (l.startsWith("[VEXAL] host: ")) return l;
  return {};
}

// A file's permission bits, as the system has them.
int modeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

}  // namespace

class TestHostProcess : public QObject {
  Q_OBJECT

  QTemporaryDir _work;

  // The environment of a child with no display at all.
  QProcessEnvironment headless() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "VEXAL_DATA_DIR", "VEXAL_BROWSER_DATA_DIR",
          "QTWEBENGINE_CHROMIUM_FLAGS", "LOCALAPPDATA"})
      env.remove(QLatin1String(name));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_DATA_HOME", _work.filePath("xdg"));
    return env;
  }

  static Run run(const QProcessEnvironment &env, const QStringList &args = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(studio(), args);
    Run r;
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return r;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QFileInfo(studio()).isExecutable(), qPrintable(studio()));
    QDir().mkpath(_work.filePath("xdg"));
  }

  void engineEnvironment_data() {
    QTest::addColumn<QStringList>("set");  // NAME=VALUE, with @ for the work folder
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("created");  // folder the host made, or empty

    const QString added = "engine switches added";
    QTest::newRow("VEXAL_DATA_DIR set")
        << QStringList{"VEXAL_DATA_DIR=@/studio"}
        << "data folder @/studio; browser profile @/studio/browser; " + added << "@/studio";
    QTest::newRow("unset: the default folder")
        << QStringList{}
        << "data folder @/xdg/VexalStudio; browser profile @/xdg/VexalStudio/browser; " + added
        << "@/xdg/VexalStudio";
    QTest::newRow("empty VEXAL_DATA_DIR: the default folder")
        << QStringList{"VEXAL_DATA_DIR="}
        << "data folder @/xdg/VexalStudio; browser profile @/xdg/VexalStudio/browser; " + added
        << "@/xdg/VexalStudio";
    QTest::newRow("one level deep only")
        << QStringList{"VEXAL_DATA_DIR=@/missing/studio"}
        << "data folder @/missing/studio; browser profile @/missing/studio/browser; " + added << "";
    QTest::newRow("over-long VEXAL_DATA_DIR is never used")
        << QStringList{"VEXAL_DATA_DIR=@/" + QString(600, u'd')}
        << "data folder none; browser profile the engine's default; " + added << "";
    QTest::newRow("user's profile folder is kept")
        << QStringList{"VEXAL_BROWSER_DATA_DIR=@/mine", "VEXAL_DATA_DIR=@/studio"}
        << "data folder none; browser profile @/mine (set by the user); " + added << "";
    QTest::newRow("user's engine switches are kept")
        << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu", "VEXAL_DATA_DIR=@/studio"}
        << "data folder @/studio; browser profile @/studio/browser; engine switches set by the "
           "user"
        << "@/studio";
    QTest::newRow("empty engine switches count as unset")
        << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=", "VEXAL_DATA_DIR=@/studio"}
        << "data folder @/studio; browser profile @/studio/browser; " + added << "@/studio";
  }

  void engineEnvironment() {
    QFETCH(QStringList, set);
    QFETCH(QString, expected);
    QFETCH(QString, created);
    QTemporaryDir work;
    const auto at = [&](QString s) { return s.replace(u'@', work.path()); };
    QProcessEnvironment env = headless();
    env.insert("XDG_DATA_HOME", work.filePath("xdg"));
    QDir().mkpath(work.filePath("xdg"));
    for (const QString &pair : set) env.insert(pair.section(u'=', 0, 0), at(pair.section(u'=', 1)));

    const Run r = run(env);
    QCOMPARE(hostLine(r.out), "[VEXAL] host: " + at(expected));
    // Without a display the window cannot be made: exit code 1 and one line saying why.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.size(), 1);
    QVERIFY2(r.err.first().startsWith("vexal_studio: cannot create the window: "),
             qPrintable(r.err.first()));

    QStringList made;
    QDirIterator it(work.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) made << it.next();
    made.removeAll(work.filePath("xdg"));
    QCOMPARE(made, created.isEmpty() ? QStringList{} : QStringList{at(created)});
    // The data folder holds the browser profile's cookies: nobody else may look inside.
    for (const QString &folder : made) QCOMPARE(modeOf(folder), 0700);
  }

  // A data folder an older version left open to others becomes the user's alone.
  void anOpenDataFolderIsNarrowed() {
    QTemporaryDir work;
    const QString folder = work.filePath("studio");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QProcessEnvironment env = headless();
    env.insert("VEXAL_DATA_DIR", folder);
    QCOMPARE(run(env).exitCode, 1);
    QCOMPARE(modeOf(folder), 0700);
  }

  void hostWindow() {
    const auto window = createHostWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("VEXAL Studio"));
    QCOMPARE(window->pos(), QPoint(10, 10));
    QCOMPARE(window->size(), QSize(1440, 900));
    QVERIFY(window->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!window->isVisible());  // the module shows it once prepared
  }

  void normalCloseEndsWithZero() {
    // A real start on a virtual display: the profile lives in the data folder, and the
    // session's request to end closes the window normally.
    QTemporaryDir work;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VEXAL_DATA_DIR", work.filePath("studio"));
    env.remove("VEXAL_BROWSER_DATA_DIR");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(studio());
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!hostLine(QString::fromUtf8(p.peek(4096)).split(u'\n')).isEmpty(),
                             60000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work.filePath("studio/browser")).isDir(), 60000);
    QCOMPARE(modeOf(work.filePath("studio")), 0700);
    QCOMPARE(modeOf(work.filePath("studio/browser")), 0700);
    // The first screen is up (it loads the embedded fonts) before the session asks to end.
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError()))
                                 .contains("SplashScreen - Token"),
                             60000);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The module's embedded fonts reached the program (a static module can lose its resources).
    err += QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(!err.contains("embedded font"), qPrintable(err));
  }

  void aLaterStartKeepsTheCompositionFound() {
    // The first start asks the display (offscreen: no OpenGL, so software) and keeps the answer
    // in the data folder; the next start prepares for it before its application object exists.
    QTemporaryDir work;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VEXAL_DATA_DIR", work.filePath("studio"));
    env.remove("VEXAL_BROWSER_DATA_DIR");
    env.remove("QT_QUICK_BACKEND");
    env.remove("QT_XCB_GL_INTEGRATION");
    const auto compositionLine = [&env]() -> QString {
      QProcess p;
      p.setProcessEnvironment(env);
      p.setProcessChannelMode(QProcess::MergedChannels);
      p.start(studio(), {"--studio"});
      if (!p.waitForStarted()) return {};
      QString line;
      QByteArray out;
      // The browser engine starts after the first frame; the line comes with it.
      for (int i = 0; i < 600 && line.isEmpty(); ++i) {
        p.waitForReadyRead(100);
        out += p.readAll();
        for (const QString &l : QString::fromUtf8(out).split(u'\n'))
          if (l.startsWith("web: browser views composed")) line = l;
      }
      ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
      if (!p.waitForFinished(60000)) p.kill();
      return line;
    };
    QCOMPARE(compositionLine(),
             QStringLiteral("web: browser views composed in software: no OpenGL on this display"));
    QVERIFY(QFileInfo(work.filePath("studio/view-composition")).isFile());
    QCOMPARE(compositionLine(),
             QStringLiteral("web: browser views composed in software: an earlier start on this "
                            "display found OpenGL in software"));
  }
};

VEXAL_TEST_MAIN(TestHostProcess)
#include "tst_host_process.moc"
