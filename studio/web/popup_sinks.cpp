#include "studio/web/popup_sinks.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>

namespace {
int releaseDelay = 300;
}

int PopupSinks::releaseDelayMs() { return releaseDelay; }
void PopupSinks::setReleaseDelayForTesting(int ms) { releaseDelay = ms; }

PopupSinks::PopupSinks(StudioController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(controller, &StudioController::changed, this, &PopupSinks::sync);
  sync();
}

web::BrowserView *PopupSinks::sinkView(const QString &key) const {
  return _views.value(key).data();
}

void PopupSinks::sync() {
  StudioController *c = _controller;
  if (!c) return;
  for (const int id : c->sinkWindows) {
    const QString key = QStringLiteral("sink-") + QString::number(id);
    if (_views.contains(key)) continue;
    web::BrowserView::Options options;
    options.settings.javaScript = false;
    options.windowId = id;
    auto *view = new web::BrowserView(options, this);
    view->setObjectName(key);
    // Out of sight and out of reach: one pixel in the corner, all but transparent.
    view->setGeometry(0, 0, 1, 1);
    auto *faint = new QGraphicsOpacityEffect(view);
    faint->setOpacity(0.01);
    view->setGraphicsEffect(faint);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->show();
    _views.insert(key, view);
    // The view took its window as it was made: stop what it loads, then let it go.
    view->handle()->stop();
    emit sinkCreated(id);
    QPointer<StudioController> controller(c);
    QTimer::singleShot(releaseDelay, this, [this, key, id, controller] {
      if (QPointer<web::BrowserView> v = _views.take(key)) v->deleteLater();
      if (controller) controller->releaseSinkWindow(id);
    });
  }
}
