// studio_start: from launch to the demo studio page's load event, for `vexal_studio --studio` and
// for Debian's `chromium --app` on the same page in the same run; the studio's first frame; and
// the memory (PSS) of each process tree 10 s after the load. Both browsers are asked through their
// DevTools endpoint for the page's own performance.timing.loadEventEnd, so both are timed alike.
//
// Needs vexal_devstack on the default port (started here when the port is free: --devstack PATH,
// VEXAL_DEVSTACK, or the build's own) and chromium (--chromium PATH). Runs under the display the
// environment gives; without one both run headless (offscreen / --headless=new).
// Aims: studio memory at most 0.8 x chromium's; first frame within a quarter of chromium's load.

#include "deployment.h"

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
  QHash<qint64, qint64> parentOf;
  for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok) continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1) parentOf.insert(pid, fields[1].toLongLong());
  }
  QList<qint64> tree{root};
  for (int i = 0; i < tree.size(); ++i)
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
      if (it.value() == tree[i]) tree.append(it.key());
  qint64 total = 0;
  static const QRegularExpression pss("^Pss:\\s+(\\d+) kB", QRegularExpression::MultilineOption);
  for (const qint64 pid : tree) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) continue;
    const auto m = pss.match(QString::fromLatin1(rollup.readAll()));
    if (m.hasMatch()) total += m.captured(1).toLongLong();
  }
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
  qint64 pssKb = 0;
};

QCoro::Task<Run> measure(QString program, QStringList args, QProcessEnvironment env, quint16 port,
                         QString diagLog) {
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
  if (!diagLog.isEmpty()) {
    QFile log(diagLog);
    if (log.open(QIODevice::ReadOnly)) {
      for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.endsWith(" first frame")) continue;
        const QDateTime at =
            QDateTime::fromString(QString::fromLatin1(line.left(23)), "yyyy-MM-ddTHH:mm:ss.zzz");
        run.firstFrameMs = at.toMSecsSinceEpoch() - launch;
        break;
      }
    }
  }
  co_await QCoro::sleepFor(10s);
  run.pssKb = treePssKb(process.processId());
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  co_return run;
}

QString ms(const std::optional<double> &v) {
  return v ? QString::number(*v, 'f', 0) + " ms" : QStringLiteral("n/a");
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
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool root = geteuid() == 0;

  QProcessEnvironment studioEnv = QProcessEnvironment::systemEnvironment();
  const quint16 studioPort = freePort();
  QDir().mkpath(work.path() + "/studio-home");
  QDir().mkpath(work.path() + "/chromium-home");
  studioEnv.insert("HOME", work.path() + "/studio-home");
  studioEnv.insert("VEXAL_DATA_DIR", work.path() + "/studio-data");
  studioEnv.insert("VEXAL_DIAG", work.path() + "/studio-diag");
  // The demo page signed out asks for Google; the figure is for the studio page itself.
  studioEnv.insert("VEXAL_DIAG_SKIP_SIGNIN", "1");
  studioEnv.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(studioPort));
  studioEnv.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (!display) studioEnv.insert("QT_QPA_PLATFORM", "offscreen");
  if (root) studioEnv.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  const Run studio = co_await measure(QString::fromUtf8(VEXAL_STUDIO_PATH),
                                      QStringList(QString::fromLatin1("--studio")), studioEnv,
                                      studioPort, work.path() + "/studio-diag/browser.log");

  const quint16 chromiumPort = freePort();
  QStringList chromiumArgs;
  chromiumArgs << "--app=" + QString(deployment::defaultStudioUrl)
               << "--user-data-dir=" + work.path() + "/chromium"
               << "--remote-debugging-port=" + QString::number(chromiumPort)
               << QString::fromLatin1("--no-first-run")
               << QString::fromLatin1("--no-default-browser-check")
               << QString::fromLatin1("--disable-gpu")
               << QString::fromLatin1("--window-size=1440,900");
  if (!display) chromiumArgs << "--headless=new";
  if (root) chromiumArgs << "--no-sandbox";
  QProcessEnvironment chromiumEnv = QProcessEnvironment::systemEnvironment();
  chromiumEnv.insert("HOME", work.path() + "/chromium-home");
  const Run browser = co_await measure(chromium, chromiumArgs, chromiumEnv, chromiumPort, {});

  if (stack.state() == QProcess::Running) {
    stack.terminate();
    stack.waitForFinished(5000);
  }

  const char *mode = "headless";
  if (display) mode = "X display";
  std::printf("studio_start (%s)\n", mode);
  std::printf("  vexal_studio --studio: load event %s, first frame %s, PSS %.1f MiB\n",
              qPrintable(ms(studio.loadMs)), qPrintable(ms(studio.firstFrameMs)),
              studio.pssKb / 1024.0);
  std::printf("  chromium --app:        load event %s, PSS %.1f MiB\n",
              qPrintable(ms(browser.loadMs)), browser.pssKb / 1024.0);
  if (browser.pssKb > 0)
    std::printf("  memory ratio %.2f (aim <= 0.80)\n", double(studio.pssKb) / browser.pssKb);
  if (studio.firstFrameMs && browser.loadMs)
    std::printf("  first frame / chromium load %.2f (aim <= 0.25)\n",
                *studio.firstFrameMs / *browser.loadMs);
  co_return (studio.loadMs && browser.loadMs) ? 0 : 1;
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
