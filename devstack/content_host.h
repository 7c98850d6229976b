#pragma once

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"

// Hosts that no system resolver knows: only this stand-in's DNS-over-HTTPS answers their names
// (with loopback). The content host serves one image and a cross-origin endpoint; a page on a
// loopback name shows the image, and a page on the app host (itself known only over
// DNS-over-HTTPS) shows the image and asks the endpoint, so a client's name-resolution fallback
// can be seen carrying documents, resources and cross-origin requests.
class ContentHost {
 public:
  static constexpr QLatin1StringView host{"media.usercontent.test"};
  static constexpr QLatin1StringView pageHost{"webapp.localhost"};
  static constexpr QLatin1StringView appHost{"app.usercontent.test"};

  explicit ContentHost(const DevstackOptions &options);
  // The image host: "/pixel.png", a 16 x 16 square of one colour (#129a56); "/moved" redirects
  // there; "/cors" answers a POST from the app host's pages (after its preflight) with the
  // origin it came from and the cookie it carried.
  HttpResponse media(const HttpRequest &request);
  // The app host: "/" shows the content host's image and writes the endpoint's answer (or the
  // error) into the element "cors"; it also sets the cookie "app=1" for its own host.
  HttpResponse app(const HttpRequest &request);
  // The page host: "/" holds the image from the content host, "/plain" holds none.
  HttpResponse page(const HttpRequest &request);

 private:
  const DevstackOptions &_options;
};
