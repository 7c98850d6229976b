/*
 * Serves the account sign-in hosts: a sign-in form that accepts any well-formed e-mail, logout, a
 * consent page that moves on by itself, and account pages. A sign-in stores a session under the
 * digest of a random SID cookie, and signedInEmail() reads it back on later requests. A cookie set
 * on the accounts host is not sent to the other hosts, so afterSignIn() routes the browser through
 * the target host's "/_/accounts/SetSID", where setSid() copies the SID into that host's cookie
 * before moving on. Every continue address passes safeContinue(), which keeps redirects on
 * loopback names.
 */
#include "google_sign_in.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Each byte comes from the system generator and hex doubles the length: randomHex(24) gives 48
// characters, randomHex(16) gives 32.
QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i)
    raw[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return raw.toHex();
}

QString esc(const QString &text) { return text.toHtmlEscaped(); }

// A JSON string literal with the characters that account pages escape inside attribute values
// written as \uXXXX, the way those pages carry addresses and e-mails.
QString escapedJsonString(const QString &text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '"':
        out += QStringLiteral("\\\"");
        break;
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '=':
        out += QStringLiteral("\\u003d");
        break;
      case '&':
        out += QStringLiteral("\\u0026");
        break;
      case '/':
        out += QStringLiteral("\\u002f");
        break;
      case ':':
        out += QStringLiteral("\\u003a");
        break;
      case '<':
        out += QStringLiteral("\\u003c");
        break;
      case '>':
        out += QStringLiteral("\\u003e");
        break;
      default:
        if (c.unicode() < 0x20)
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
          out += c;
    }
  }
  return out + u'"';
}

QByteArray pageFrame(const QString &title, const QString &body) {
  // The style sheet is read from the Qt resources on each call and inlined.
  QFile css(QStringLiteral(":/devstack/google/accounts.css"));
  css.open(QIODevice::ReadOnly);
  // The three-argument arg() fills all slots at once, so a % sequence in the CSS or the body is
  // not substituted again; the title is escaped here, but the body goes in as given, so callers
  // escape their own parts.
  return QStringLiteral(
             "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>%1</title><style>%2</style></head><body><main class=\"card\">"
             "<div class=\"logo\" aria-hidden=\"true\"><span>G</span></div>%3</main></body></html>")
      .arg(esc(title), QString::fromUtf8(css.readAll()), body)
      .toUtf8();
}

bool isEmail(const QString &text) {
  static const QRegularExpression re(
      QStringLiteral("^[A-Za-z0-9._%+-]{1,64}@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}$"));
  return text.size() <= 254 && re.match(text).hasMatch();
}

// 63072000 seconds is 730 days.
const QByteArray kCookieLife = "Max-Age=63072000";

}  // namespace

GoogleSignIn::GoogleSignIn(ServiceStore &store, const DevstackOptions &options)
    : _store(store), _options(options) {}

std::optional<QString> GoogleSignIn::signedInEmail(const HttpRequest &request) {
  const QByteArray sid = request.cookie("SID");
  // Empty or over-long cookies are turned away before hashing; only the digest of a SID is passed
  // to the store.
  if (sid.isEmpty() || sid.size() > 128) return std::nullopt;
  return _store.googleEmail(ServiceStore::digest(sid));
}

QString GoogleSignIn::signInUrl(const QString &continueUrl) const {
  // The continue URL is percent-encoded whole, so its own query and fragment stay inside one
  // parameter.
  return _options.accountsOrigin() + QStringLiteral("/ServiceLogin?continue=") +
         QString::fromLatin1(QUrl::toPercentEncoding(continueUrl));
}

QString GoogleSignIn::signOutUrl(const QString &continueUrl) const {
  return _options.accountsOrigin() + QStringLiteral("/Logout?continue=") +
         QString::fromLatin1(QUrl::toPercentEncoding(continueUrl));
}

