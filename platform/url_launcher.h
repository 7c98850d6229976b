#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

// Opens web and mail addresses in the desktop's external browser or mail program.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the desktop took the address. Only http, https and mailto addresses are opened;
  // any other scheme (file, a custom handler) is refused with false. Never throws.
  virtual QCoro::Task<bool> launch(QUrl url) = 0;
};
