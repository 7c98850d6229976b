/*
 * Serves the studio origin. The SetSID path goes to GoogleSignIn before any method check, and a
 * few fixed paths give a redirect or a resource from :/devstack/studio/. Paths under /share/ or
 * /app/ get index.html, with a JSON state object put in place of its __STUDIO_STATE__ placeholder.
 * That state says whether the request carries a signed-in email and gives sign-in and sign-out
 * links that lead back to the requested URL. Both collaborators are held by reference and must
 * outlive the page.
 */
#include "studio_page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray resource(const QString &name) {
  QFile f(QStringLiteral(":/devstack/studio/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

StudioPage::StudioPage(GoogleSignIn &google, const DevstackOptions &options)
    : _google(google), _options(options) {}

HttpResponse StudioPage::handle(const HttpRequest &request) {
  const QString &path = request.path;
  // Routed first so this path accepts any method, for example a POST, which the check below would
  // turn away.
  if (path == QLatin1String("/_/accounts/SetSID")) return _google.setSid(request);
  if (request.method != "GET" && request.method != "HEAD")
    return HttpResponse::text(405, "Method not allowed\n");
  // Only the bare "/app" redirects; "/app/..." falls through to the stateful page below.
  if (path == QLatin1String("/") || path == QLatin1String("/app"))
    return HttpResponse::redirect(QUrl(_options.studioPage()));
  if (path == QLatin1String("/static/studio.js"))
    return HttpResponse::bytes(200, resource(QStringLiteral("studio.js")),
                               "text/javascript; charset=utf-8");
  if (path == QLatin1String("/static/studio.css"))
    return HttpResponse::bytes(200, resource(QStringLiteral("studio.css")),
                               "text/css; charset=utf-8");
  // A labs page for the web app screen: images made in the page, a file behind a plain link,
  // web shares and a popup.
  if (path == QLatin1String("/labs/webapp-test"))
    return HttpResponse::bytes(200, resource(QStringLiteral("webapp_test.html")),
                               "text/html; charset=utf-8");
  // A fixed, minimal PDF body kept in code rather than in the resources.
  if (path == QLatin1String("/labs/files/guide.pdf"))
    return HttpResponse::bytes(200, QByteArrayLiteral("%PDF-1.4\n% labs guide\n%%EOF\n"),
                               "application/pdf");
  if (!path.startsWith(QLatin1String("/share/")) && !path.startsWith(QLatin1String("/app/")))
    return HttpResponse::html(404, "<!doctype html><title>Not found</title><p>Not found.</p>");

  // The return address is the studio origin plus the raw request target, path and query as
  // received, so signing in or out comes back to the same page.
  const QString self = _options.studioOrigin() + QString::fromLatin1(request.target);
  const auto email = _google.signedInEmail(request);
  QJsonObject state{{"signedIn", bool(email)},
                    {"email", email.value_or(QString())},
                    {"signInUrl", _google.signInUrl(self)},
                    {"signOutUrl", _google.signOutUrl(self)},
                    {"outsideUrl", _options.origin(QStringLiteral("pins.localhost")) +
                                       QStringLiteral("/ideas/catalogue")},
                    {"termsUrl", _options.serviceWebOrigin() + QStringLiteral("/terms")},
                    {"mailUrl", "mailto:studio-help@vexal.localhost?subject=Studio"}};
  // Inside a script element: "<" is escaped so that no text can end the element.
  QByteArray json = QJsonDocument(state).toJson(QJsonDocument::Compact);
  json.replace("<", "\\u003c");
  QByteArray page = resource(QStringLiteral("index.html"));
  // Every occurrence of the placeholder is replaced; a page without it, or an empty resource, is
  // served without state.
  page.replace("__STUDIO_STATE__", json);
  // no-store keeps a page whose state depends on the sign-in from being reused after signing in or
  // out.
  return HttpResponse::html(200, page).setHeader("cache-control", "no-store");
}
