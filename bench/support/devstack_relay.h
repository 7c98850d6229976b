#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// vexal_devstack started for a benchmark on a free loopback port with a fresh data folder, and a
// signed-in account whose token lets a computer open a room.
class DevstackRelay {
 public:
  explicit DevstackRelay(const QString &program = QStringLiteral(VEXAL_DEVSTACK_PATH));
  ~DevstackRelay();

  // Empty when the stand-in did not start or the sign-in failed; `error()` says why.
  bool ok() const { return _port != 0 && !_token.isEmpty(); }
  QString error() const { return _error; }

  quint16 port() const { return _port; }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
  QString token() const { return _token; }
  qint64 pid() const { return _process.processId(); }
  // The code the stand-in last texted to `mobile` (waits up to 5 s for it); empty when none came.
  QString codeFor(const QString &mobile);

 private:
  QString signIn(const QString &mobile);

  QTemporaryDir _data;
  QProcess _process;
  QByteArray _output;
  quint16 _port = 0;
  QString _token;
  QString _error;
};

// Runs the calling thread's event loop until `done()` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

// CPU seconds (user and system) a process has used so far.
double processCpuSeconds(qint64 pid);
