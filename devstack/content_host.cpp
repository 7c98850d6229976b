/*
 * Answers the three host names of ContentHost. The media host serves a fixed PNG, a redirect to it
 * and a cross-origin endpoint; the page host and the app host serve small HTML pages that load
 * that PNG from the media host. Every URL is built from the port in the shared DevstackOptions, so
 * each page points back to this same server. The app page's script posts to the media host's
 * "/cors", which answers only when the Origin header equals the app host's origin, so one page
 * load brings a preflight, a POST and an image fetch.
 */
#include "content_host.h"

namespace {

// 16 x 16 pixels of #129a56, RGB, no alpha.
const char kPixelPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00"
    "\x10\x08\x02\x00\x00\x00\x90\x91\x68\x36\x00\x00\x00\x16\x49\x44\x41\x54\x78\x9c\x63\x10\x9a"
    "\x15\x46\x12\x62\x18\xd5\x30\xaa\x61\xf8\x6a\x00\x00\xe6\x26\x02\x10\x2c\x5d\x32\x50\x00\x00"
    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

}  // namespace

// Keeps a reference, not a copy, so the options must outlive this object, and the port is read at
// request time.
ContentHost::ContentHost(const DevstackOptions &options) : _options(options) {}

HttpResponse ContentHost::media(const HttpRequest &request) {
  if (request.path == QLatin1String("/cors")) {
    const QByteArray origin = request.header("origin");
    const QByteArray allowed =
        QStringLiteral("http://%1:%2").arg(QString(appHost)).arg(_options.port).toLatin1();
    if (origin != allowed) return HttpResponse::text(403, "Not from the app host\n");
    // OPTIONS is the preflight and gets an empty 204; any other method gets the origin and the raw
    // request body echoed back as JSON. Both carry the CORS headers below, which the browser needs
    // before it hands the answer to the page's script.
    HttpResponse r = request.method == "OPTIONS"
                         ? HttpResponse::text(204, {})
                         : HttpResponse::json(200, {{"origin", QString::fromLatin1(origin)},
                                                    {"sent", QString::fromUtf8(request.body)}});
    r.setHeader("access-control-allow-origin", origin);
    r.setHeader("access-control-allow-methods", "POST");
    r.setHeader("access-control-allow-headers", "content-type, x-vexal-probe");
    // The answer depends on the Origin header, so caches are told to key on it.
    r.setHeader("vary", "origin");
    return r;
  }
  if (request.path == QLatin1String("/moved"))
    return HttpResponse::redirect(QUrl(QStringLiteral("/pixel.png")));
  if (request.path != QLatin1String("/pixel.png")) return HttpResponse::text(404, "Not here\n");
  // sizeof counts the null that the string literal adds, so one byte is dropped to send the PNG
  // bytes alone.
  return HttpResponse::bytes(200, QByteArray(kPixelPng, sizeof kPixelPng - 1), "image/png");
}

HttpResponse ContentHost::page(const HttpRequest &request) {
  // The image URL names the media host, not this page host, so showing the page needs that second
  // name resolved as well.
  const QString image =
      QStringLiteral("http://%1:%2/pixel.png").arg(QString(host)).arg(_options.port);
  QString body;
  if (request.path == QLatin1String("/")) {
    body = QStringLiteral(
               "<img id=\"pic\" alt=\"\" width=\"160\" height=\"160\" "
               "style=\"image-rendering:pixelated\" src=\"%1\">")
               .arg(image);
  } else if (request.path == QLatin1String("/plain")) {
    body = QStringLiteral("<p>No images here.</p>");
  } else {
    return HttpResponse::text(404, "Not here\n");
  }
  return HttpResponse::html(
      200, QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<title>Content host page</title></head>"
                          "<body style=\"margin:0;background:#fff\">%1</body></html>")
               .arg(body)
               .toUtf8());
}

HttpResponse ContentHost::app(const HttpRequest &request) {
  if (request.path != QLatin1String("/")) return HttpResponse::text(404, "Not here\n");
  // Both %1 slots below take this origin, for the image and for the fetch.
  const QString media = QStringLiteral("http://%1:%2").arg(QString(host)).arg(_options.port);
  // The request carries a custom header and a JSON body, so the engine asks first (preflight).
  HttpResponse r = HttpResponse::html(
      200, QStringLiteral(
               "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<title>App host page</title></head><body style=\"margin:0;background:#fff\">"
               "<img id=\"pic\" alt=\"\" width=\"160\" height=\"160\" "
               "style=\"image-rendering:pixelated\" src=\"%1/pixel.png\">"
               "<p id=\"cors\">waiting</p><script>"
               "fetch('%1/cors', {method: 'POST', headers: {'Content-Type': 'application/json', "
               "'X-Vexal-Probe': '1'}, body: JSON.stringify({ping: 1})})"
               ".then(r => r.json()).then(j => { document.getElementById('cors').textContent = "
               "'answered ' + j.origin + ' ' + j.sent; })"
               ".catch(e => { document.getElementById('cors').textContent = 'failed ' + e; });"
               "</script></body></html>")
               .arg(media)
               .toUtf8());
  // No Domain attribute, so the browser keeps this cookie for the app host alone.
  r.setHeader("set-cookie", "app=1; Path=/");
  return r;
}
