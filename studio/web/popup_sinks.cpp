#include "studio/web/popup_sinks.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>

PopupSinks::PopupSinks(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

web::BrowserView *PopupSinks::sinkView(const QString &key) const {
  return _views.value(key).data();
}

void PopupSinks::sink(int id) {
  const QString key = QStringLiteral("sink-") + QString::number(id);
  if (_views.contains(key)) return;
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
  QTimer::singleShot(_releaseDelayMs, this, [this, key, id] {
    if (QPointer<web::BrowserView> v = _views.take(key)) v->deleteLater();
    emit released(id);
  });
}