QString GoogleSignIn::safeContinue(const QString &requested) const {
  const QUrl url(requested, QUrl::StrictMode);
  const QString host = url.host().toLower();
  const bool local = host == QLatin1String("localhost") ||
                     host.endsWith(QLatin1String(".localhost")) ||
                     host == QLatin1String("127.0.0.1");
  if (url.isValid() &&
      (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && local)
    return url.toString(QUrl::FullyEncoded);
  return _options.myAccountOrigin() + u'/';
}

QUrl GoogleSignIn::afterSignIn(const QString &continueUrl, const QByteArray &sid) const {
  const QUrl target(continueUrl);
  const QString host = target.host().toLower();
  // Only these three hosts take the SetSID hop; any other target is returned unchanged and gets no
  // cookie of its own.
  if (host == QLatin1String("gemini.localhost") || host == QLatin1String("myaccount.localhost") ||
      host == QLatin1String("accounts.youtube.localhost")) {
    QUrl hop(target);
    // The path is replaced and the fragment cleared, but scheme, host and port stay, so the hop
    // lands on the same server as the target; the full target URL rides along as continue.
    hop.setPath(QStringLiteral("/_/accounts/SetSID"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("sid"), QString::fromLatin1(sid));
    q.addQueryItem(QStringLiteral("continue"),
                   QString::fromLatin1(QUrl::toPercentEncoding(continueUrl)));
    hop.setQuery(q);
    hop.setFragment(QString());
    return hop;
  }
  return target;
}

HttpResponse GoogleSignIn::accounts(const HttpRequest &request) {
  const QString &path = request.path;
  if (path == QLatin1String("/ServiceLogin") || path == QLatin1String("/signin") ||
      path == QLatin1String("/AccountChooser")) {
    if (request.method == "POST") return serviceLoginSubmit(request);
    return serviceLoginForm(request);
  }
  if (path == QLatin1String("/Logout")) return logout(request);
  if (path == QLatin1String("/signin/oauth/consent") ||
      path == QLatin1String("/o/oauth2/approval") || path == QLatin1String("/CheckCookie") ||
      path == QLatin1String("/ManageAccount")) {
    const auto email = signedInEmail(request);
    // Without a session the browser is sent to sign in with this very URL as continue; it passes
    // safeContinue because the accounts host is a *.localhost name.
    if (!email) {
      QUrl self(_options.accountsOrigin() + path);
      self.setQuery(request.query);
      return HttpResponse::redirect(QUrl(signInUrl(self.toString(QUrl::FullyEncoded))));
    }
    return consent(request, *email);
  }
  if (path == QLatin1String("/"))
    return HttpResponse::redirect(QUrl(signInUrl(_options.myAccountOrigin() + u'/')));
  return HttpResponse::html(
      404, pageFrame(QStringLiteral("Not found"), QStringLiteral("<h1>Not found</h1>")));
}

HttpResponse GoogleSignIn::serviceLoginForm(const HttpRequest &request) {
  const QString cont =
      safeContinue(request.query.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded));
  const auto email = signedInEmail(request);
  QString body = QStringLiteral("<h1>Sign in</h1><p class=\"sub\">to continue to the studio</p>");
  // An existing session adds a continue link through afterSignIn with the current SID; the form is
  // shown either way, so another address can still sign in.
  if (email) {
    body += QStringLiteral(
                "<section class=\"chooser\"><p>Signed in as <strong class=\"account-email\">%1"
                "</strong></p><a class=\"button\" id=\"continue-as\" href=\"%2\">Continue as %1</a>"
                "</section><p class=\"or\">or use another account</p>")
                .arg(esc(*email),
                     esc(afterSignIn(cont, request.cookie("SID")).toString(QUrl::FullyEncoded)));
  }
  body += QStringLiteral(
              "<form method=\"post\" action=\"/ServiceLogin\" id=\"signin-form\">"
              "<label for=\"identifierId\">Email</label>"
              "<input type=\"email\" id=\"identifierId\" name=\"Email\" autocomplete=\"username\" "
              "required maxlength=\"254\" autofocus>"
              "<input type=\"hidden\" name=\"continue\" value=\"%1\">"
              "<button type=\"submit\" id=\"identifierNext\">Next</button></form>"
              "<p class=\"note\">Local stand-in: any e-mail address signs in.</p>")
              .arg(esc(cont));
  return HttpResponse::html(200, pageFrame(QStringLiteral("Sign in"), body))
      .setHeader("cache-control", "no-store");
}

HttpResponse GoogleSignIn::serviceLoginSubmit(const HttpRequest &request) {
  // Only form posts of at most 8192 bytes are read.
  if (request.mediaType() != "application/x-www-form-urlencoded" || request.body.size() > 8192)
    return HttpResponse::html(
        400, pageFrame(QStringLiteral("Sign in"), QStringLiteral("<h1>Bad request</h1>")));
  QString form = QString::fromUtf8(request.body);
  // Form encoding writes spaces as '+', which QUrlQuery does not decode, so they become spaces
  // first; a real '+' arrives as %2B and survives.
  form.replace(u'+', u' ');
  const QUrlQuery fields(form);
  const QString email =
      fields.queryItemValue(QStringLiteral("Email"), QUrl::FullyDecoded).trimmed();
  const QString cont =
      safeContinue(fields.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded));
  if (!isEmail(email)) {
    const QString body =
        QStringLiteral(
            "<h1>Sign in</h1><p class=\"error\" role=\"alert\">Enter a valid e-mail address.</p>"
            "<form method=\"post\" action=\"/ServiceLogin\" id=\"signin-form\">"
            "<label for=\"identifierId\">Email</label>"
            "<input type=\"email\" id=\"identifierId\" name=\"Email\" required maxlength=\"254\">"
            "<input type=\"hidden\" name=\"continue\" value=\"%1\">"
            "<button type=\"submit\" id=\"identifierNext\">Next</button></form>")
            .arg(esc(cont));
    // 422 shows the form again with the same continue address.
    return HttpResponse::html(422, pageFrame(QStringLiteral("Sign in"), body));
  }
  const QByteArray sid = randomHex(24);
  // The address is stored in lower case, so addresses that differ only in case store the same
  // value.
  _store.putGoogleSession(ServiceStore::digest(sid), email.toLower(),
                          QDateTime::currentMSecsSinceEpoch());
  HttpResponse r = HttpResponse::redirect(afterSignIn(cont, sid));
  // 303, so the browser follows with a GET rather than posting the form again.
  r.status = 303;
  const QByteArray common = "; Path=/; " + kCookieLife + "; HttpOnly";
  r.addHeader("set-cookie", "SID=" + sid + common + "; SameSite=Lax");
  // Only SID is read back by this code; SSID, OSID and the third cookie are random values with no
  // stored session.
  r.addHeader("set-cookie", "SSID=" + randomHex(16) + common + "; SameSite=Lax");
  r.addHeader("set-cookie", "OSID=" + randomHex(16) + common + "; SameSite=Lax");
  // Names with the __Secure- prefix must carry Secure; browsers accept that on *.localhost.
  r.addHeader("set-cookie", "__Secure-3PSID=" + randomHex(16) + common + "; Secure; SameSite=None");
  return r;
}

