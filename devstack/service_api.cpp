#include "service_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include "multipart_form.h"

namespace {

const QString kSessionReplaced =
    QStringLiteral("Session expired. You have been logged in from another device.");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString isoTime(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i)
    raw[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return raw.toHex();
}

QString timeAgo(qint64 then, qint64 now) {
  const qint64 minutes = qMax<qint64>(0, (now - then) / 60'000);
  if (minutes < 1) return QStringLiteral("Just now");
  if (minutes < 60)
    return minutes == 1 ? QStringLiteral("1 minute ago")
                        : QStringLiteral("%1 minutes ago").arg(minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24)
    return hours == 1 ? QStringLiteral("1 hour ago") : QStringLiteral("%1 hours ago").arg(hours);
  const qint64 days = hours / 24;
  return days == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(days);
}

// 422 with a Laravel-like `errors` object naming the field.
HttpResponse invalid(const QString &field, const QString &message) {
  return HttpResponse::json(422, {{"success", false},
                                  {"message", message},
                                  {"errors", QJsonObject{{field, QJsonArray{message}}}}});
}

struct JsonBody {
  QJsonObject object;
  std::optional<HttpResponse> refusal;
};

JsonBody readJson(const HttpRequest &request) {
  JsonBody out;
  if (request.body.size() > ServiceApi::maxJsonBody) {
    out.refusal = HttpResponse::jsonError(413, QStringLiteral("Request body too large"));
    return out;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    out.refusal =
        HttpResponse::jsonError(400, QStringLiteral("The request body must be a JSON object"));
    return out;
  }
  out.object = doc.object();
  return out;
}

bool isMobile(const QJsonValue &v) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{10}$"));
  return v.isString() && re.match(v.toString()).hasMatch();
}

// The image type found in the first bytes, or empty.
QString imageExtension(const QByteArray &data) {
  if (data.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
  if (data.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("png");
  if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
    return QStringLiteral("webp");
  return {};
}

}  // namespace

ServiceApi::ServiceApi(ServiceStore &store, const DevstackOptions &options, Printer print)
    : _store(store), _options(options), _print(std::move(print)) {}

HttpResponse ServiceApi::handle(const HttpRequest &request) {
  const QString path = request.path.endsWith(u'/') && request.path.size() > 1
                           ? request.path.chopped(1)
                           : request.path;
  const QByteArray &m = request.method;
  struct Route {
    const char *path;
    const char *method;
    HttpResponse (ServiceApi::*handler)(const HttpRequest &);
  };
  static const Route routes[] = {
      {"/api/auth/send-otp", "POST", &ServiceApi::sendOtp},
      {"/api/auth/login-with-otp", "POST", &ServiceApi::loginWithOtp},
      {"/api/auth/login", "POST", &ServiceApi::login},
      {"/api/auth/check-session", "GET", &ServiceApi::checkSession},
      {"/api/homescreen", "GET", &ServiceApi::homescreen},
      {"/api/auth/profile", "GET", &ServiceApi::getProfile},
      {"/api/auth/profile", "POST", &ServiceApi::updateProfile},
      {"/api/auth/delete-account", "DELETE", &ServiceApi::deleteAccount},
      {"/api/auth/logout", "POST", &ServiceApi::logout},
      {"/api/settings/google-login-url", "GET", &ServiceApi::googleLoginUrl},
      {"/api/settings/webview-url", "GET", &ServiceApi::webviewUrl},
      {"/api/settings/webview-style-rules", "GET", &ServiceApi::styleRules},
      {"/api/notifications", "GET", &ServiceApi::notifications},
      {"/api/notifications/read-all", "POST", &ServiceApi::markAllRead},
  };
  QByteArrayList allowed;
  for (const Route &r : routes) {
    if (path != QLatin1String(r.path)) continue;
    allowed << r.method;
    if (m == r.method || (m == "HEAD" && qstrcmp(r.method, "GET") == 0))
      return (this->*r.handler)(request);
  }
  static const QRegularExpression markOne(
      QStringLiteral("^/api/notifications/([0-9]{1,15})/read$"));
  if (const auto match = markOne.match(path); match.hasMatch()) {
    if (m == "POST") return markRead(request, match.captured(1).toLongLong());
    allowed << "POST";
  }
  if (!allowed.isEmpty())
    return HttpResponse::jsonError(405, QStringLiteral("Method not allowed"))
        .setHeader("allow", allowed.join(", "));
  return HttpResponse::jsonError(404, QStringLiteral("Not found"));
}

ServiceApi::Auth ServiceApi::authenticate(const HttpRequest &request) {
  Auth auth;
  const QByteArray token = request.bearerToken();
  if (token.isEmpty()) {
    auth.refusal = HttpResponse::json(
        401, {{"success", false}, {"invalid_session", true}, {"message", "Unauthenticated."}});
    return auth;
  }
  const ServiceStore::Session s = _store.session(ServiceStore::digest(token));
  if (s.state == ServiceStore::SessionState::active) {
    auth.userId = s.userId;
  } else if (s.state == ServiceStore::SessionState::replaced) {
    auth.refusal = HttpResponse::json(
        401, {{"success", false}, {"invalid_session", true}, {"message", kSessionReplaced}});
  } else {
    auth.refusal = HttpResponse::json(
        401, {{"success", false}, {"invalid_session", true}, {"message", "Unauthenticated."}});
  }
  return auth;
}

std::optional<qint64> ServiceApi::userForToken(const QByteArray &token) {
  if (token.isEmpty() || token.size() > 512) return std::nullopt;
  const ServiceStore::Session s = _store.session(ServiceStore::digest(token));
  if (s.state != ServiceStore::SessionState::active) return std::nullopt;
  return s.userId;
}

QJsonObject ServiceApi::userJson(const ServiceStore::User &u, const HttpRequest &request) const {
  // Absent values are left out rather than sent as null: the client reads these keys as
  // "text or absent".
  QJsonObject o{{"id", u.id},
                {"name", u.name},
                {"mobile", u.mobile},
                {"created_at", isoTime(u.createdAt)},
                {"updated_at", isoTime(u.updatedAt)}};
  if (!u.username.isEmpty()) o["username"] = u.username;
  if (!u.email.isEmpty()) o["email"] = u.email;
  if (!u.firstName.isEmpty()) o["first_name"] = u.firstName;
  if (!u.lastName.isEmpty()) o["last_name"] = u.lastName;
  if (!u.photo.isEmpty()) {
    QByteArray host = request.header("host");
    if (host.isEmpty()) host = "127.0.0.1:" + QByteArray::number(_options.port);
    o["profile_photo_url"] =
        QStringLiteral("http://%1/media/profile-photos/%2").arg(QString::fromLatin1(host), u.photo);
  }
  return o;
}

HttpResponse ServiceApi::sendOtp(const HttpRequest &request) {
  const JsonBody body = readJson(request);
  if (body.refusal) return *body.refusal;
  const QJsonValue mobile = body.object.value("mobile");
  if (!isMobile(mobile))
    return invalid("mobile", QStringLiteral("The mobile number must be 10 digits."));
  const QString number = mobile.toString();
  const qint64 now = nowMs();
  if (const auto previous = _store.code(number);
      previous && now - previous->sentAt < _options.codeResendWaitMs) {
    const qint64 waitS = (_options.codeResendWaitMs - (now - previous->sentAt) + 999) / 1000;
    return HttpResponse::jsonError(
               429,
               QStringLiteral("Please wait %1 seconds before asking for a new code.").arg(waitS))
        .setHeader("retry-after", QByteArray::number(waitS));
  }
  const QString code =
      QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10, QChar(u'0'));
  if (!_store.putCode(number, ServiceStore::digest(code.toLatin1()), now,
                      now + _options.codeLifetimeMs))
    return HttpResponse::jsonError(500, QStringLiteral("Could not store the code"));
  // The one place a code is written out: the stand-in's "text message".
  _print(QStringLiteral("dev code for %1: %2").arg(number, code));
  return HttpResponse::json(200, {{"success", true}, {"message", "OTP sent successfully"}});
}

HttpResponse ServiceApi::loginWithOtp(const HttpRequest &request) {
  const JsonBody body = readJson(request);
  if (body.refusal) return *body.refusal;
  const QJsonValue mobile = body.object.value("mobile");
  const QJsonValue otp = body.object.value("otp");
  if (!isMobile(mobile))
    return invalid("mobile", QStringLiteral("The mobile number must be 10 digits."));
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
  if (!otp.isString() || !sixDigits.match(otp.toString()).hasMatch())
    return invalid("otp", QStringLiteral("The code must be 6 digits."));
  const QJsonValue email = body.object.value("email");
  if (!email.isUndefined() && !email.isNull() && !email.isString())
    return invalid("email", QStringLiteral("The email must be text or null."));

  const QString number = mobile.toString();
  const qint64 now = nowMs();
  const auto stored = _store.code(number);
  if (!stored || stored->digest.isEmpty())
    return HttpResponse::jsonError(
        401, QStringLiteral("No code was sent to this number. Ask for a new code."));
  if (now > stored->expiresAt) {
    _store.dropCode(number);
    return HttpResponse::jsonError(401,
                                   QStringLiteral("The code has expired. Ask for a new code."));
  }
  if (stored->wrongTries >= _options.codeMaxWrongTries) {
    _store.dropCode(number);
    return HttpResponse::jsonError(429,
                                   QStringLiteral("Too many wrong codes. Ask for a new code."));
  }
  if (ServiceStore::digest(otp.toString().toLatin1()) != stored->digest) {
    _store.countWrongTry(number);
    const int left = _options.codeMaxWrongTries - stored->wrongTries - 1;
    if (left <= 0) {
      _store.dropCode(number);
      return HttpResponse::jsonError(429,
                                     QStringLiteral("Too many wrong codes. Ask for a new code."));
    }
    return HttpResponse::jsonError(
        401,
        QStringLiteral("Invalid code. %1 %2 left.").arg(left).arg(left == 1 ? "try" : "tries"));
  }
  _store.dropCode(number);
  std::optional<ServiceStore::User> user = _store.userByMobile(number);
  if (!user) user = _store.createUser(number, now);
  if (!user) return HttpResponse::jsonError(500, QStringLiteral("Could not create the user"));
  return signedIn(*user, request);
}

HttpResponse ServiceApi::signedIn(const ServiceStore::User &user, const HttpRequest &request) {
  const QByteArray token = randomHex(32);
  if (!_store.startSession(user.id, ServiceStore::digest(token), nowMs()))
    return HttpResponse::jsonError(500, QStringLiteral("Could not start the session"));
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "Login successful"},
                                  {"data", QJsonObject{{"token", QString::fromLatin1(token)},
                                                       {"token_type", "Bearer"},
                                                       {"user", userJson(user, request)}}}});
}

