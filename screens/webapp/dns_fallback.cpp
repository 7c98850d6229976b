#include "screens/webapp/dns_fallback.h"

namespace webapp {

// Interface agreed between the web app screen and the fallback; until the fallback lands, every
// main-frame failure shows the error page and sub-resource failures change nothing.
DnsFallback::DnsFallback(Screen screen, QObject *parent)
    : QObject(parent), _screen(std::move(screen)) {}

void DnsFallback::attachTo(web::WebViewHandle *) {}

void DnsFallback::onLoadError(const LoadError &error) {
  if (error.mainFrame && _screen.shown && _screen.shown() && _screen.showError) _screen.showError();
}

void DnsFallback::resetRetries() { _retryCount = 0; }

}  // namespace webapp
