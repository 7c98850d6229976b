/*
 * Answers the browser engine's questions for the web app screen's page: which permission requests
 * pass, which navigations point at a file and are kept from loading, which popups may open, and
 * whether an engine download is passed on. Several of these answers rest on ownSites, which is
 * rebuilt from the deployment's trusted download domains and the account hosts each time it is
 * asked, and on the current main-frame address through onOwnSite. Files are never left to the
 * engine: the allowed ones leave as the fileNavigationIntercepted or fileDownloadOffered signals,
 * and the refused ones are only logged.
 */
#include "screens/webapp/web_app_page.h"

#include "platform/console.h"

#include "studio/config/studio_hosts.h"

#include "deployment.h"

#include <QMetaEnum>
#include <QUrlQuery>

namespace webapp {
namespace {

// Only a label for log lines; a feature the switch does not name is logged as unknown.
QString featureName(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Geolocation:
      return QStringLiteral("geolocation");
    case QWebEnginePage::MediaAudioCapture:
      return QStringLiteral("microphone");
    case QWebEnginePage::MediaVideoCapture:
      return QStringLiteral("camera");
    case QWebEnginePage::MediaAudioVideoCapture:
      return QStringLiteral("camera, microphone");
    case QWebEnginePage::DesktopVideoCapture:
      return QStringLiteral("screen capture");
    case QWebEnginePage::DesktopAudioVideoCapture:
      return QStringLiteral("screen capture, system audio");
    case QWebEnginePage::Notifications:
      return QStringLiteral("notifications");
    case QWebEnginePage::MouseLock:
      return QStringLiteral("pointer lock");
  }
  return QStringLiteral("unknown");
}

}  // namespace

WebAppPage::WebAppPage(const web::BrowserSettings &settings, QObject *parent)
    : web::BrowserPage(settings, parent) {
  connect(this, &web::BrowserPage::downloadStarting, this,
          [this](const web::DownloadStart &download) {
            // The check uses the page's address at the moment the download starts, so a download
            // offered while on a foreign site is dropped with just a log line.
            if (!onOwnSite()) {
              console::line(QStringLiteral("[DownloadStart] Refused: the page is not one of the"
                                           " screen's own sites (%1)")
                                .arg(originOf(url())));
              return;
            }
            emit fileDownloadOffered(download);
          });
}

web::SiteList WebAppPage::ownSites() {
  // SkipEmptyParts keeps an empty setting or a trailing ';' from adding an empty domain, and an
  // origin whose host does not parse is skipped as well.
  QStringList domains = QString(deployment::trustedDownloadDomains).split(u';', Qt::SkipEmptyParts);
  const StudioHosts &hosts = StudioHosts::current();
  for (const QString &origin :
       {hosts.googleAccountsOrigin, hosts.googleMyAccountOrigin, hosts.youtubeAccountsOrigin})
    if (const QString host = QUrl(origin).host(); !host.isEmpty()) domains.append(host);
  return web::SiteList(domains);
}

bool WebAppPage::onOwnSite() const { return ownSites().contains(url()); }

bool WebAppPage::grants(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications:
    case QWebEnginePage::MouseLock:
      return true;
    // Camera and microphone are never given to the page; screen capture and the user's location
    // would need the user's own say, which this screen has no way to ask for.
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
    case QWebEnginePage::Geolocation:
      return false;
  }
  // Any feature the switch does not name is refused.
  return false;
}

bool WebAppPage::isFileNavigation(const QUrl &url) {
  if (url.isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  // blob and data addresses carry their content with them, and addresses on a trusted host are
  // left to load, so none of them counts as a file.
  if (scheme == u"blob" || scheme == u"data") return false;
  const web::SiteList trusted(
      QString(deployment::trustedDownloadDomains).split(u';', Qt::SkipEmptyParts));
  if (trusted.containsHost(url.host())) return false;
  static const QStringList files = {QStringLiteral(".pdf"),  QStringLiteral(".doc"),
                                    QStringLiteral(".docx"), QStringLiteral(".xls"),
                                    QStringLiteral(".xlsx"), QStringLiteral(".zip"),
                                    QStringLiteral(".rar"),  QStringLiteral(".png"),
                                    QStringLiteral(".jpg"),  QStringLiteral(".jpeg")};
  const QString path = url.path().toLower();
  // Only the lower-cased path's ending is tested: "/Report.PDF?x=1" is a file and "/file.pdf/view"
  // is not. A download query item of any value, even an empty one, also makes it a file.
  for (const QString &e : files)
    if (path.endsWith(e)) return true;
  return QUrlQuery(url).hasQueryItem(QStringLiteral("download"));
}

bool WebAppPage::allowNavigation(const QUrl &url, NavigationType, bool isMainFrame) {
  // Ordinary pages load as usual; every file navigation is cancelled, and only the main frame of
  // an own site turns it into the signal.
  if (!isFileNavigation(url)) return true;
  // A frame or a foreign site gets no file saved by the host, and no file at all: letting the
  // navigation through would only turn it into an engine download.
  if (!isMainFrame || !onOwnSite()) {
    console::line(QStringLiteral("Download refused: %1 from %2")
                      .arg(console::safeUrl(url),
                           isMainFrame ? originOf(this->url()) : QStringLiteral("a frame")));
    return false;
  }
  console::line(QStringLiteral("Download intercepted: ") + console::safeUrl(url));
  emit fileNavigationIntercepted(url);
  return false;
}

bool WebAppPage::allowNewWindow(const web::NewWindowRequest &request) {
  if (!request.userInitiated) {
    console::line(QStringLiteral("Popup refused: not opened by the user"));
    return false;
  }
  // _window is a QPointer, so it empties itself once the popup's page is destroyed, and the next
  // popup the user opens may then go through.
  if (_window) {
    console::line(QStringLiteral("Popup refused: another one is open"));
    return false;
  }
  return true;
}

web::BrowserPage *WebAppPage::makeWindowPage() {
  // The page made for the allowed window is kept here, and allowNewWindow checks it to keep to one
  // popup at a time.
  _window = web::BrowserPage::makeWindowPage();
  return _window;
}

bool WebAppPage::grantsPermission(const QUrl &origin, QWebEnginePage::Feature feature) {
  // The origin plays no part, so the same feature gets the same answer on every site.
  Q_UNUSED(origin);
  const QString resources = featureName(feature);
  console::line(QStringLiteral("WebView permission request: ") + resources);
  const bool granted = grants(feature);
  if (!granted) console::line(QStringLiteral("WebView permission denied: ") + resources);
  return granted;
}

}  // namespace webapp
