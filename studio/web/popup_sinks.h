#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace web {
class BrowserView;
}

// The engine expects a view for every window it announced. This layer gives each window the
// studio does not show an invisible view with scripts off, stops it, and lets it go shortly after,
// so an unwanted window never runs on out of sight.
class PopupSinks : public QWidget {
  Q_OBJECT
 public:
  static constexpr int defaultReleaseDelayMs = 300;

  explicit PopupSinks(QWidget *parent = nullptr);

  // How long a sink's view lives after it took its window; tests shorten it.
  int releaseDelayMs() const { return _releaseDelayMs; }
  void setReleaseDelay(int ms) { _releaseDelayMs = ms; }

  // The view that holds a window, by its key "sink-<id>"; none once released.
  web::BrowserView *sinkView(const QString &key) const;
  QStringList keys() const { return _views.keys(); }

  // Takes the window `windowId` into a sink of its own; a window already taken is left alone.
  void sink(int windowId);

 signals:
  void sinkCreated(int windowId);
  // The sink of `windowId` let its window go.
  void released(int windowId);

 private:
  QHash<QString, QPointer<web::BrowserView>> _views;
  int _releaseDelayMs = defaultReleaseDelayMs;
};
