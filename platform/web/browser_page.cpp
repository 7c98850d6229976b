#include "platform/web/browser_page.h"

#include "platform/console.h"
#include "platform/json_literal.h"
#include "platform/web/browser_profile.h"
#include "platform/web/engine_download.h"
#include "platform/web/host_channel.h"
#include "platform/web/window_registry.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>

namespace web {
namespace {

QWebEngineProfile *profileFor(const BrowserSettings &settings) {
  if (settings.usesPrivateProfile()) return BrowserProfile::createPrivateProfile(nullptr);
  return BrowserProfile::shared().profile();
}

class FunctionInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  FunctionInterceptor(std::function<void(QWebEngineUrlRequestInfo &)> f, QObject *parent)
      : QWebEngineUrlRequestInterceptor(parent), _f(std::move(f)) {}
  void interceptRequest(QWebEngineUrlRequestInfo &info) override { _f(info); }

 private:
  std::function<void(QWebEngineUrlRequestInfo &)> _f;
};

QString randomToken() {
  QByteArray bytes(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
  return QString::fromLatin1(bytes.toHex());
}

// The page side of the handlers: `window.vexalHost.callHandler(name, ...args)` answers a promise of
// the handler's result. Calls made before the channel is up wait in a queue; the engine's transport
// may appear a moment after the document is created, so the shim looks for it for up to 5 s.
QString shimSource(const QString &token) {
  QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  channelJs.open(QIODevice::ReadOnly);
  const QString channelSource = QString::fromUtf8(channelJs.readAll());
  return QStringLiteral(
             "(function(){\n"
             "if (window.vexalHost) return;\n"
             "var token = %1; var queue = []; var bridge = null;\n"
             "var doc = Array.prototype.join.call(crypto.getRandomValues(new Uint32Array(4)), "
             "'-');\n"
             "function flush(){ while (bridge && queue.length) { var c = queue.shift();"
             " bridge.invoke(token, doc, c.name, c.args, c.resolve); } }\n"
             "Object.defineProperty(window, 'vexalHost', {configurable: false, writable: false,"
             " value: Object.freeze({callHandler: function(name){"
             " var args = Array.prototype.slice.call(arguments, 1);"
             " return new Promise(function(resolve){ queue.push({name: String(name), args: args,"
             " resolve: resolve}); flush(); }); }})});\n"
             "%2\n"
             "var tries = 0;\n"
             "function connect(){"
             " if (typeof qt === 'undefined' || !qt.webChannelTransport) {"
             " if (++tries < 200) setTimeout(connect, 25); return; }"
             " new QWebChannel(qt.webChannelTransport, function(channel){"
             " bridge = channel.objects.vexalHostBridge; bridge.hello(token, doc); flush(); }); }\n"
             "connect();\n"
             "})();")
      .arg(QString::fromUtf8(jsonLiteral(token)), channelSource);
}

}  // namespace

BrowserPage::BrowserPage(const BrowserSettings &settings, QObject *parent)
    : QWebEnginePage(profileFor(settings), parent), _settings(settings), _token(randomToken()) {
  if (settings.usesPrivateProfile() && profile() != BrowserProfile::shared().profile())
    profile()->setParent(this);
  if (profile() == BrowserProfile::shared().profile()) BrowserProfile::shared().notePageCreated();
  _settings.applyTo(this);

  _channel = new QWebChannel(this);
  _channel->registerObject(QStringLiteral("vexalHostBridge"), new HostChannel(this));
  setWebChannel(_channel, QWebEngineScript::MainWorld);
  installShim();

  connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::onNewWindowRequested);
  connect(this, &QWebEnginePage::loadFinished, this, &BrowserPage::runMissedScripts);
  connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::onLoadingChanged);
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          &BrowserPage::onPermissionRequested);
}

BrowserPage::~BrowserPage() = default;

