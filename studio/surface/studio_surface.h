#pragma once

#include "studio/app/studio_controller.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class StudioShell;

// What the home screen puts in its studio tab (and, without a page URL, the standalone studio's
// whole window): it owns one StudioController for its whole life, starts it after its first frame,
// passes the tab's visibility and URL changes on, and disposes it at the end.
class StudioSurface : public QWidget {
  Q_OBJECT
 public:
  StudioSurface(std::optional<QString> embeddedUrl, bool active,
                StudioController::TokenSource relayToken, QWidget *parent = nullptr);
  ~StudioSurface() override;

  StudioController *controller() const { return _controller; }
  StudioShell *shell() const { return _shell; }

  void setActive(bool active);
  void setEmbeddedUrl(const QString &url);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  StudioController *_controller = nullptr;
  StudioShell *_shell = nullptr;
  std::optional<QString> _embeddedUrl;
  bool _started = false;
};
