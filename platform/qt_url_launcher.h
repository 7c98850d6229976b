#pragma once

#include "platform/url_launcher.h"

// Hands web and mail addresses to the desktop (xdg-open on Linux desktops, the shell's own
// handler elsewhere).
class QtUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> launch(QUrl url) override;

  // Only these reach the desktop: a file or custom-scheme address from a page could start a
  // program of the user's machine.
  static bool isLaunchable(const QUrl &url);
};
