#pragma once

#include <QString>
#include <QStringList>

class QUrl;

namespace web {

// Sites named by domain. A domain covers itself and every host under it: "example.com" covers
// "example.com" and "a.example.com", never "badexample.com" or "example.com.other.net". Only
// http and https addresses belong to a site.
class SiteList {
 public:
  SiteList() = default;
  explicit SiteList(const QStringList &domains);

  bool contains(const QUrl &url) const;
  bool containsHost(const QString &host) const;
  const QStringList &domains() const { return _domains; }

 private:
  QStringList _domains;  // lower case, no trailing dot
};

}  // namespace web
