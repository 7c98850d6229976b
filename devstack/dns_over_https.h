#pragma once

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"

// DNS-over-HTTPS in the JSON form (/resolve and /dns-query with `name` and `type`), answering
// from the name table given on the command line. Names may be written "*.domain" to cover
// every name below the domain.
class DnsOverHttps {
 public:
  explicit DnsOverHttps(const DevstackOptions &options);
  HttpResponse handle(const HttpRequest &request);

 private:
  QString lookup(const QString &name) const;
  const DevstackOptions &_options;
};