HttpResponse ServiceApi::login(const HttpRequest &request) {
  const JsonBody body = readJson(request);
  if (body.refusal) return *body.refusal;
  const QJsonValue name = body.object.value("email_or_username");
  const QJsonValue password = body.object.value("password");
  if (!name.isString() || name.toString().trimmed().isEmpty() || name.toString().size() > 254)
    return invalid("email_or_username", QStringLiteral("Enter your e-mail or username."));
  if (!password.isString() || password.toString().isEmpty() || password.toString().size() > 1024)
    return invalid("password", QStringLiteral("Enter your password."));
  const auto user = _store.userByLogin(name.toString().trimmed());
  // The same answer whether the user is unknown or the password wrong.
  if (!user || !ServiceStore::checkPassword(*user, password.toString()))
    return HttpResponse::jsonError(401, QStringLiteral("Invalid credentials"));
  return signedIn(*user, request);
}

HttpResponse ServiceApi::checkSession(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  return HttpResponse::json(
      200, {{"success", true}, {"invalid_session", false}, {"message", "Session valid"}});
}

HttpResponse ServiceApi::homescreen(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  const auto user = _store.userById(*auth.userId);
  if (!user) return HttpResponse::jsonError(404, QStringLiteral("User not found"));
  qint64 unread = 0;
  for (const auto &n : _store.notifications(user->id)) unread += n.unread ? 1 : 0;
  return HttpResponse::json(
      200, {{"success", true},
            {"message", "Home screen data"},
            {"data", QJsonObject{{"user", userJson(*user, request)},
                                 {"unread_notifications", unread},
                                 {"app_version", request.query.queryItemValue("app_version")},
                                 {"platform", request.query.queryItemValue("platform")}}}});
}