void BrowserPage::installShim() {
  QWebEngineScript shim;
  shim.setName(QStringLiteral("vexal-host-shim"));
  shim.setSourceCode(shimSource(_token));
  shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
  shim.setWorldId(QWebEngineScript::MainWorld);
  // Messages are taken from the main frame only, so only the top frame gets the shim.
  shim.setRunsOnSubFrames(false);
  scripts().insert(shim);
}

// Now and then the engine creates a document without running the page's scripts in it (seen for
// a new page of a site whose previous renderer was ended). Once such a page has loaded, its main
// frame gets them late; each script guards itself against running twice.
void BrowserPage::runMissedScripts(bool loaded) {
  if (!loaded) return;
  QPointer<BrowserPage> self(this);
  runJavaScript(QStringLiteral("typeof window.vexalHost"), QWebEngineScript::MainWorld,
                [self](const QVariant &type) {
                  if (!self || type.toString() != u"undefined") return;
                  qWarning("web: the page's scripts did not run; running them now");
                  for (const QWebEngineScript &script : self->scripts().toList())
                    self->runJavaScript(script.sourceCode(), script.worldId());
                });
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
  if (!allowNavigation(url, type, isMainFrame)) return false;
  // Only navigations that make a document change who may talk; a link the system opens does not,
  // and a redirect belongs to the navigation it redirects.
  static const QStringList documentSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                              QStringLiteral("file"), QStringLiteral("about"),
                                              QStringLiteral("data"), QStringLiteral("blob"),
                                              QStringLiteral("qrc")};
  if (isMainFrame && type != NavigationTypeRedirect &&
      documentSchemes.contains(url.scheme().toLower())) {
    // The document that is leaving keeps running until the next one commits, while the page's
    // address may already name the next one: from here on it is not heard.
    if (!_document.isEmpty()) _leavingDocument = _document;
    _document.clear();
  }
  return true;
}

bool BrowserPage::allowNavigation(const QUrl &, NavigationType, bool) { return true; }

void BrowserPage::onLoadingChanged(const QWebEngineLoadingInfo &info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
  // The load ended without a new document saying hello (a stop, a download, a 204): the document
  // that was leaving stays, and is heard again. A new document that is merely slow to connect
  // takes over with its hello.
  if (_document.isEmpty()) _document = _leavingDocument;
}

bool BrowserPage::acceptsCall(const QString &token, const QString &document) const {
  return !token.isEmpty() && token == _token && !document.isEmpty() && document == _document;
}

void BrowserPage::documentConnected(const QString &token, const QString &document) {
  // Only the main frame's shim knows the token, and each document's shim says hello once, when
  // its channel is up: the newest hello is the document on show.
  if (token != _token || document.isEmpty()) return;
  _document = document;
  _leavingDocument.clear();
}

void BrowserPage::applySettings(const BrowserSettings &settings) {
  _settings = settings;
  _settings.applyTo(this);
}

void BrowserPage::addHandler(const QString &name, const QStringList &acceptedOrigins,
                             Handler handler) {
  QStringList origins;
  for (const QString &o : acceptedOrigins) origins.append(o == u"*" ? o : originOf(QUrl(o)));
  _handlers.insert(name, HandlerEntry{origins, std::nullopt, std::move(handler)});
}

void BrowserPage::addHandler(const QString &name, const SiteList &sites, Handler handler) {
  _handlers.insert(name, HandlerEntry{{}, sites, std::move(handler)});
}

void BrowserPage::removeHandler(const QString &name) { _handlers.remove(name); }

