#include "platform/web/host_channel.h"

#include "platform/web/browser_page.h"

namespace web {

HostChannel::HostChannel(BrowserPage *page, const QString &token)
    : QObject(page), _page(page), _token(token) {}

QVariant HostChannel::invoke(const QString &token, const QString &name, const QJsonArray &args) {
  // The token lives only in the top frame's shim; a call without it came from somewhere else (a
  // foreign frame that found the transport) and is dropped.
  if (token != _token) return {};
  return _page->dispatchHandler(name, args.toVariantList());
}

}  // namespace web
