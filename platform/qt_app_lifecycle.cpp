#include "platform/qt_app_lifecycle.h"

#include <QGuiApplication>

namespace {

AppLifecycle::State fromQt(Qt::ApplicationState s) {
  switch (s) {
    case Qt::ApplicationActive:
      return AppLifecycle::State::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycle::State::inactive;
    default:
      return AppLifecycle::State::hidden;
  }
}

}  // namespace

QtAppLifecycle::QtAppLifecycle(QObject *parent) : AppLifecycle(parent) {
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    _state = fromQt(app->applicationState());
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      const State next = fromQt(s);
      if (next == _state) return;
      _state = next;
      emit stateChanged(next);
    });
  }
}
