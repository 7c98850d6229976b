#include "studio/web/studio_page.h"

#include "platform/console.h"
#include "studio/web/studio_urls.h"

namespace {

bool isWebScheme(const QString &scheme) { return scheme == u"http" || scheme == u"https"; }

// Schemes whose documents the engine shows itself; everything else would leave the engine.
bool staysInTheEngine(const QString &scheme) {
  return isWebScheme(scheme) || scheme == u"about" || scheme == u"data" || scheme == u"blob" ||
         scheme == u"file";
}

}  // namespace

StudioPage::StudioPage(Sender sender, const web::BrowserSettings &settings, QObject *parent)
    : web::BrowserPage(settings, parent), _messages(new StudioMessages(sender, this)) {
  addHandler(QStringLiteral("vexal"), StudioMessages::acceptedOrigins(sender),
             _messages->handler([this] { return url(); }));
  // A window of a sign-in popup or a sink is the popup's own to place.
  if (sender != Sender::popup)
    connect(this, &web::BrowserPage::createWindowRequested, this, &StudioPage::takeWindow);
}

void StudioPage::takeWindow(const web::NewWindowRequest &request) {
  const WindowRoute route = routeWindow(sender(), request);
  if (route == WindowRoute::signInPopup) {
    emit signInPopupRequested(request);
    return;
  }
  emit sinkRequested(request.windowId);
  if (route == WindowRoute::panel)
    emit panelRequested(*request.url);
  else if (route == WindowRoute::external)
    emit outsideRequested(*request.url);
}

StudioPage::WindowRoute StudioPage::routeWindow(Sender sender,
                                                const web::NewWindowRequest &request) {
  const std::optional<QString> url = request.url && !request.url->isEmpty()
                                         ? std::optional(request.url->toString())
                                         : std::nullopt;
  if (!url || url->startsWith(QLatin1String("about:blank"), Qt::CaseInsensitive)) {
    // An empty window shows whatever its opener writes into it, under a popup that looks like
    // the sign-in: only the studio page itself makes one, and only when the user asked for it.
    if (sender == Sender::main && request.userInitiated &&
        StudioMessages::acceptedOrigins(Sender::main).contains(originOf(request.opener)))
      return WindowRoute::signInPopup;
    console::line(
        QStringLiteral("[VEXAL] new window refused: an empty window from ") +
        (sender == Sender::main ? originOf(request.opener) : QStringLiteral("the panel")));
    return WindowRoute::refused;
  }
  if (isAuthPopupUrl(url)) return WindowRoute::signInPopup;
  const QString scheme = request.url->scheme().toLower();
  if (isWebScheme(scheme)) return WindowRoute::panel;
  if (sender == Sender::main && mayOpenOutside(*request.url, request.userInitiated, request.opener))
    return WindowRoute::external;
  console::line(QStringLiteral("[VEXAL] new window refused: a \"") + scheme +
                QStringLiteral(":\" address"));
  return WindowRoute::refused;
}

bool StudioPage::mayOpenOutside(const QUrl &url, bool userGesture, const QUrl &opener) {
  return url.scheme().toLower() == u"mailto" && userGesture &&
         StudioMessages::acceptedOrigins(Sender::main).contains(originOf(opener));
}

bool StudioPage::allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame) {
  const QString scheme = url.scheme().toLower();
  if (staysInTheEngine(scheme)) return true;
  // The engine hands an accepted navigation to an unknown scheme to the system.
  if (sender() == Sender::main && isMainFrame &&
      mayOpenOutside(url, type == NavigationTypeLinkClicked, this->url()))
    return true;
  console::line(QStringLiteral("[VEXAL] navigation refused: a \"") + scheme +
                QStringLiteral(":\" address"));
  return false;
}

bool StudioPage::engineCarriesDownloads() const { return sender() != Sender::main; }

web::BrowserPage *StudioPage::makeWindowPage() {
  return new StudioPage(Sender::popup, browserSettings(), this);
}
