#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace web {

class BrowserPage;

// The one object a page reaches over the web channel. The page-side shim calls `invoke` with the
// page's secret token, its document's id, a handler name and the argument list; everything else
// is the page's rule.
class HostChannel : public QObject {
  Q_OBJECT
 public:
  explicit HostChannel(BrowserPage *page);

  Q_INVOKABLE QVariant invoke(const QString &token, const QString &document, const QString &name,
                              const QJsonArray &args);
  // The shim's first call once its document's channel is up.
  Q_INVOKABLE void hello(const QString &token, const QString &document);

 private:
  BrowserPage *_page;
};

}  // namespace web
