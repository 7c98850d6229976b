#pragma once

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"

// A content host that no system resolver knows: only this stand-in's DNS-over-HTTPS answers its
// name (with loopback). It serves one image, and a page on a loopback name shows that image, so a
// client's name-resolution fallback can be seen carrying it.
class ContentHost {
 public:
  static constexpr QLatin1StringView host{"media.usercontent.test"};
  static constexpr QLatin1StringView pageHost{"webapp.localhost"};

  explicit ContentHost(const DevstackOptions &options);
  // The image host: "/pixel.png", a 16 x 16 square of one colour (#129a56); "/moved" redirects
  // there.
  HttpResponse media(const HttpRequest &request);
  // The page host: "/" holds the image from the content host, "/plain" holds none.
  HttpResponse page(const HttpRequest &request);

 private:
  const DevstackOptions &_options;
};