HttpResponse ServiceApi::getProfile(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  const auto user = _store.userById(*auth.userId);
  if (!user) return HttpResponse::jsonError(404, QStringLiteral("User not found"));
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "Profile"},
                                  {"data", QJsonObject{{"user", userJson(*user, request)}}}});
}

HttpResponse ServiceApi::updateProfile(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  if (request.mediaType() != "multipart/form-data")
    return HttpResponse::jsonError(415, QStringLiteral("Send the profile as multipart/form-data"));
  const auto form = MultipartForm::parse(request.header("content-type"), request.body);
  if (!form) return HttpResponse::jsonError(400, QStringLiteral("Malformed multipart body"));
  const auto user = _store.userById(*auth.userId);
  if (!user) return HttpResponse::jsonError(404, QStringLiteral("User not found"));

  // The fields a client sent, by name only (their values are the user's).
  QStringList fields;
  for (const MultipartForm::Part &part : form->parts) fields.append(part.name.left(40));
  _print(QStringLiteral("profile form: ") + fields.join(u' '));

  const MultipartForm::Part *first = form->part("first_name");
  const MultipartForm::Part *last = form->part("last_name");
  const MultipartForm::Part *remove = form->part("remove_photo");
  const MultipartForm::Part *photo = form->part("profile_photo");
  if (!first || first->isFile)
    return invalid("first_name", QStringLiteral("The first name field is required."));
  const QString firstName = QString::fromUtf8(first->data).trimmed();
  const QString lastName = last ? QString::fromUtf8(last->data).trimmed() : QString();
  if (firstName.isEmpty())
    return invalid("first_name", QStringLiteral("The first name field is required."));
  if (firstName.size() > 50)
    return invalid("first_name",
                   QStringLiteral("The first name may not be longer than 50 characters."));
  if (lastName.size() > 50)
    return invalid("last_name",
                   QStringLiteral("The last name may not be longer than 50 characters."));
  if (remove && remove->data != "1" && remove->data != "0")
    return invalid("remove_photo", QStringLiteral("remove_photo must be 1 or 0."));

  QString photoName = user->photo;
  QString written;
  if (photo) {
    if (!photo->isFile)
      return invalid("profile_photo", QStringLiteral("The profile photo must be a file."));
    if (photo->data.size() > maxPhotoBytes)
      return HttpResponse::jsonError(
          413, QStringLiteral("The profile photo may not be larger than 5 MiB."));
    const QString ext = imageExtension(photo->data);
    if (ext.isEmpty())
      return invalid("profile_photo",
                     QStringLiteral("The profile photo must be a JPEG, PNG or WebP image."));
    written = QStringLiteral("%1-%2.%3").arg(user->id).arg(QString::fromLatin1(randomHex(8)), ext);
    QSaveFile file(QDir(_store.photoFolder()).filePath(written));
    if (!file.open(QIODevice::WriteOnly) || file.write(photo->data) != photo->data.size() ||
        !file.commit())
      return HttpResponse::jsonError(500, QStringLiteral("Could not store the photo"));
    photoName = written;
  } else if (remove && remove->data == "1") {
    photoName.clear();
  }
  const QString name = lastName.isEmpty() ? firstName : firstName + u' ' + lastName;
  if (!_store.updateProfile(user->id, firstName, lastName, name, photoName, nowMs())) {
    if (!written.isEmpty()) removePhotoFile(written);
    return HttpResponse::jsonError(500, QStringLiteral("Could not update the profile"));
  }
  if (!user->photo.isEmpty() && user->photo != photoName) removePhotoFile(user->photo);
  const auto updated = _store.userById(user->id);
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "Profile updated"},
                                  {"data", QJsonObject{{"user", userJson(*updated, request)}}}});
}

