/*
 * Wraps one browser view, held through a QPointer, so that every call first checks that the view
 * and its page still exist and otherwise answers a failure. The constructor's connectPage forwards
 * the page's signals as the handle's own. It maps each load status to start, failure or stop, and
 * forwards the dialog, window and download signals only when the page is a BrowserPage. evaluate
 * wraps the expression in a try/catch function and runs it on the engine. It awaits the engine's
 * callback through a shared Delivery with a time limit, then reads the wrapper's answer.
 * screenshotPng grabs on the calling thread and encodes on workPool(), and terminateRenderer kills
 * the renderer by its process id.
 */
#include "platform/web/web_view_handle.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "platform/with_timeout.h"
#include "platform/work_pool.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/types.h>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#endif

namespace web {
namespace {

// One threshold for every handle in the process, changed only by setUnresponsiveAfter. evaluate
// compares its own time limit against it.
std::chrono::milliseconds unresponsiveAfterMs{10000};

// Wraps the expression so that its exception comes back as data instead of an undefined value.
// The expression text is inserted as source on purpose: evaluating it is the caller's request.
QString guarded(QString expression) {
  // A single statement ("f(x);") is taken as its expression.
  expression = expression.trimmed();
  while (expression.endsWith(u';')) expression = expression.chopped(1).trimmed();
  // The wrapper answers an object holding an ok flag plus either the value or the exception text.
  // The newlines around %1 keep a trailing line comment in the expression from swallowing the
  // closing parenthesis. Before that, "a + 1;;" is trimmed to "a + 1" by the loop above.
  return QStringLiteral(
             "(function(){try{return {vexalOk:true,value:(\n%1\n)};}"
             "catch(e){return {vexalOk:false,error:String(e&&e.message||e)};}})()")
      .arg(expression);
}

}  // namespace

// The value is read only when an evaluation times out, so a change also applies to evaluations
// already waiting.
void WebViewHandle::setUnresponsiveAfter(std::chrono::milliseconds after) {
  unresponsiveAfterMs = after;
}

// Only the page the view has now is connected; a page set on the view later gets no forwarding
// from here.
WebViewHandle::WebViewHandle(QWebEngineView *view, QObject *parent) : QObject(parent), _view(view) {
  if (view && view->page()) connectPage(view->page());
}

void WebViewHandle::connectPage(QWebEnginePage *page) {
  // A failed load emits loadFailed, then loadError, then loadStopped. Listeners of loadStopped
  // therefore see every load end, whether it succeeded, was stopped or failed.
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        emit loadStarted(info.url());
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        emit loadFailed(info.url(), info.errorString());
        // httpStatus is true only when the error lies in the HTTP status code domain; otherwise
        // the code is the engine's own number.
        emit loadError(info.url(), info.errorString(), info.errorCode(),
                       info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain);
        emit loadStopped(info.url());
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        emit loadStopped(info.url());
        break;
    }
  });
  connect(page, &QWebEnginePage::loadProgress, this, &WebViewHandle::loadProgress);
  connect(page, &QWebEnginePage::urlChanged, this, &WebViewHandle::historyChanged);
  connect(page, &QWebEnginePage::titleChanged, this, &WebViewHandle::titleChanged);
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
            // The engine's termination enum goes out as a plain int, so the signal does not carry
            // the engine's type.
            emit rendererGone(static_cast<int>(status), code);
          });
  // qobject_cast gives null for a plain page, so these five signals are never emitted for one.
  if (auto *bp = qobject_cast<BrowserPage *>(page)) {
    connect(bp, &BrowserPage::scriptDialogOpening, this, &WebViewHandle::scriptDialogOpening);
    connect(bp, &BrowserPage::scriptDialogClosed, this, &WebViewHandle::scriptDialogClosed);
    connect(bp, &BrowserPage::createWindowRequested, this, &WebViewHandle::createWindowRequested);
    connect(bp, &BrowserPage::downloadStarting, this, &WebViewHandle::downloadStarting);
    connect(bp, &BrowserPage::downloadOffered, this, &WebViewHandle::downloadOffered);
  }
}

QWebEnginePage *WebViewHandle::page() const { return _view ? _view->page() : nullptr; }

BrowserPage *WebViewHandle::browserPage() const { return qobject_cast<BrowserPage *>(page()); }

QUrl WebViewHandle::url() const { return _view ? _view->url() : QUrl(); }

QString WebViewHandle::title() const { return _view ? _view->title() : QString(); }

