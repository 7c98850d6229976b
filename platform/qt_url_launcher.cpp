/*
 * Launches only mailto addresses and http or https addresses with a host; anything else answers
 * false. Linux-like systems go through xdg-open, others through QDesktopServices.
 */
#include "platform/qt_url_launcher.h"

#include "platform/desktop_command.h"

#include <QDesktopServices>

bool QtUrlLauncher::isLaunchable(const QUrl &url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"mailto") return true;
  return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QCoro::Task<bool> QtUrlLauncher::launch(QUrl url) {
  if (!isLaunchable(url)) co_return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Passed percent-encoded, as the single argument to xdg-open.
  const QStringList args{url.toString(QUrl::FullyEncoded)};
  co_return co_await DesktopCommand::run(QStringLiteral("xdg-open"), args);
#else
  co_return QDesktopServices::openUrl(url);
#endif
}