QVariant BrowserPage::dispatchHandler(const QString &name, const QVariantList &args) {
  const auto it = _handlers.constFind(name);
  if (it == _handlers.cend()) return {};
  const QString origin = originOf(url());
  const bool accepted =
      it->sites ? it->sites->contains(url())
                : it->origins.contains(QStringLiteral("*")) || it->origins.contains(origin);
  if (!accepted) {
    // Once per handler and origin: a page that calls in a loop must not flood the log.
    const QString refusal = name + u' ' + origin;
    if (!_refusalsLogged.contains(refusal)) {
      _refusalsLogged.insert(refusal);
      console::line(QStringLiteral("web: refused a call to %1 from %2").arg(name, origin));
    }
    return {};
  }
  // Copy: the handler may replace itself.
  const Handler handler = it->handler;
  return handler ? handler(args) : QVariant();
}

QString BrowserPage::originOf(const QUrl &url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  QString origin = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
  const int port = url.port();
  const bool defaultPort =
      (port == 80 && url.scheme() == u"http") || (port == 443 && url.scheme() == u"https");
  if (port != -1 && !defaultPort) origin += u':' + QString::number(port);
  return origin;
}

void BrowserPage::setRequestInterceptor(
    std::function<void(QWebEngineUrlRequestInfo &)> interceptor) {
  setUrlRequestInterceptor(interceptor ? new FunctionInterceptor(std::move(interceptor), this)
                                       : nullptr);
}

void BrowserPage::takeDownload(QWebEngineDownloadRequest *download) {
  if (!_settings.downloadStartEvents) return;  // not accepted: the engine drops it
  if (engineCarriesDownloads()) {
    auto *offer = new EngineDownload(download);
    emit downloadOffered(offer);
    if (!offer->taken()) delete offer;  // cancels it
    return;
  }
  const DownloadStart start{download->url(), download->suggestedFileName(), download->mimeType()};
  download->cancel();
  emit downloadStarting(start);
}

void BrowserPage::onNewWindowRequested(QWebEngineNewWindowRequest &request) {
  if (!_settings.multipleWindows) {
    if (!request.requestedUrl().isEmpty()) setUrl(request.requestedUrl());
    return;
  }
  // The engine's request must be answered now; a fresh page takes it and waits, under its id, for
  // the view that the host creates for it later.
  NewWindowRequest r;
  if (!request.requestedUrl().isEmpty()) r.url = request.requestedUrl();
  r.opener = url();
  r.geometry = request.requestedGeometry();
  r.userInitiated = request.isUserInitiated();
  r.popup = request.destination() == QWebEngineNewWindowRequest::InNewDialog;
  if (!allowNewWindow(r)) return;
  BrowserPage *child = makeWindowPage();
  request.openIn(child);
  r.windowId = WindowRegistry::instance().adopt(child);
  emit createWindowRequested(r);
}

bool BrowserPage::allowNewWindow(const NewWindowRequest &) { return true; }

bool BrowserPage::engineCarriesDownloads() const { return false; }

BrowserPage *BrowserPage::makeWindowPage() { return new BrowserPage(_settings, this); }

bool BrowserPage::grantsPermission(const QUrl &, QWebEnginePage::Feature) { return false; }

void BrowserPage::onPermissionRequested(const QUrl &origin, QWebEnginePage::Feature feature) {
  setFeaturePermission(origin, feature,
                       grantsPermission(origin, feature) ? QWebEnginePage::PermissionGrantedByUser
                                                         : QWebEnginePage::PermissionDeniedByUser);
}

void BrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg) {
  _dialogOpen = true;
  emit scriptDialogOpening(DialogKind::alert, msg);
  QWebEnginePage::javaScriptAlert(securityOrigin, msg);
  _dialogOpen = false;
  emit scriptDialogClosed();
}

bool BrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) {
  _dialogOpen = true;
  emit scriptDialogOpening(DialogKind::confirm, msg);
  const bool answer = QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
  _dialogOpen = false;
  emit scriptDialogClosed();
  return answer;
}

bool BrowserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                   const QString &defaultValue, QString *result) {
  _dialogOpen = true;
  emit scriptDialogOpening(DialogKind::prompt, msg);
  const bool answer = QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
  _dialogOpen = false;
  emit scriptDialogClosed();
  return answer;
}

}  // namespace web
