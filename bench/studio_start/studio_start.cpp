// studio_start: from launch to the demo studio page's load event, for `vexal_studio --studio` and
// for Debian's `chromium --app` on the same page in the same run; the studio's first frame; the
// splash's frame rate while the page loads; and the memory (PSS) of each process tree 10 s after
// the load. Each browser starts once on a fresh profile first and is measured on its next start,
// the one a user sees every day. Both browsers are asked through their DevTools endpoint for the
// page's own performance.timing.loadEventEnd, so both are timed alike.
//
// Two modes in one run: headless (offscreen / --headless=new), then with an X display: the one
// the environment gives, else a private Xvfb started here (1920 x 1080, 24 bits).
// Needs vexal_devstack on the default port (started here when the port is free: --devstack PATH,
// VEXAL_DEVSTACK, or the build's own) and chromium (--chromium PATH).
// Aims, in both modes: load event at most 1.2 x chromium's; memory at most 0.8 x chromium's; first
// frame within a quarter of chromium's load; the splash at 54 frames per second or more.

#include "deployment.h"
#include "process_tree.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

#include <cstdio>
#include <unistd.h>
#include <optional>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

bool portFree(quint16 port) {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, port);
}

// PSS in kB of `root` and every process below it.
qint64 treePssKb(qint64 root) {
  qint64 total = proportionalKb(root);
  for (const qint64 pid : descendantsOf(root)) total += proportionalKb(pid);
  return total;
}

// Asks the DevTools endpoint on `port` for the page at `url` and answers its load event time
// (epoch ms), waiting until the page has one.
QCoro::Task<std::optional<double>> loadEventEnd(QNetworkAccessManager &net, quint16 port,
                                                QString url, qint64 deadline) {
  QString socketUrl;
  while (socketUrl.isEmpty() && QDateTime::currentMSecsSinceEpoch() < deadline) {
    std::unique_ptr<QNetworkReply> reply(
        net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(port)))));
    co_await reply.get();
    for (const auto &v : QJsonDocument::fromJson(reply->readAll()).array()) {
      const QJsonObject target = v.toObject();
      if (target.value("type") == "page" && target.value("url").toString().startsWith(url))
        socketUrl = target.value("webSocketDebuggerUrl").toString();
    }
    if (socketUrl.isEmpty()) co_await QCoro::sleepFor(20ms);
  }
  if (socketUrl.isEmpty()) co_return std::nullopt;
  QWebSocket socket;
  socket.open(QUrl(socketUrl));
  co_await qCoro(&socket, &QWebSocket::connected, 10s);
  int id = 0;
  while (QDateTime::currentMSecsSinceEpoch() < deadline) {
    const QJsonObject call{{"id", ++id},
                           {"method", "Runtime.evaluate"},
                           {"params", QJsonObject{{"expression", "performance.timing.loadEventEnd"},
                                                  {"returnByValue", true}}}};
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    const auto answer = co_await qCoro(&socket, &QWebSocket::textMessageReceived, 5s);
    if (answer) {
      const QJsonObject o = QJsonDocument::fromJson(answer->toUtf8()).object();
      const double value = o["result"].toObject()["result"].toObject()["value"].toDouble();
      if (value > 0) co_return value;
    }
    co_await QCoro::sleepFor(10ms);
  }
  co_return std::nullopt;
}

struct Run {
  std::optional<double> loadMs;
  std::optional<double> firstFrameMs;
  std::optional<double> splashFps;
  qint64 pssKb = 0;
};

// The studio's diagnostics log: when its first frame was painted (ms after `launch`), and the
// splash's frame rate while the main page loaded.
void readStudioLog(const QString &path, qint64 launch, Run &run) {
  QFile log(path);
  if (!log.open(QIODevice::ReadOnly)) return;
  static const QRegularExpression splash(
      " splash \\d+ frames in \\d+ ms of page load, ([0-9.]+) per second$");
  for (const QByteArray &raw : log.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (!run.firstFrameMs && line.endsWith(QLatin1String(" first frame"))) {
      const QDateTime at = QDateTime::fromString(line.left(23), "yyyy-MM-ddTHH:mm:ss.zzz");
      run.firstFrameMs = at.toMSecsSinceEpoch() - launch;
    }
    if (const auto m = splash.match(line); m.hasMatch() && !run.splashFps)
      run.splashFps = m.captured(1).toDouble();
  }
}

