/*
 * Starts the relay program on a free port, signs an account in through its HTTP API, and offers
 * helpers for waiting and for CPU time. The constructor takes the chosen port from the process's
 * standard output, which builds up in _output. codeFor later searches the same text for one-time
 * codes, and signIn chains send-otp, codeFor and login-with-otp through postJson. waitFor runs the
 * calling thread's event loop during each of these waits.
 */
#include "devstack_relay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <unistd.h>

namespace {

// Makes one blocking request on a new socket; "connection: close" lets the loop read until the
// server hangs up, and the JSON after the blank line is parsed. The result is an empty object when
// connecting takes over 5 s or the body is not a JSON object.
QJsonObject postJson(quint16 port, const QByteArray &path, const QJsonObject &body) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(5000)) return {};
  const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
  s.write("POST " + path +
          " HTTP/1.1\r\nhost: 127.0.0.1\r\nconnection: close\r\ncontent-type: application/json\r\n"
          "content-length: " +
          QByteArray::number(json.size()) + "\r\n\r\n" + json);
  QByteArray in;
  while (s.waitForReadyRead(5000)) in += s.readAll();
  in += s.readAll();
  return QJsonDocument::fromJson(in.mid(in.indexOf("\r\n\r\n") + 4)).object();
}

}  // namespace

// done() is checked only between event passes, so false means it still did not hold after at least
// timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

double processCpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // Skipping past the last ")" and its space makes the state field 0, so fields 11 and 12 are
  // utime and stime in clock ticks: 250 and 50 at 100 ticks per second give 3.0 s. The result is 0
  // when the process is gone.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

DevstackRelay::DevstackRelay(const QString &program) {
  // Port 0 lets the program choose; --reset with a new temporary folder starts from empty data.
  _process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                           _data.path(), QStringLiteral("--reset")});
  const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  waitFor(
      [&] {
        // Output is gathered because the listening line may arrive split across reads; waiting
        // ends when it appears, when the process exits, or after 10 s.
        _output += _process.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(_output));
        if (m.hasMatch()) _port = quint16(m.captured(1).toUInt());
        return _port != 0 || _process.state() == QProcess::NotRunning;
      },
      10000);
  if (_port == 0) {
    _error = QStringLiteral("vexal_devstack did not start (%1)").arg(program);
    return;
  }
  // On failure ok() is false and _error names the step that failed.
  _token = signIn(QStringLiteral("9333300000"));
  if (_token.isEmpty()) _error = QStringLiteral("could not sign in to vexal_devstack");
}

DevstackRelay::~DevstackRelay() {
  _process.terminate();
  _process.waitForFinished(5000);
}

QString DevstackRelay::codeFor(const QString &mobile) {
  QString code;
  const QRegularExpression codeLine(QStringLiteral("dev code for %1: (\\d{6})").arg(mobile));
  waitFor(
      [&] {
        _output += _process.readAllStandardOutput();
        const auto matches = codeLine.globalMatch(QString::fromUtf8(_output));
        // _output holds everything printed since start, so the last match is the newest code for
        // this number.
        for (auto it = matches; it.hasNext();) code = it.next().captured(1);
        return !code.isEmpty();
      },
      5000);
  return code;
}

QString DevstackRelay::signIn(const QString &mobile) {
  // The reply is ignored; success shows only as a code appearing in the output.
  postJson(_port, "/api/auth/send-otp", {{"mobile", mobile}});
  const QString code = codeFor(mobile);
  if (code.isEmpty()) return {};
  // The token comes from data.token in the reply and is empty when any part is missing.
  return postJson(_port, "/api/auth/login-with-otp",
                  {{"mobile", mobile}, {"otp", code}, {"email", QJsonValue::Null}})["data"]
      .toObject()["token"]
      .toString();
}
