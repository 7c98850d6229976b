#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace web {

class BrowserPage;

// The one object a page reaches over the web channel. The page-side shim calls `invoke` with the
// page's secret token, a handler name and the argument list; everything else is the page's rule.
class HostChannel : public QObject {
  Q_OBJECT
 public:
  HostChannel(BrowserPage *page, const QString &token);

  Q_INVOKABLE QVariant invoke(const QString &token, const QString &name, const QJsonArray &args);

 private:
  BrowserPage *_page;
  QString _token;
};

}  // namespace web