void ServiceApi::removePhotoFile(const QString &fileName) {
  QFile::remove(QDir(_store.photoFolder()).filePath(fileName));
}

HttpResponse ServiceApi::photo(const HttpRequest &request) {
  static const QRegularExpression name(
      QStringLiteral("^/media/profile-photos/([0-9]+-[0-9a-f]{16}\\.(jpg|png|webp))$"));
  const auto match = name.match(request.path);
  if (!match.hasMatch() || (request.method != "GET" && request.method != "HEAD"))
    return HttpResponse::text(404, "Not found\n");
  QFile file(QDir(_store.photoFolder()).filePath(match.captured(1)));
  if (!file.open(QIODevice::ReadOnly)) return HttpResponse::text(404, "Not found\n");
  const QString ext = match.captured(2);
  const QByteArray type = ext == QLatin1String("jpg")   ? "image/jpeg"
                          : ext == QLatin1String("png") ? "image/png"
                                                        : "image/webp";
  return HttpResponse::bytes(200, file.readAll(), type)
      .setHeader("cache-control", "private, max-age=3600");
}

HttpResponse ServiceApi::deleteAccount(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  const JsonBody body = readJson(request);
  if (body.refusal) return *body.refusal;
  const QJsonValue confirmation = body.object.value("confirmation");
  if (!confirmation.isString() || confirmation.toString() != QLatin1String("DELETE"))
    return invalid("confirmation", QStringLiteral("Type DELETE to confirm."));
  const auto user = _store.userById(*auth.userId);
  if (!user || !_store.deleteUser(user->id))
    return HttpResponse::jsonError(500, QStringLiteral("Could not delete the account"));
  if (!user->photo.isEmpty()) removePhotoFile(user->photo);
  return HttpResponse::json(200, {{"success", true}, {"message", "Account deleted successfully"}});
}

