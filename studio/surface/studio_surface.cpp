#include "studio/surface/studio_surface.h"

#include "studio/surface/studio_shell.h"

#include <QDesktopServices>
#include <QTimer>
#include <QVBoxLayout>

StudioSurface::StudioSurface(std::optional<QString> embeddedUrl, bool active,
                             StudioController::TokenSource relayToken, QWidget *parent)
    : QWidget(parent), _embeddedUrl(embeddedUrl) {
  setObjectName(QStringLiteral("studio-surface"));
  _controller = new StudioController(std::move(embeddedUrl), std::move(relayToken), this);
  _controller->setActive(active);
  // A mail link the studio's pages may hand to the system goes to its mail application.
  connect(_controller, &StudioController::externalOpenRequested, this,
          [](const QUrl &url) { QDesktopServices::openUrl(url); });
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _shell = new StudioShell(_controller, this);
  layout->addWidget(_shell);
}

StudioSurface::~StudioSurface() {
  // The shell goes first (its views with it), then the controller stops.
  delete _shell;
  _controller->dispose();
}

void StudioSurface::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  // The start follows the shell's first frame, so the splash is on screen before anything loads
  // (starting the browser engine holds the UI thread for a moment).
  QPointer<StudioSurface> self(this);
  connect(
      _shell, &StudioShell::firstFramePainted, this,
      [self] {
        QTimer::singleShot(0, self, [self] {
          if (self && self->isVisible()) self->_controller->start();
        });
      },
      Qt::SingleShotConnection);
}

void StudioSurface::setActive(bool active) { _controller->setActive(active); }

void StudioSurface::setEmbeddedUrl(const QString &url) {
  if (url == _embeddedUrl || url.isEmpty()) return;
  _embeddedUrl = url;
  _controller->openEmbeddedUrl(url);
}
