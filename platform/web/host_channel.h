#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace web {

class BrowserPage;

// The one object a page reaches over the web channel. The page-side shim calls `invoke` with its
// document's secret token, a handler name and the argument list; everything else is the page's
// rule.
class HostChannel : public QObject {
  Q_OBJECT
 public:
  explicit HostChannel(BrowserPage *page);

  Q_INVOKABLE QVariant invoke(const QString &token, const QString &name, const QJsonArray &args);
  // The shim's first call once its channel is up.
  Q_INVOKABLE void hello(const QString &token);

 private:
  BrowserPage *_page;
};

}  // namespace web
