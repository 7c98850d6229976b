#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"

class ContentHost;
class DnsOverHttps;
class GoogleSignIn;
class HttpServer;
class Relay;
class ServiceApi;
class ServiceStore;
class ServiceWebSite;
class StudioPage;

// Everything the devstack serves, on one loopback port, routed by path and Host name: the API,
// relay and DNS-over-HTTPS paths answer on any host; the other sites by their *.localhost name.
class DevstackServer : public QObject {
  Q_OBJECT

 public:
  using Printer = std::function<void(const QString &line)>;

  DevstackServer(DevstackOptions options, Printer print, QObject *parent = nullptr);
  ~DevstackServer() override;

  bool start(QString *error);
  void stop();
  const DevstackOptions &options() const { return _options; }
  // One line per site, for the console.
  QStringList siteLines() const;

 private:
  HttpResponse route(const HttpRequest &request);
  void logRequest(const HttpRequest &request, int status);

  DevstackOptions _options;
  Printer _print;
  std::unique_ptr<ServiceStore> _store;
  std::unique_ptr<ServiceApi> _api;
  std::unique_ptr<GoogleSignIn> _google;
  std::unique_ptr<StudioPage> _studio;
  std::unique_ptr<ServiceWebSite> _site;
  std::unique_ptr<DnsOverHttps> _doh;
  std::unique_ptr<ContentHost> _content;
  HttpServer *_http = nullptr;
  Relay *_relay = nullptr;
};
