#include "platform/web/web_view_handle.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

#include "platform/with_timeout.h"

#include <qcoro/qcorosignal.h>

namespace web {
namespace {

// Wraps the expression so that its exception comes back as data instead of an undefined value.
// The expression text is inserted as source on purpose: evaluating it is the caller's request.
QString guarded(const QString &expression) {
  return QStringLiteral(
             "(function(){try{return {vexalOk:true,value:(\n%1\n)};}"
             "catch(e){return {vexalOk:false,error:String(e&&e.message||e)};}})()")
      .arg(expression);
}

}  // namespace

WebViewHandle::WebViewHandle(QWebEngineView *view, QObject *parent)
    : QObject(parent), _view(view) {}

QWebEnginePage *WebViewHandle::page() const { return _view ? _view->page() : nullptr; }

QUrl WebViewHandle::url() const { return _view ? _view->url() : QUrl(); }

QCoro::Task<ScriptResult> WebViewHandle::evaluate(const QString &expression,
                                                  std::chrono::milliseconds timeout) {
  QWebEnginePage *target = page();
  if (!target) co_return ScriptResult{false, {}, QStringLiteral("the browser view is gone")};

  struct State {
    detail::TimeoutRelay relay;
    std::optional<QVariant> answer;
  };
  auto state = std::make_shared<State>();
  target->runJavaScript(guarded(expression), QWebEngineScript::MainWorld,
                        [state](const QVariant &value) {
                          state->answer = value;
                          emit state->relay.done();
                        });
  if (!state->answer) co_await qCoro(&state->relay, &detail::TimeoutRelay::done, timeout);
  if (!state->answer) {
    co_return ScriptResult{
        false, {}, QStringLiteral("script timed out after %1 ms").arg(timeout.count())};
  }

  const QVariantMap wrapped = state->answer->toMap();
  if (!wrapped.contains(QStringLiteral("vexalOk"))) {
    // The wrapper itself did not run: a syntax error in the expression, or the page went away.
    co_return ScriptResult{false, {}, QStringLiteral("script did not run (syntax error?)")};
  }
  if (!wrapped.value(QStringLiteral("vexalOk")).toBool())
    co_return ScriptResult{false, {}, wrapped.value(QStringLiteral("error")).toString()};
  co_return ScriptResult{true, wrapped.value(QStringLiteral("value")), {}};
}

QCoro::Task<std::optional<QByteArray>> WebViewHandle::screenshotPng() {
  if (!_view) co_return std::nullopt;
  const QImage image = _view->grab().toImage();
  if (image.isNull()) co_return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) co_return std::nullopt;
  co_return bytes;
}

}  // namespace web