// Starts `program` and waits for the page's load event; with `figures`, also reads the studio's
// log and the memory 10 s later.
QCoro::Task<Run> measure(QString program, QStringList args, QProcessEnvironment env, quint16 port,
                         QString diagLog, bool figures = true) {
  QNetworkAccessManager net;
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  const qint64 launch = QDateTime::currentMSecsSinceEpoch();
  process.start(program, args);
  Run run;
  if (!process.waitForStarted()) co_return run;
  const auto load =
      co_await loadEventEnd(net, port, QString(deployment::defaultStudioUrl), launch + 60000);
  if (load) run.loadMs = *load - launch;
  if (figures) {
    co_await QCoro::sleepFor(10s);
    if (!diagLog.isEmpty()) readStudioLog(diagLog, launch, run);
    run.pssKb = treePssKb(process.processId());
  }
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  co_return run;
}

QString ms(const std::optional<double> &v) {
  return v ? QString::number(*v, 'f', 0) + " ms" : QStringLiteral("n/a");
}

struct Options {
  QString chromium;
  QString work;
  // The X display to run on; empty: headless.
  QString display;
};

// Starts Xvfb on the first free display number from :90 and answers its name once it listens;
// empty when it cannot start.
QCoro::Task<QString> startXvfb(QProcess &xvfb) {
  int number = 90;
  while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
         QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
    ++number;
  const QString name = QStringLiteral(":%1").arg(number);
  QStringList args;
  args << name << QString::fromLatin1("-screen") << QString::fromLatin1("0")
       << QString::fromLatin1("1920x1080x24") << QString::fromLatin1("-nolisten")
       << QString::fromLatin1("tcp");
  xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  xvfb.start(QString::fromLatin1("Xvfb"), args);
  if (!xvfb.waitForStarted(5000)) co_return QString();
  const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
  for (int i = 0; i < 500 && !QFileInfo::exists(socket); ++i) co_await QCoro::sleepFor(10ms);
  co_return QFileInfo::exists(socket) ? name : QString();
}

// One mode: the studio, then chromium, each from a fresh profile; prints the figures.
QCoro::Task<bool> runMode(Options options) {
  const bool display = !options.display.isEmpty();
  const bool root = geteuid() == 0;
  const QString work = options.work + (display ? "/x" : "/headless");

  QProcessEnvironment studioEnv = QProcessEnvironment::systemEnvironment();
  const quint16 studioPort = freePort();
  QDir().mkpath(work + "/studio-home");
  QDir().mkpath(work + "/chromium-home");
  studioEnv.insert("HOME", work + "/studio-home");
  studioEnv.insert("VEXAL_DATA_DIR", work + "/studio-data");
  studioEnv.insert("VEXAL_DIAG", work + "/studio-diag");
  // The demo page signed out asks for Google; the figure is for the studio page itself.
  studioEnv.insert("VEXAL_DIAG_SKIP_SIGNIN", "1");
  studioEnv.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(studioPort));
  studioEnv.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (display) {
    studioEnv.insert("DISPLAY", options.display);
    studioEnv.insert("QT_QPA_PLATFORM", "xcb");
  } else {
    studioEnv.insert("QT_QPA_PLATFORM", "offscreen");
  }
  if (root) studioEnv.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Each browser starts once on its fresh profile first; the figures are those of the next start,
  // the start a user sees every day.
  const QString studioPath = QString::fromUtf8(VEXAL_STUDIO_PATH);
  const QStringList studioArgs(QString::fromLatin1("--studio"));
  const QString diagLog = work + "/studio-diag/browser.log";
  co_await measure(studioPath, studioArgs, studioEnv, studioPort, {}, false);
  QFile::remove(diagLog);
  const Run studio = co_await measure(studioPath, studioArgs, studioEnv, studioPort, diagLog);

  const quint16 chromiumPort = freePort();
  QStringList chromiumArgs;
  chromiumArgs << "--app=" + QString(deployment::defaultStudioUrl)
               << "--user-data-dir=" + work + "/chromium"
               << "--remote-debugging-port=" + QString::number(chromiumPort)
               << QString::fromLatin1("--no-first-run")
               << QString::fromLatin1("--no-default-browser-check")
               << QString::fromLatin1("--disable-gpu")
               << QString::fromLatin1("--window-size=1440,900");
  if (!display) chromiumArgs << "--headless=new";
  if (root) chromiumArgs << "--no-sandbox";
  QProcessEnvironment chromiumEnv = QProcessEnvironment::systemEnvironment();
  chromiumEnv.insert("HOME", work + "/chromium-home");
  if (display)
    chromiumEnv.insert("DISPLAY", options.display);
  else
    chromiumEnv.remove("DISPLAY");
  co_await measure(options.chromium, chromiumArgs, chromiumEnv, chromiumPort, {}, false);
  const Run browser =
      co_await measure(options.chromium, chromiumArgs, chromiumEnv, chromiumPort, {});

  std::printf("studio_start (%s; each browser's second start)\n",
              display ? "X display" : "headless");
  std::printf("  vexal_studio --studio: load event %s, first frame %s, PSS %.1f MiB\n",
              qPrintable(ms(studio.loadMs)), qPrintable(ms(studio.firstFrameMs)),
              studio.pssKb / 1024.0);
  std::printf("  chromium --app:        load event %s, PSS %.1f MiB\n",
              qPrintable(ms(browser.loadMs)), browser.pssKb / 1024.0);
  if (studio.loadMs && browser.loadMs)
    std::printf("  load ratio %.2f (aim <= 1.20)\n", *studio.loadMs / *browser.loadMs);
  if (browser.pssKb > 0)
    std::printf("  memory ratio %.2f (aim <= 0.80)\n", double(studio.pssKb) / browser.pssKb);
  if (studio.firstFrameMs && browser.loadMs)
    std::printf("  first frame / chromium load %.2f (aim <= 0.25)\n",
                *studio.firstFrameMs / *browser.loadMs);
  if (studio.splashFps)
    std::printf("  splash during the page load %.1f frames per second (aim >= 54)\n",
                *studio.splashFps);
  else
    std::printf("  splash during the page load: n/a\n");
  std::fflush(stdout);
  co_return studio.loadMs &&browser.loadMs;
}

