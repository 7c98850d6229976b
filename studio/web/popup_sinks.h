#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class StudioController;

namespace web {
class BrowserView;
}

// The engine expects a view for every window it announced. This layer gives each window the
// studio does not show (the controller's `sinkWindows`) an invisible view with scripts off, stops
// it, and lets it go shortly after, so an unwanted window never runs on out of sight.
class PopupSinks : public QWidget {
  Q_OBJECT
 public:
  explicit PopupSinks(StudioController *controller, QWidget *parent = nullptr);

  // How long a sink's view lives after it took its window; tests shorten it.
  static int releaseDelayMs();
  static void setReleaseDelayForTesting(int ms);

  // The view that holds a window, by its key "sink-<id>"; none once released.
  web::BrowserView *sinkView(const QString &key) const;
  QStringList keys() const { return _views.keys(); }

 signals:
  void sinkCreated(int windowId);

 private:
  void sync();

  QPointer<StudioController> _controller;
  QHash<QString, QPointer<web::BrowserView>> _views;
};
