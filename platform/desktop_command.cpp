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
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  auto coro = qCoro(process);
  if (!co_await coro.start()) co_return false;
  if (!co_await coro.waitForFinished(settle)) co_return process->state() == QProcess::Running;
  co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}
