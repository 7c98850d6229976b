#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace web {
class WebViewHandle;
}

namespace webapp {

// A failed request as the browser view reports it.
struct LoadError {
  QString url;
  bool mainFrame = true;
  QString description;
  int type = 0;
};

// Rides out name-resolution failures of the web app screen's page: waits for the name to come back,
// falls back to DNS-over-HTTPS, retries the load behind the "Connecting..." cover, and once a
// content host has been seen failing, carries that host's requests itself. The screen owns the
// covers; the fallback tells it which to show through `Screen`.
class DnsFallback : public QObject {
  Q_OBJECT
 public:
  struct Screen {
    std::function<bool()> shown;                 // the screen is still on screen
    std::function<QString()> url;                // the screen's own page, reloaded on retries
    std::function<void(const QString &)> load;   // load a URL in the browser view, when there is one
    std::function<void()> showConnecting;        // connecting + loading covers, no error page
    std::function<void()> showError;             // the error page, no connecting or loading cover
  };

  explicit DnsFallback(Screen screen, QObject *parent = nullptr);

  // Routes the view's requests to problem hosts through the fallback's proxy once it is active.
  void attachTo(web::WebViewHandle *view);
  // Every load error of the view, main frame or not.
  void onLoadError(const LoadError &error);
  // A load stopped, or the user pressed "Retry": automatic reloads start counting again.
  void resetRetries();

  int retryCount() const { return _retryCount; }
  bool proxyActive() const { return _dnsProxyActive; }

 private:
  Screen _screen;
  int _retryCount = 0;
  bool _dnsProxyActive = false;
};

}  // namespace webapp