QCoro::Task<ScriptResult> WebViewHandle::evaluate(const QString &expression,
                                                  std::chrono::milliseconds timeout,
                                                  ScriptWorld world) {
  QWebEnginePage *target = page();
  if (!target) co_return ScriptResult{false, {}, QStringLiteral("the browser view is gone")};
  // The handle may be destroyed while the coroutine waits; every use after the co_await checks
  // self first.
  QPointer<WebViewHandle> self(this);
  // The pid is recorded so that a renderer replaced during the wait (a different pid) is not
  // reported unresponsive.
  const qint64 pidAtStart = target->renderProcessPid();

  // The engine's callback keeps its own reference, so an answer arriving after the time-out still
  // lands in a living Delivery.
  auto delivery = std::make_shared<Delivery<QVariant>>();
  const quint32 worldId = world == ScriptWorld::isolated ? QWebEngineScript::ApplicationWorld
                                                         : QWebEngineScript::MainWorld;
  target->runJavaScript(guarded(expression), worldId,
                        [delivery](const QVariant &value) { delivery->deliver(value); });
  const std::optional<QVariant> answer = co_await Delivery<QVariant>::await(delivery, timeout);
  // With the defaults, a 10 s limit equals the 10000 ms threshold, so a timed-out evaluation
  // triggers the report. One with a 2 s limit only answers the time-out. A pid of 0 or less means
  // no known renderer and is never reported.
  if (!answer) {
    // A script that cannot even start for this long means a renderer that no longer runs; the
    // engine has no event for it here, so the handle reports it (a script dialog blocks scripts
    // legitimately and does not count).
    if (self && timeout >= unresponsiveAfterMs && !self->scriptDialogOpen() && self->page() &&
        self->page()->renderProcessPid() == pidAtStart && pidAtStart > 0)
      emit self->rendererUnresponsive();
    co_return ScriptResult{
        false, {}, QStringLiteral("script timed out after %1 ms").arg(timeout.count()), true};
  }

  // Only the wrapper's object converts to a map holding the marker key; any other answer, such as
  // an invalid variant, yields a map without it.
  const QVariantMap wrapped = answer->toMap();
  if (!wrapped.contains(QStringLiteral("vexalOk"))) {
    // The wrapper itself did not run: a syntax error in the expression, or the page went away.
    co_return ScriptResult{false, {}, QStringLiteral("script did not run (syntax error?)")};
  }
  // The error text is the exception's message, or the thrown value as a string when it has none.
  if (!wrapped.value(QStringLiteral("vexalOk")).toBool())
    co_return ScriptResult{false, {}, wrapped.value(QStringLiteral("error")).toString()};
  // A script answering undefined gives ok with an invalid QVariant.
  co_return ScriptResult{true, wrapped.value(QStringLiteral("value")), {}};
}

QCoro::Task<std::optional<QByteArray>> WebViewHandle::screenshotPng() {
  if (!_view) co_return std::nullopt;
  QImage image = _view->grab().toImage();
  // A null image, for instance from a view that has drawn nothing yet, answers none rather than
  // empty bytes.
  if (image.isNull()) co_return std::nullopt;
  // Encoding a window of pixels as PNG takes about a tenth of a second: a worker does it.
  // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice.
  const auto encode = [image = std::move(image)]() -> std::optional<QByteArray> {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
  };
  // workPool() rather than the global pool, which QtConcurrent would pick by default; a failed PNG
  // save also answers none.
  QFuture<std::optional<QByteArray>> encoded = QtConcurrent::run(workPool(), encode);
  co_return co_await encoded;
}

std::optional<QString> WebViewHandle::loadUrl(const QUrl &url) {
  if (!_view) return QStringLiteral("the browser view is gone");
  // Both an invalid and an empty URL are refused, and the answer carries the URL's text.
  if (!url.isValid() || url.isEmpty()) return QStringLiteral("invalid URL: ") + url.toString();
  _view->page()->load(url);
  return std::nullopt;
}

bool WebViewHandle::reload() {
  if (!_view) return false;
  // The answer says only that the view existed, not that the reload succeeded.
  _view->page()->triggerAction(QWebEnginePage::Reload);
  return true;
}

void WebViewHandle::stop() {
  if (_view) _view->page()->triggerAction(QWebEnginePage::Stop);
}

void WebViewHandle::goBack() {
  if (_view) _view->page()->triggerAction(QWebEnginePage::Back);
}

void WebViewHandle::goForward() {
  if (_view) _view->page()->triggerAction(QWebEnginePage::Forward);
}

bool WebViewHandle::canGoBack() const { return _view && _view->page()->history()->canGoBack(); }

bool WebViewHandle::canGoForward() const {
  return _view && _view->page()->history()->canGoForward();
}

bool WebViewHandle::pause() {
  QWebEnginePage *p = page();
  if (!p) return false;
  // The engine freezes only hidden pages.
  if (p->isVisible()) return false;
  // The state is read back because the engine may decline the request; the answer is the state
  // actually reached.
  p->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
  return p->lifecycleState() == QWebEnginePage::LifecycleState::Frozen;
}

bool WebViewHandle::resume() {
  QWebEnginePage *p = page();
  if (!p) return false;
  p->setLifecycleState(QWebEnginePage::LifecycleState::Active);
  return p->lifecycleState() == QWebEnginePage::LifecycleState::Active;
}

bool WebViewHandle::isPaused() const {
  QWebEnginePage *p = page();
  // Any state other than Active, frozen or discarded, counts as paused.
  return p && p->lifecycleState() != QWebEnginePage::LifecycleState::Active;
}

bool WebViewHandle::addHandler(const QString &name, const QStringList &acceptedOrigins,
                               BrowserPage::Handler handler) {
  BrowserPage *p = browserPage();
  if (!p) return false;
  p->addHandler(name, acceptedOrigins, std::move(handler));
  return true;
}

bool WebViewHandle::scriptDialogOpen() const {
  BrowserPage *p = browserPage();
  return p && p->scriptDialogOpen();
}

bool WebViewHandle::terminateRenderer() {
  QWebEnginePage *p = page();
  if (!p) return false;
  const qint64 pid = p->renderProcessPid();
  // A pid of 0 or less means the page has no running renderer to end.
  if (pid <= 0) return false;
#ifdef Q_OS_WIN
  // On Windows the process is opened with terminate rights only, ended with exit code 1, and its
  // handle closed whatever the result. Elsewhere it receives SIGKILL.
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool ok = TerminateProcess(process, 1);
  CloseHandle(process);
  return ok;
#else
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#endif
}

}  // namespace web