HttpResponse ServiceApi::logout(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  _store.endSession(ServiceStore::digest(request.bearerToken()));
  return HttpResponse::json(200, {{"success", true}, {"message", "Logout successful"}});
}

HttpResponse ServiceApi::googleLoginUrl(const HttpRequest &request) {
  // The token is optional here; one that is sent must be valid.
  if (!request.bearerToken().isEmpty()) {
    const Auth auth = authenticate(request);
    if (auth.refusal) return *auth.refusal;
  }
  QUrl url(_options.accountsOrigin() + QStringLiteral("/ServiceLogin"));
  QUrlQuery q;
  // Signing in passes the consent page on its way to the account page, as a real connection of
  // an app does.
  QUrl consent(_options.accountsOrigin() + QStringLiteral("/signin/oauth/consent"));
  QUrlQuery consentQuery;
  consentQuery.addQueryItem(QStringLiteral("continue"),
                            QString::fromLatin1(QUrl::toPercentEncoding(
                                _options.myAccountOrigin() + QStringLiteral("/?pli=1"))));
  consent.setQuery(consentQuery);
  q.addQueryItem(QStringLiteral("continue"),
                 QString::fromLatin1(QUrl::toPercentEncoding(consent.toString(QUrl::FullyEncoded))));
  url.setQuery(q);
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "Google login URL"},
                                  {"url", url.toString(QUrl::FullyEncoded)},
                                  {"source", "devstack"}});
}

HttpResponse ServiceApi::webviewUrl(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "WebView URL"},
                                  {"url", _options.studioPage()},
                                  {"source", "devstack"}});
}

HttpResponse ServiceApi::styleRules(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  static const char *hide[] = {"ms-console-subheader",
                               ".ms-console-subheader",
                               ".safety-info-container",
                               ".return-to-build",
                               "mat-dialog-actions a",
                               ".description.ng-star-inserted",
                               ".footer",
                               ".boqOnegoogleliteOgbOneGoogleBar",
                               "button.mat-mdc-button.mat-unthemed",
                               "p.tos-dialog-content",
                               "ms-logo-icon",
                               "h1.tos-headline",
                               ".banner-container",
                               ".side-nav-menu-button",
                               // One entry may be a selector list; this one also hides the stand-in
                               // account page's promotion, which only the service's rules name.
                               ".account-promo, top-bar-actions"};
  static const char *rules[][2] = {
      {"label.mdc-label", "font-size: 0 !important;"},
      {"label.mdc-label::after",
       "content: \"select this checkbox and continue\"; font-size: 14px;"},
      {"web-preview", "border-radius: 0 !important;"},
      {".container.ng-star-inserted", "padding: 0 !important;"},
      {"chat-app", "padding: 0px !important;"},
      {"#app-root", "padding: 0px !important;"}};
  QJsonArray hideList;
  for (const char *s : hide) hideList.append(QString::fromLatin1(s));
  QJsonArray ruleList;
  for (const auto &r : rules)
    ruleList.append(QJsonObject{{"selector", QString::fromLatin1(r[0])},
                                {"styles", QString::fromLatin1(r[1])}});
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "WebView style rules"},
                                  {"hide_selectors", hideList},
                                  {"style_rules", ruleList}});
}

HttpResponse ServiceApi::notifications(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  const qint64 now = nowMs();
  QJsonArray items;
  qint64 unread = 0;
  for (const auto &n : _store.notifications(*auth.userId)) {
    unread += n.unread ? 1 : 0;
    items.append(QJsonObject{{"id", n.id},
                             {"title", n.title},
                             {"body", n.body},
                             {"time_ago", timeAgo(n.createdAt, now)},
                             {"icon", n.icon},
                             {"unread", n.unread},
                             {"created_at", isoTime(n.createdAt)}});
  }
  return HttpResponse::json(200, {{"success", true},
                                  {"message", "Notifications"},
                                  {"items", items},
                                  {"unread_count", unread}});
}

HttpResponse ServiceApi::markRead(const HttpRequest &request, qint64 id) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  if (!_store.markRead(*auth.userId, id))
    return HttpResponse::jsonError(404, QStringLiteral("Notification not found"));
  return HttpResponse::json(200, {{"success", true}, {"message", "Notification marked as read"}});
}

HttpResponse ServiceApi::markAllRead(const HttpRequest &request) {
  const Auth auth = authenticate(request);
  if (auth.refusal) return *auth.refusal;
  _store.markAllRead(*auth.userId);
  return HttpResponse::json(200,
                            {{"success", true}, {"message", "All notifications marked as read"}});
}
