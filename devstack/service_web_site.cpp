/*
 * Builds HTTP responses for three kinds of site. serviceSite maps a few fixed paths to pages
 * compiled in as Qt resources under :/devstack/site/. index lists the origins taken from the
 * shared DevstackOptions, and outside answers any host with a generic page titled by that host
 * name. The options are held by reference, so they must outlive this object. A resource that
 * cannot be opened yields an empty body rather than an error, so it shows as a blank page with the
 * usual status.
 */
#include "service_web_site.h"

#include <QFile>

namespace {

QByteArray resource(const QString &name) {
  QFile f(QStringLiteral(":/devstack/site/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

ServiceWebSite::ServiceWebSite(const DevstackOptions &options) : _options(options) {}

HttpResponse ServiceWebSite::serviceSite(const HttpRequest &request) {
  // HEAD is handled exactly like GET and gets the same body; every other method gets 405 before
  // any path is looked at.
  if (request.method != "GET" && request.method != "HEAD")
    return HttpResponse::text(405, "Method not allowed\n");
  // A trailing slash is dropped except on the root, so "/terms/" serves the same page as "/terms"
  // while "/" stays "/".
  const QString path = request.path.endsWith(u'/') && request.path.size() > 1
                           ? request.path.chopped(1)
                           : request.path;
  if (path == QLatin1String("/terms"))
    return HttpResponse::html(200, resource(QStringLiteral("terms.html")));
  if (path == QLatin1String("/privacy"))
    return HttpResponse::html(200, resource(QStringLiteral("privacy.html")));
  if (path == QLatin1String("/site.css"))
    return HttpResponse::bytes(200, resource(QStringLiteral("site.css")),
                               "text/css; charset=utf-8");
  if (path == QLatin1String("/"))
    return HttpResponse::html(200, resource(QStringLiteral("home.html")));
  // Any other path, including "/terms/x", gets the not-found page with status 404.
  return HttpResponse::html(404, resource(QStringLiteral("not_found.html")));
}

HttpResponse ServiceWebSite::index(const HttpRequest &request) {
  // Unlike serviceSite, neither the method is checked nor a trailing slash removed: anything but
  // exactly "/" is 404.
  if (request.path != QLatin1String("/"))
    return HttpResponse::html(404, resource(QStringLiteral("not_found.html")));
  // QString::arg fills %1 to %6 in one pass, so a value containing "%2" is not substituted again.
  // %2, %4, %5 and %6 each appear more than once, and every occurrence gets the same value.
  const QString rows =
      QStringLiteral(
          "<li>Service API: <code>%1</code></li><li>Service web site: <a href=\"%2\">%2</a></li>"
          "<li>Studio page: <a href=\"%3\">%3</a></li><li>Google sign-in: <a "
          "href=\"%4/ServiceLogin\">%4</a></li>"
          "<li>Account pages: <a href=\"%5\">%5</a></li><li>Relay: "
          "<code>%6/ws/&lt;room&gt;</code>, "
          "phone page <code>%6/r/&lt;room&gt;</code></li><li>DNS-over-HTTPS: "
          "<code>%6/resolve</code>, "
          "<code>%6/dns-query</code></li>")
          .arg(_options.apiBase(), _options.serviceWebOrigin(), _options.studioPage(),
               _options.accountsOrigin(), _options.myAccountOrigin(), _options.loopbackOrigin());
  return HttpResponse::html(
      200, QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
                          "vexal_devstack</title></head><body><h1>vexal_devstack</h1><ul>%1</ul>"
                          "</body></html>")
               .arg(rows)
               .toUtf8());
}

HttpResponse ServiceWebSite::outside(const HttpRequest &request) {
  // The Host header is HTML-escaped because it is placed in both the title and the heading.
  const QString host = request.host.toHtmlEscaped();
  return HttpResponse::html(
      200, QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1</title></head><body style=\"font-family:sans-serif\">"
                          "<h1>%1</h1><p>An outside web site, served locally.</p>"
                          "<p><a href=\"/ideas/next\">Another page of this site</a></p>"
                          "</body></html>")
               .arg(host)
               .toUtf8());
}
