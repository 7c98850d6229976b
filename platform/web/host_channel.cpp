#include "platform/web/host_channel.h"

#include "platform/web/browser_page.h"

namespace web {

HostChannel::HostChannel(BrowserPage *page) : QObject(page), _page(page) {}

QVariant HostChannel::invoke(const QString &token, const QString &document, const QString &name,
                             const QJsonArray &args) {
  // The token lives only in the top frame's shim of the current document; a call without it came
  // from somewhere else (a foreign frame that found the transport, a document on its way out) and
  // is dropped.
  if (!_page->acceptsCall(token, document)) return {};
  return _page->dispatchHandler(name, args.toVariantList());
}

void HostChannel::hello(const QString &token, const QString &document) {
  _page->documentConnected(token, document);
}

}  // namespace web