HttpResponse GoogleSignIn::logout(const HttpRequest &request) {
  const QByteArray sid = request.cookie("SID");
  // The stored session is dropped only for a SID of plausible size; the cookies below are cleared
  // regardless.
  if (!sid.isEmpty() && sid.size() <= 128) _store.dropGoogleSession(ServiceStore::digest(sid));
  const QString requested =
      request.query.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded);
  const QString cont =
      requested.isEmpty() ? signInUrl(_options.myAccountOrigin() + u'/') : safeContinue(requested);
  HttpResponse r = HttpResponse::redirect(QUrl(cont));
  // Max-Age=0 with the same path and attributes deletes each cookie set at sign-in.
  for (const char *name : {"SID", "SSID", "OSID"})
    r.addHeader("set-cookie", QByteArray(name) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
  r.addHeader("set-cookie", "__Secure-3PSID=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=None");
  return r;
}

HttpResponse GoogleSignIn::consent(const HttpRequest &request, const QString &email) {
  const QString cont =
      safeContinue(request.query.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded));
  // The grant is given at once, as for an app the account already trusts: the page moves on to
  // where the sign-in was headed a moment after it shows.
  const QString target = afterSignIn(cont, request.cookie("SID")).toString(QUrl::FullyEncoded);
  const QString allow =
      QStringLiteral("<a class=\"button\" id=\"consent-allow\" href=\"%1\">Allow</a>"
                     "<script>setTimeout(function(){ location.replace(%2); }, 300);</script>")
          .arg(esc(target), escapedJsonString(target));
  return accountPage(request, email, QStringLiteral("Allow access"), allow)
      .setHeader("x-consent-continue", QUrl(cont).toEncoded());
}

