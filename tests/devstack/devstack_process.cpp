/*
 * Runs vexal_devstack as a child process for tests and gathers its standard output into whole
 * lines. start picks a free loopback port and retries the launch up to three times, and restart
 * reuses the last port. _launch passes the port, the data folder and an optional --reset, then
 * waits for the program's "listening on" line. lines() drains the output buffer, and codeFor and
 * signIn search those lines for the printed one-time code.
 */
#include "devstack_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

#include "loopback_http.h"
#include "support/test_environment.h"

DevstackProcess::DevstackProcess() = default;

DevstackProcess::~DevstackProcess() {
  // A process still running at destruction is stopped, so it does not outlive the test object.
  if (_process.state() != QProcess::NotRunning) stop();
}

bool DevstackProcess::start(const QStringList &extraArguments, bool reset) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    _port = testsupport::freeLoopbackPort();
    if (_launch(extraArguments, reset)) return true;
    // The port may have been taken between the probe and the start: try another one.
  }
  return false;
}

bool DevstackProcess::restart(bool reset, const QStringList &extraArguments) {
  // Refuses while a process is still running; the port from the last start is kept.
  if (_process.state() != QProcess::NotRunning) return false;
  return _launch(extraArguments, reset);
}

bool DevstackProcess::_launch(const QStringList &extraArguments, bool reset) {
  const QString program = testsupport::buildDir() + QStringLiteral("/vexal_devstack");
  QStringList args{QStringLiteral("--port"), QString::number(_port), QStringLiteral("--data"),
                   _data.path()};
  if (reset) args << QStringLiteral("--reset");
  args << extraArguments;
  // Lines from an earlier run are dropped, so the listening check and line marks only see this
  // run's output.
  _lines.clear();
  _partial.clear();
  _process.setProcessChannelMode(QProcess::SeparateChannels);
  _process.start(program, args);
  if (!_process.waitForStarted(5000)) return false;
  QDeadlineTimer deadline(10'000);
  while (!deadline.hasExpired() && _process.state() == QProcess::Running) {
    if (lines().join(u'\n').contains(QStringLiteral("listening on 127.0.0.1:%1").arg(_port)))
      return true;
    _process.waitForReadyRead(100);
  }
  // Reached on a 10 s timeout or an early exit; the process is killed so the next attempt starts
  // from nothing.
  _process.kill();
  _process.waitForFinished(2000);
  return false;
}

void DevstackProcess::kill() {
  if (_process.state() == QProcess::NotRunning) return;
  ::kill(pid_t(_process.processId()), SIGKILL);
  _process.waitForFinished(10'000);
  // Drains what the process printed before it died.
  lines();
}

int DevstackProcess::stop() {
  if (_process.state() == QProcess::NotRunning) return _process.exitCode();
  ::kill(pid_t(_process.processId()), SIGTERM);
  // Answers -1 when it does not end within 10 s after SIGTERM, or when it ends abnormally.
  if (!_process.waitForFinished(10'000)) {
    _process.kill();
    _process.waitForFinished(2000);
    return -1;
  }
  lines();
  return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

QStringList DevstackProcess::lines() {
  // A line without its newline waits in _partial: "dev co" then "de for …\n" make one line.
  _partial += _process.readAllStandardOutput();
  qsizetype nl;
  while ((nl = _partial.indexOf('\n')) >= 0) {
    _lines << QString::fromUtf8(_partial.left(nl));
    _partial.remove(0, nl + 1);
  }
  return _lines;
}

QString DevstackProcess::codeFor(const QString &mobile, int afterLine) {
  const QRegularExpression re(QStringLiteral("^dev code for %1: ([0-9]{6})$").arg(mobile));
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    const QStringList all = lines();
    // Searches from the newest line back to afterLine, so the latest code wins.
    for (qsizetype i = all.size() - 1; i >= afterLine; --i) {
      const auto m = re.match(all[i]);
      if (m.hasMatch()) return m.captured(1);
    }
    _process.waitForReadyRead(50);
  }
  return {};
}

QString DevstackProcess::signIn(const QString &mobile) {
  const auto json = [](const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  };
  const LoopbackHttp http(_port);
  // The mark is taken before the code is requested, so an older code for the same number is not
  // reused.
  const int mark = lineCount();
  http.postJson("/api/auth/send-otp", json({{"mobile", mobile}}));
  const QString code = codeFor(mobile, mark);
  if (code.isEmpty()) return {};
  const HttpAnswer login = http.postJson(
      "/api/auth/login-with-otp",
      json({{"mobile", mobile}, {"otp", code}, {"email", QJsonValue::Null}}));
  return login.json()["data"].toObject()["token"].toString();
}

qint64 DevstackProcess::peakMemoryKiB() const {
  QFile status(QStringLiteral("/proc/%1/status").arg(_process.processId()));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}