QCoro::Task<int> benchmark(QStringList arguments) {
  QString devstack =
      qEnvironmentVariable("VEXAL_DEVSTACK", QString::fromUtf8(VEXAL_DEVSTACK_DEFAULT_PATH));
  QString chromium = QString::fromLatin1("/usr/bin/chromium");
  for (int i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--devstack") devstack = arguments[i + 1];
    if (arguments[i] == "--chromium") chromium = arguments[i + 1];
  }
  QTemporaryDir work;
  QProcess stack;
  if (portFree(deployment::devstackPort)) {
    if (!QFileInfo(devstack).isExecutable()) {
      std::fprintf(stderr, "studio_start: no vexal_devstack at %s\n", qPrintable(devstack));
      co_return 2;
    }
    stack.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stack.setStandardOutputFile(QProcess::nullDevice());
    // (Lists are built step by step: GCC 12 miscompiles braced lists of literals in coroutines.)
    QStringList stackArgs;
    stackArgs << QString::fromLatin1("--port") << QString::number(deployment::devstackPort)
              << QString::fromLatin1("--data") << work.path() + "/devstack"
              << QString::fromLatin1("--reset");
    stack.start(devstack, stackArgs);
    while (portFree(deployment::devstackPort)) co_await QCoro::sleepFor(20ms);
  }
  // The display mode's X server: the environment's, else one of our own.
  QString xDisplay = qEnvironmentVariable("DISPLAY");
  QProcess xvfb;
  if (xDisplay.isEmpty()) {
    xDisplay = co_await startXvfb(xvfb);
    if (xDisplay.isEmpty()) std::fprintf(stderr, "studio_start: no X display (Xvfb missing?)\n");
  }

  bool complete = true;
  Options options{chromium, work.path(), {}};
  complete &= co_await runMode(options);
  if (!xDisplay.isEmpty()) {
    options.display = xDisplay;
    complete &= co_await runMode(options);
  }

  if (xvfb.state() == QProcess::Running) {
    xvfb.terminate();
    xvfb.waitForFinished(5000);
  }
  if (stack.state() == QProcess::Running) {
    stack.terminate();
    stack.waitForFinished(5000);
  }
  co_return complete && !xDisplay.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  int code = 1;
  benchmark(app.arguments()).then([&code](int c) {
    code = c;
    QCoreApplication::quit();
  });
  app.exec();
  return code;
}
