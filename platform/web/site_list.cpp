/*
 * Normalises the domain names once at construction, then matches hosts against them by whole
 * dot-separated labels.
 */
#include "platform/web/site_list.h"

#include <QUrl>

namespace web {
namespace {

// Host names compare without letter case and without the root's trailing dot.
QString normalHost(QString host) {
  host = host.toLower();
  while (host.endsWith(u'.')) host.chop(1);
  return host;
}

}  // namespace

SiteList::SiteList(const QStringList &domains) {
  for (const QString &domain : domains) {
    QString d = normalHost(domain.trimmed());
    while (d.startsWith(u'.')) d.remove(0, 1);
    if (!d.isEmpty() && !_domains.contains(d)) _domains.append(d);
  }
}

bool SiteList::contains(const QUrl &url) const {
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return false;
  return containsHost(url.host());
}

bool SiteList::containsHost(const QString &host) const {
  const QString h = normalHost(host);
  if (h.isEmpty()) return false;
  for (const QString &domain : _domains) {
    if (h == domain) return true;
    // The suffix must begin at a label boundary. For "example.com", the host "a.example.com" has
    // '.' just before it and matches, while "badexample.com" has 'd' there and does not.
    if (h.size() > domain.size() && h.endsWith(domain) &&
        h.at(h.size() - domain.size() - 1) == u'.')
      return true;
  }
  return false;
}

}  // namespace web
