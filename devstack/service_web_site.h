#pragma once

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"

// The service's web site (vexal.localhost: /, /terms, /privacy), the loopback index that lists
// every site, and a plain page for any other *.localhost name (an "outside" site for links).
class ServiceWebSite {
 public:
  explicit ServiceWebSite(const DevstackOptions &options);
  HttpResponse serviceSite(const HttpRequest &request);
  HttpResponse index(const HttpRequest &request);
  HttpResponse outside(const HttpRequest &request);

 private:
  const DevstackOptions &_options;
};
