#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QWebEngineView>

class QWebEnginePage;

namespace web {

// What a script evaluation gave back.
struct ScriptResult {
  bool ok = false;  // the script ran and did not throw
  QVariant value;   // its value, converted from JSON-like data; invalid for undefined
  QString error;    // why it failed: the script's exception, a time-out, or a view that is gone
};

// The host's handle on one browser view. Everyone who drives a page (the studio, diagnostics, the
// side panel) goes through a handle; it outlives nothing: once the view is gone, every call answers
// a failure instead of touching a dead object.
class WebViewHandle : public QObject {
  Q_OBJECT
 public:
  explicit WebViewHandle(QWebEngineView *view, QObject *parent = nullptr);

  QWebEngineView *view() const { return _view; }
  QWebEnginePage *page() const;
  bool isAlive() const { return !_view.isNull(); }
  QUrl url() const;

  // Evaluates a JavaScript expression in the page's main world and answers its value. The
  // expression's exceptions and a time-out become an error result; the page is never left waiting.
  QCoro::Task<ScriptResult> evaluate(const QString &expression,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The view's current picture as PNG bytes; none when the view is gone or nothing is drawn yet.
  QCoro::Task<std::optional<QByteArray>> screenshotPng();

 private:
  QPointer<QWebEngineView> _view;
};

}  // namespace web
