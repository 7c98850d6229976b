#pragma once

#include "studio/config/studio_hosts.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A vexal_devstack process on a free loopback port with its own empty data folder, as tests
// start it. Collects its console lines; reads the one-time codes it prints.
class DevstackProcess {
 public:
  DevstackProcess();
  ~DevstackProcess();

  // Starts the program and waits until it listens. Extra arguments are appended.
  bool start(const QStringList &extraArguments = {}, bool reset = true);
  // Ends it with SIGTERM; answers its exit code (-1 when it had to be killed).
  int stop();
  // Ends it at once with SIGKILL, as a crash or a power cut does: nothing is closed or said
  // goodbye to.
  void kill();
  // Starts it again on the same port and data folder, as after a crash: what it had stored stays
  // (no --reset) unless `reset`.
  bool restart(bool reset = false, const QStringList &extraArguments = {});

  quint16 port() const { return _port; }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
  // The address of one of its sites by host name ("gemini.localhost" →
  // "http://gemini.localhost:PORT").
  QString origin(const QString &host) const {
    return QStringLiteral("http://%1:%2").arg(host).arg(_port);
  }
  // Its studio page and Google sites as the studio's hosts, with `studioUrl` as the default page.
  StudioHosts studioHosts(const QString &studioUrl = {}) const {
    return {origin(QStringLiteral("gemini.localhost")),
            origin(QStringLiteral("accounts.localhost")),
            origin(QStringLiteral("myaccount.localhost")),
            origin(QStringLiteral("accounts.youtube.localhost")), studioUrl};
  }
  QString dataDir() const { return _data.path(); }
  qint64 pid() const { return _process.processId(); }
  bool running() const { return _process.state() == QProcess::Running; }

  // Every line printed so far.
  QStringList lines();
  QString output() { return lines().join(u'\n'); }
  // The latest code printed for the mobile number, waiting up to 5 s for it; empty if none.
  QString codeFor(const QString &mobile, int afterLine = 0);
  // Signs the number in with the code the stand-in prints; answers the session token, or an empty
  // string when the sign-in failed.
  QString signIn(const QString &mobile);
  int lineCount() { return int(lines().size()); }
  // The devstack's peak resident memory (VmHWM) in KiB, from /proc.
  qint64 peakMemoryKiB() const;

 private:
  QProcess _process;
  QTemporaryDir _data;
  quint16 _port = 0;
  QByteArray _partial;
  QStringList _lines;

  // Runs the program on `_port` and waits until it listens there.
  bool _launch(const QStringList &extraArguments, bool reset);
};
