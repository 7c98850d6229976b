#include "platform/desktop_command.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

QCoro::Task<bool> DesktopCommand::run(QString program, QStringList arguments,
                                      std::chrono::milliseconds settle) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) co_return false;
  // Owned by the application, not by the caller: a helper that keeps running after the answer
  // (a browser started in the foreground) must not be killed when the caller goes away.
  auto *process = new QProcess(QCoreApplication::instance());
  process->setProgram(path);
  process->setArguments(arguments);
  // Its output is the helper's own business; started from a terminal, it still goes there.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  auto coro = qCoro(process);
  if (!co_await coro.start()) {
    process->deleteLater();
    co_return false;
  }
  // (Connected only now: an earlier deleteLater on `finished` keeps the wait below from ever
  // resuming.)
  if (!co_await coro.waitForFinished(settle)) {
    const bool running = process->state() == QProcess::Running;
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (!running) process->deleteLater();
    co_return running;
  }
  const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  process->deleteLater();
  co_return ok;
}