HttpResponse GoogleSignIn::accountPage(const HttpRequest &request, const QString &email,
                                       const QString &title, const QString &extra) {
  Q_UNUSED(request);
  // The state is JSON built from escaped literals and then HTML-escaped into the attribute; extra
  // is inserted as given.
  const QString state =
      QStringLiteral("{\"email\":%1,\"home\":%2,\"help\":%3}")
          .arg(escapedJsonString(email),
               escapedJsonString(_options.myAccountOrigin() + QStringLiteral("/?hl=en")),
               escapedJsonString(QStringLiteral("mailto:accounts-noreply@example.com")));
  const QString body =
      QStringLiteral(
          "<h1>%1</h1>"
          "<c-wiz id=\"account-state\" data-state=\"%2\"></c-wiz>"
          "<p class=\"sub\">You are signed in.</p>"
          "<div class=\"banner-container\" id=\"promo-banner\">Try the new account app</div>"
          "<div class=\"account-promo\" id=\"account-promo\">Keep your account safe</div>"
          "%3"
          "<p class=\"note\">Questions? Write to accounts-noreply@example.com.</p>")
          .arg(esc(title), esc(state), extra);
  return HttpResponse::html(200, pageFrame(title, body)).setHeader("cache-control", "no-store");
}

HttpResponse GoogleSignIn::setSid(const HttpRequest &request) {
  const QByteArray sid =
      request.query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded).toLatin1();
  const QString cont =
      safeContinue(request.query.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded));
  // 16 to 96 lower-case hex characters, which covers the 48 that randomHex(24) makes.
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16,96}$"));
  HttpResponse r = HttpResponse::redirect(QUrl(cont));
  // The cookie is set only for a SID that names a stored session; otherwise the redirect goes on
  // without one.
  if (hex.match(QString::fromLatin1(sid)).hasMatch() &&
      _store.googleEmail(ServiceStore::digest(sid)))
    r.addHeader("set-cookie",
                "SID=" + sid + "; Path=/; " + kCookieLife + "; HttpOnly; SameSite=Lax");
  return r;
}

HttpResponse GoogleSignIn::myAccount(const HttpRequest &request) {
  // SetSID is served before the session check, since its job is to set the cookie that check
  // reads.
  if (request.path == QLatin1String("/_/accounts/SetSID")) return setSid(request);
  const auto email = signedInEmail(request);
  if (!email) {
    QUrl self(_options.myAccountOrigin() + request.path);
    self.setQuery(request.query);
    return HttpResponse::redirect(QUrl(signInUrl(self.toString(QUrl::FullyEncoded))));
  }
  return accountPage(request, *email, QStringLiteral("Google Account"));
}

HttpResponse GoogleSignIn::youtubeAccounts(const HttpRequest &request) {
  if (request.path == QLatin1String("/_/accounts/SetSID")) return setSid(request);
  const auto email = signedInEmail(request);
  if (!email) {
    QUrl self(_options.youtubeAccountsOrigin() + request.path);
    self.setQuery(request.query);
    return HttpResponse::redirect(QUrl(signInUrl(self.toString(QUrl::FullyEncoded))));
  }
  const QString cont = request.query.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded);
  // With a continue address a signed-in visitor is sent on at once, through safeContinue.
  if (!cont.isEmpty()) return HttpResponse::redirect(QUrl(safeContinue(cont)));
  return accountPage(request, *email, QStringLiteral("YouTube account"));
}
