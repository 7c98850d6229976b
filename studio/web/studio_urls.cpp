/*
 * Builds the studio's addresses and host tests from StudioHosts::current(), which is read at every
 * call, so a change of hosts takes effect on the next call.
 */
#include "studio/web/studio_urls.h"

#include "studio/config/studio_hosts.h"

#include <QUrl>

QString encodeUriComponent(const QString &text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool isGeminiUrl(const std::optional<QString> &url) {
  if (!url) return false;
  // The trailing '/' makes a host that merely extends the origin, such as the origin followed by
  // "x.com", fail.
  return url->toLower().startsWith(StudioHosts::current().geminiOrigin + u'/');
}

QString googleSignInUrl(const QString &url) {
  return StudioHosts::current().googleAccountsOrigin + QStringLiteral("/ServiceLogin?continue=") +
         encodeUriComponent(url);
}

QString googleSignOutUrl(const QString &url) {
  // The continue target is itself a sign-in URL, so the final address is encoded twice.
  return StudioHosts::current().googleAccountsOrigin + QStringLiteral("/Logout?continue=") +
         encodeUriComponent(googleSignInUrl(url));
}

bool isAuthPopupUrl(const std::optional<QString> &url) {
  // No address or an empty one counts as a popup, just as about:blank does.
  if (!url || url->isEmpty()) return true;
  if (url->toLower().startsWith(QStringLiteral("about:blank"))) return true;
  const QString host = QUrl(*url).host().toLower();
  // An address without a host, such as a mailto link, is never a popup.
  if (host.isEmpty()) return false;
  const StudioHosts &h = StudioHosts::current();
  return host == QUrl(h.googleAccountsOrigin).host() ||
         host == QUrl(h.youtubeAccountsOrigin).host();
}

bool isSignInHost(const QString &host) {
  const QString h = host.toLower();
  if (h.isEmpty()) return false;
  const StudioHosts &hosts = StudioHosts::current();
  for (const QString &origin :
       {hosts.googleAccountsOrigin, hosts.googleMyAccountOrigin, hosts.youtubeAccountsOrigin})
    if (h == QUrl(origin).host()) return true;
  return false;
}

QString siteOf(const std::optional<QString> &url) {
  if (!url) return {};
  const QUrl parsed(*url);
  QString host = parsed.isValid() ? parsed.host().toLower() : QString();
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  const QStringList labels = host.split(u'.');
  if (labels.size() > 2) return labels.mid(labels.size() - 2).join(u'.');
  return host;
}
