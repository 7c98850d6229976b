#include "services/api_service.h"

#include "models/home_screen_response.h"
#include "models/json_read.h"
#include "platform/app_info.h"
#include "platform/console.h"
#include "platform/json_literal.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "platform/with_timeout.h"
#include "services/api_answers.h"

#include <deployment.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

using namespace std::chrono_literals;

namespace {

const QString kAuthToken = QStringLiteral("auth_token");
const QString kUserData = QStringLiteral("user_data");
const QString kRememberMe = QStringLiteral("remember_me");
const QString kSavedUsername = QStringLiteral("saved_username");
const QString kSavedPassword = QStringLiteral("saved_password");

// Transport failures (no answer at all) end an operation in its error branch.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Client {
  QString baseUrl = QString(deployment::apiBaseUrl);
  std::chrono::milliseconds defaultTimeout = 30s;
  std::optional<QString> tokenCopy;
  // Counts sign-ins and sign-outs, so that a store read which a sign-in or sign-out overtook is
  // not taken as the current token.
  quint64 tokenGeneration = 0;
  bool storeFailureReported = false;
  QPointer<QNetworkAccessManager> network;
};

Client &client() {
  static Client c;
  return c;
}

QNetworkAccessManager &network() {
  Client &c = client();
  if (!c.network) c.network = new QNetworkAccessManager(QCoreApplication::instance());
  return *c.network;
}

// --- stored values ----------------------------------------------------------------------------

void reportStoreFailure(const QString &why) {
  Client &c = client();
  if (c.storeFailureReported) return;
  c.storeFailureReported = true;
  console::line(QStringLiteral("ApiService - secure storage unavailable, keeping the session in "
                               "memory only: ") +
                why);
}

// Reads a secret. A value still found in the plain preferences (where older versions kept it) is
// moved into the secret store; it leaves the preferences only once the secret store holds it.
QCoro::Task<std::optional<QString>> readSecret(QString key) {
  Preferences &prefs = Platform::preferences();
  if (const auto legacy = prefs.value(key); legacy && legacy->typeId() == QMetaType::QString) {
    const QString value = legacy->toString();
    const bool moved = co_await Platform::secretStore().write(key, value);
    if (moved)
      prefs.remove(key);
    else
      reportStoreFailure(QStringLiteral("could not move a stored value into it"));
    co_return value;
  }
  const SecretStore::ReadResult read = co_await Platform::secretStore().read(key);
  if (!read.ok) {
    reportStoreFailure(read.error);
    co_return std::nullopt;
  }
  co_return read.value;
}

// --- requests ---------------------------------------------------------------------------------

enum class HeaderSet { json, jsonWithToken, acceptWithToken };

struct HttpAnswer {
  int status = 0;
  QByteArray body;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

Headers headersFor(HeaderSet set, const std::optional<QString> &token) {
  Headers h;
  if (set != HeaderSet::acceptWithToken)
    h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  h.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
  if (set != HeaderSet::json && token)
    h.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
  return h;
}

struct Request {
  Request(QByteArray verb, QString path, Headers headers, QByteArray body = {},
          QHttpMultiPart *multipart = nullptr,
          std::optional<std::chrono::milliseconds> timeout = std::nullopt)
      : verb(std::move(verb)),
        path(std::move(path)),
        headers(std::move(headers)),
        body(std::move(body)),
        multipart(multipart),
        timeout(timeout) {}

  QByteArray verb;
  QString path;  // appended to the base URL as text, query included
  Headers headers;
  QByteArray body;
  QHttpMultiPart *multipart = nullptr;  // owned by the reply once sent
  std::optional<std::chrono::milliseconds> timeout;
};

QCoro::Task<> finished(QPointer<QNetworkReply> reply) {
  if (reply && !reply->isFinished()) co_await reply.get();
}

// Sends one request and waits for the whole answer. Answers with the status and body of any HTTP
// answer (error statuses included); raises TransportError when no answer came.
QCoro::Task<HttpAnswer> exchange(Request r) {
  const Client &c = client();
  QNetworkRequest request(QUrl(c.baseUrl + r.path));
  for (const auto &[name, value] : r.headers) request.setRawHeader(name, value);
  request.setTransferTimeout(static_cast<int>(c.defaultTimeout.count()));

  QNetworkReply *reply = r.multipart ? network().sendCustomRequest(request, r.verb, r.multipart)
                                     : network().sendCustomRequest(request, r.verb, r.body);
  if (r.multipart) r.multipart->setParent(reply);

  if (r.timeout) {
    if (!co_await withTimeout(finished(reply), *r.timeout)) {
      reply->abort();
      reply->deleteLater();
      throw TransportError(
          QStringLiteral("no answer within %1 ms").arg(r.timeout->count()).toStdString());
    }
  } else {
    co_await reply;
  }
  reply->deleteLater();

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw TransportError(reply->errorString().toStdString());
  co_return HttpAnswer{status.toInt(), reply->readAll()};
}

using apianswer::messageOr;
using apianswer::succeeded;

// Sends a request and reads its answer. A call that succeeded gives its body; any other answer
// gives the failure result with the service's message or `fallback`. No answer, or a body that is
// not a JSON object, raises.
struct Outcome {
  std::optional<QJsonObject> body;
  ApiResult failure;
};

QCoro::Task<Outcome> call(Request request, QString fallback) {
  const HttpAnswer answer = co_await exchange(std::move(request));
  const QJsonObject json = apianswer::object(answer.body);
  Outcome outcome;
  if (succeeded(answer.status, json))
    outcome.body = json;
  else
    outcome.failure.message = messageOr(json, fallback);
  co_return outcome;
}

// An exception's text for a log line: network errors quote the request's address.
QString errorText(const std::exception &e) {
  return console::withoutUrlSecrets(QString::fromStdString(e.what()));
}

// How much of an answer's body a log line shows.
constexpr qsizetype kLoggedBodyBytes = 2000;

ApiResult networkError(const std::exception &e) {
  ApiResult r;
  r.success = false;
  r.message = QStringLiteral("Network error: ") + QString::fromStdString(e.what());
  return r;
}

ApiResult failure(const QString &message) {
  ApiResult r;
  r.message = message;
  return r;
}

// A JSON object written with its keys in the given order (the service reads them in that order).
QByteArray orderedJson(const QList<QPair<QString, QJsonValue>> &fields) {
  QByteArray out = "{";
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += jsonLiteral(fields[i].first) + ':' + jsonLiteral(fields[i].second);
  }
  out += '}';
  return out;
}

// The query naming this client: its protocol version and platform.
QString versionQuery() {
  return QStringLiteral("?app_version=%1&platform=%2")
      .arg(QLatin1String(ApiService::appVersion), QLatin1String(ApiService::platform));
}

// --- the shape of an operation ----------------------------------------------------------------

enum class TokenUse {
  none,      // the operation never sends the token
  optional,  // sent when one is stored
  required,  // without one the operation answers at once, without a request
};

template <typename T>
using Call = std::function<QCoro::Task<T>(std::optional<QString> token)>;
template <typename T>
using ErrorAnswer = std::function<T(const std::exception &)>;

// Every network operation: the token first (where the operation uses it), then the call, whose
// errors of any kind (no answer, a body of the wrong shape) become the operation's error answer.
// Nothing escapes to the caller. `call` is kept here until it ends, so its captures live as long.
template <typename T>
QCoro::Task<T> operation(TokenUse use, T noToken, Call<T> call, ErrorAnswer<T> onError) {
  std::optional<QString> token;
  if (use != TokenUse::none) {
    token = co_await ApiService::getToken();
    if (!token && use == TokenUse::required) co_return noToken;
  }
  try {
    co_return co_await call(std::move(token));
  } catch (const std::exception &e) {
    co_return onError(e);
  }
}

ApiResult noTokenResult(const QString &message) { return failure(message); }

// The error answer of the operations that answer nothing: a console line, then none.
template <typename T>
ErrorAnswer<std::optional<T>> logAndAnswerNone(QString label) {
  return [label](const std::exception &e) -> std::optional<T> {
    console::line(QStringLiteral("Error fetching %1: %2").arg(label, errorText(e)));
    return std::nullopt;
  };
}

// Login answers store the token first, so it stays stored even if the user record is unreadable.
// A token that is JSON null is no token: the user is answered, nothing is stored.
// The body's fields are followed by the client's version and platform.
Call<ApiResult> loginCall(QString path, QList<QPair<QString, QJsonValue>> fields,
                          QString fallback) {
  return [path, fields, fallback](std::optional<QString>) -> QCoro::Task<ApiResult> {
    QList<QPair<QString, QJsonValue>> body = fields;
    body.append({QStringLiteral("app_version"), QLatin1String(ApiService::appVersion)});
    body.append({QStringLiteral("platform"), QLatin1String(ApiService::platform)});
    Request request("POST", path, headersFor(HeaderSet::json, std::nullopt), orderedJson(body));
    const HttpAnswer answer = co_await exchange(std::move(request));
    const QJsonObject json = apianswer::object(answer.body);
    if (!succeeded(answer.status, json)) co_return failure(messageOr(json, fallback));
    if (const std::optional<QString> token = apianswer::loginToken(json)) {
      QCoro::Task<> stored = ApiService::setToken(*token);
      co_await stored;
    }
    ApiResult r;
    r.success = true;
    r.user = apianswer::loginUser(json);
    co_return r;
  };
}

// A call answering the failure result for anything but success, and `onSuccess(body)` for success.
Call<ApiResult> resultCall(std::function<Request(const std::optional<QString> &)> request,
                           QString fallback,
                           std::function<ApiResult(const QJsonObject &)> onSuccess) {
  return [request, fallback, onSuccess](std::optional<QString> token) -> QCoro::Task<ApiResult> {
    const Outcome o = co_await call(request(token), fallback);
    if (!o.body) co_return o.failure;
    co_return onSuccess(*o.body);
  };
}

// GET of a settings value answering {url, source}.
QCoro::Task<std::optional<UrlSetting>> urlSetting(QString path, TokenUse use, QString label,
                                                  bool logBody) {
  return operation<std::optional<UrlSetting>>(
      use, std::nullopt,
      [path, label,
       logBody](std::optional<QString> token) -> QCoro::Task<std::optional<UrlSetting>> {
        Request request("GET", path + versionQuery(), headersFor(HeaderSet::jsonWithToken, token));
        const HttpAnswer answer = co_await exchange(std::move(request));
        const QJsonObject json = apianswer::object(answer.body);
        if (logBody) {
          // The answer names a sign-in address, whose query may carry a secret.
          console::line(QStringLiteral("GoogleLoginUrl - status: %1, body: %2")
                            .arg(answer.status)
                            .arg(console::withoutUrlSecrets(
                                QString::fromUtf8(answer.body.left(kLoggedBodyBytes)))));
        }
        if (!succeeded(answer.status, json)) co_return std::nullopt;
        const UrlSetting setting = apianswer::urlSetting(json);
        const auto source = jsonread::textForm(json.value(QStringLiteral("source")));
        console::line(QStringLiteral("%1: %2 (source: %3)")
                          .arg(label,
                               setting.url ? console::withoutUrlSecrets(*setting.url)
                                           : QStringLiteral("null"),
                               source.value_or(QStringLiteral("null"))));
        co_return setting;
      },
      logAndAnswerNone<UrlSetting>(label));
}

QCoro::Task<bool> markRead(QString path, QString errorLabel) {
  return operation<bool>(
      TokenUse::required, false,
      [path](std::optional<QString> token) -> QCoro::Task<bool> {
        Request request("POST", path, headersFor(HeaderSet::jsonWithToken, token), {}, nullptr, 8s);
        const HttpAnswer answer = co_await exchange(std::move(request));
        co_return answer.status == 200;
      },
      [errorLabel](const std::exception &e) {
        console::line(errorLabel + errorText(e));
        return false;
      });
}

QString imageContentType(const QString &path) {
  const QString extension = path.mid(path.lastIndexOf(u'.') + 1).toLower();
  if (extension == QLatin1String("png")) return QStringLiteral("image/png");
  if (extension == QLatin1String("webp")) return QStringLiteral("image/webp");
  return QStringLiteral("image/jpeg");
}

void addField(QHttpMultiPart *multipart, const QString &name, const QString &value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QStringLiteral("form-data; name=\"%1\"").arg(name));
  part.setBody(value.toUtf8());
  multipart->append(part);
}

}  // namespace

// --- configuration ----------------------------------------------------------------------------

QString ApiService::baseUrl() { return client().baseUrl; }
void ApiService::setBaseUrl(const QString &url) { client().baseUrl = url; }
void ApiService::setDefaultTimeout(std::chrono::milliseconds t) { client().defaultTimeout = t; }
void ApiService::forgetTokenCopy() { client().tokenCopy.reset(); }

// --- local storage ----------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ApiService::getToken() {
  // The copy is returned as a new value: with GCC 12, `co_return member;` can move from the
  // member, which would leave an empty token behind for every later request.
  if (client().tokenCopy) co_return std::optional<QString>(client().tokenCopy);
  const quint64 generation = client().tokenGeneration;
  const auto stored = co_await readSecret(kAuthToken);
  // A sign-in or sign-out while the store was read decides: its token, or none, wins over the
  // value read before it.
  if (client().tokenGeneration == generation && !client().tokenCopy) client().tokenCopy = stored;
  co_return std::optional<QString>(client().tokenCopy);
}

QCoro::Task<> ApiService::setToken(QString token) {
  client().tokenCopy = token;
  ++client().tokenGeneration;
  const bool stored = co_await Platform::secretStore().write(kAuthToken, token);
  if (!stored) reportStoreFailure(QStringLiteral("could not store the session"));
}

QCoro::Task<> ApiService::clearAllData() {
  client().tokenCopy.reset();
  ++client().tokenGeneration;
  Platform::preferences().remove(kAuthToken);  // a copy left by an older version
  co_await Platform::secretStore().remove(kAuthToken);
  // Reads that began while the token was being removed may still have found it.
  ++client().tokenGeneration;
  Platform::preferences().remove(kUserData);
}

std::optional<QJsonObject> ApiService::getUserData() {
  const auto stored = Platform::preferences().value(kUserData);
  if (!stored) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toString().toUtf8());
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

void ApiService::setUserData(const QVariantMap &record) {
  Platform::preferences().setValue(
      kUserData,
      QString::fromUtf8(
          QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact)));
}

QCoro::Task<SavedCredentials> ApiService::getSavedCredentials() {
  SavedCredentials saved;
  const auto remember = Platform::preferences().value(kRememberMe);
  if (!remember || remember->typeId() != QMetaType::Bool || !remember->toBool()) co_return saved;
  saved.rememberMe = true;
  const auto username = Platform::preferences().value(kSavedUsername);
  if (username && username->typeId() == QMetaType::QString) saved.username = username->toString();
  saved.password = (co_await readSecret(kSavedPassword)).value_or(QString());
  co_return saved;
}

// --- network ----------------------------------------------------------------------------------

QCoro::Task<ApiResult> ApiService::sendOtp(QString mobile) {
  return operation<ApiResult>(
      TokenUse::none, {},
      [mobile](std::optional<QString>) -> QCoro::Task<ApiResult> {
        Request request("POST", QStringLiteral("/auth/send-otp"),
                        headersFor(HeaderSet::json, std::nullopt),
                        orderedJson({{"mobile", mobile}}));
        const HttpAnswer answer = co_await exchange(std::move(request));
        const QJsonObject json = apianswer::object(answer.body);
        ApiResult r;
        r.success = succeeded(answer.status, json);
        r.message = messageOr(json, r.success ? QStringLiteral("OTP sent successfully")
                                              : QStringLiteral("Failed to send OTP"));
        co_return r;
      },
      networkError);
}

QCoro::Task<ApiResult> ApiService::loginWithOtp(QString mobile, QString otp) {
  return operation<ApiResult>(
      TokenUse::none, {},
      loginCall(QStringLiteral("/auth/login-with-otp"),
                {{"mobile", mobile}, {"otp", otp}, {"email", QJsonValue::Null}},
                QStringLiteral("Verification failed")),
      networkError);
}

QCoro::Task<ApiResult> ApiService::login(QString emailOrUsername, QString password) {
  return operation<ApiResult>(
      TokenUse::none, {},
      loginCall(QStringLiteral("/auth/login"),
                {{"email_or_username", emailOrUsername}, {"password", password}},
                QStringLiteral("Login failed")),
      networkError);
}

QCoro::Task<ApiResult> ApiService::checkSession() {
  ApiResult noToken;
  noToken.invalidSession = true;
  noToken.message = QStringLiteral("No auth token found");
  return operation<ApiResult>(
      TokenUse::required, noToken,
      [](std::optional<QString> token) -> QCoro::Task<ApiResult> {
        Request request("GET", QStringLiteral("/auth/check-session"),
                        headersFor(HeaderSet::jsonWithToken, token));
        const HttpAnswer answer = co_await exchange(std::move(request));
        const QJsonObject json = apianswer::object(answer.body);
        co_return apianswer::session(answer.status, json);
      },
      networkError);
}

QCoro::Task<ApiResult> ApiService::getHomeScreenData() {
  return operation<ApiResult>(
      TokenUse::required, noTokenResult(QStringLiteral("No auth token found")),
      resultCall(
          [](const std::optional<QString> &token) {
            return Request("GET", QStringLiteral("/homescreen") + versionQuery(),
                           headersFor(HeaderSet::jsonWithToken, token));
          },
          QStringLiteral("Failed to fetch homescreen data"),
          [](const QJsonObject &body) {
            ApiResult r;
            r.success = true;
            r.user = HomeScreenResponse::fromJson(body).user();
            return r;
          }),
      networkError);
}

QCoro::Task<ApiResult> ApiService::getProfile() {
  return operation<ApiResult>(TokenUse::required,
                              noTokenResult(QStringLiteral("No auth token found")),
                              resultCall(
                                  [](const std::optional<QString> &token) {
                                    return Request("GET", QStringLiteral("/auth/profile"),
                                                   headersFor(HeaderSet::acceptWithToken, token));
                                  },
                                  QStringLiteral("Failed to load profile"),
                                  [](const QJsonObject &body) {
                                    ApiResult r;
                                    r.success = true;
                                    r.data = body.value(QStringLiteral("data"));
                                    return r;
                                  }),
                              networkError);
}

QCoro::Task<ApiResult> ApiService::updateProfile(ProfileUpdate update) {
  return operation<ApiResult>(
      TokenUse::required, noTokenResult(QStringLiteral("No auth token found")),
      resultCall(
          [update](const std::optional<QString> &token) {
            auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
            addField(multipart.get(), QStringLiteral("first_name"), update.firstName);
            addField(multipart.get(), QStringLiteral("last_name"),
                     update.lastName.value_or(QString()));
            if (update.removePhoto)
              addField(multipart.get(), QStringLiteral("remove_photo"), QStringLiteral("1"));
            if (update.photoFile) {
              QFile file(*update.photoFile);
              if (!file.open(QIODevice::ReadOnly))
                throw TransportError(
                    ("cannot read the photo: " + file.errorString()).toStdString());
              QHttpPart photo;
              const QString fileName = update.photoFile->split(u'/').last().split(u'\\').last();
              photo.setHeader(QNetworkRequest::ContentDispositionHeader,
                              QStringLiteral("form-data; name=\"profile_photo\"; filename=\"%1\"")
                                  .arg(QString(fileName).replace(u'"', QLatin1String("%22"))));
              photo.setHeader(QNetworkRequest::ContentTypeHeader,
                              imageContentType(*update.photoFile));
              photo.setBody(file.readAll());
              multipart->append(photo);
            }
            return Request("POST", QStringLiteral("/auth/profile"),
                           headersFor(HeaderSet::acceptWithToken, token), {}, multipart.release());
          },
          QStringLiteral("Failed to update profile"),
          [](const QJsonObject &body) {
            ApiResult r;
            r.success = true;
            r.message = messageOr(body, QStringLiteral("Profile updated"));
            r.data = body.value(QStringLiteral("data"));
            return r;
          }),
      networkError);
}

QCoro::Task<ApiResult> ApiService::deleteAccount(QString confirmation) {
  return operation<ApiResult>(
      TokenUse::required, noTokenResult(QStringLiteral("No auth token found. Please login again.")),
      [confirmation](std::optional<QString> token) -> QCoro::Task<ApiResult> {
        Request request("DELETE", QStringLiteral("/auth/delete-account"),
                        headersFor(HeaderSet::jsonWithToken, token),
                        orderedJson({{"confirmation", confirmation}}));
        const Outcome o =
            co_await call(std::move(request), QStringLiteral("Failed to delete account"));
        if (!o.body) co_return o.failure;
        const QString message = messageOr(*o.body, QStringLiteral("Account deleted successfully"));
        co_await clearAllData();
        ApiResult r;
        r.success = true;
        r.message = message;
        co_return r;
      },
      networkError);
}

// Logout has a shape of its own: local data goes in every case, and every outcome is a success.
QCoro::Task<ApiResult> ApiService::logout() {
  ApiResult r;
  r.success = true;
  r.message = QStringLiteral("Logged out locally");
  const auto token = co_await getToken();
  if (!token) {
    co_await clearAllData();
    co_return r;
  }
  std::optional<HttpAnswer> answer;
  try {
    Request request("POST", QStringLiteral("/auth/logout"),
                    headersFor(HeaderSet::jsonWithToken, token), {});
    answer = co_await exchange(std::move(request));
  } catch (const std::exception &) {
  }
  // Local data goes whatever the service said, before the answer is looked at.
  co_await clearAllData();
  if (!answer || answer->status != 200) co_return r;
  try {
    r.message = messageOr(apianswer::object(answer->body), QStringLiteral("Logout successful"));
  } catch (const std::exception &) {
    r.message = QStringLiteral("Logged out locally");
  }
  co_return r;
}

QCoro::Task<std::optional<UrlSetting>> ApiService::getGoogleLoginUrl() {
  // The one settings read that works signed out: without a token the request goes out without
  // "Authorization".
  return urlSetting(QStringLiteral("/settings/google-login-url"), TokenUse::optional,
                    QStringLiteral("Google Login URL"), true);
}

QCoro::Task<std::optional<UrlSetting>> ApiService::getWebViewUrl() {
  return urlSetting(QStringLiteral("/settings/webview-url"), TokenUse::required,
                    QStringLiteral("WebView URL"), false);
}

QCoro::Task<std::optional<WebviewStyleRules>> ApiService::getWebviewStyleRules() {
  return operation<std::optional<WebviewStyleRules>>(
      TokenUse::required, std::nullopt,
      [](std::optional<QString> token) -> QCoro::Task<std::optional<WebviewStyleRules>> {
        Request request("GET", QStringLiteral("/settings/webview-style-rules"),
                        headersFor(HeaderSet::jsonWithToken, token), {}, nullptr, 10s);
        const HttpAnswer answer = co_await exchange(std::move(request));
        const QJsonObject json = apianswer::object(answer.body);
        if (!succeeded(answer.status, json)) co_return std::nullopt;
        co_return apianswer::styleRules(json);
      },
      logAndAnswerNone<WebviewStyleRules>(QStringLiteral("WebView style rules")));
}

QCoro::Task<ApiResult> ApiService::getNotifications() {
  return operation<ApiResult>(
      TokenUse::required, {},
      [](std::optional<QString> token) -> QCoro::Task<ApiResult> {
        Request request("GET", QStringLiteral("/notifications"),
                        headersFor(HeaderSet::jsonWithToken, token), {}, nullptr, 10s);
        const HttpAnswer answer = co_await exchange(std::move(request));
        const QJsonObject json = apianswer::object(answer.body);
        if (!succeeded(answer.status, json)) co_return ApiResult{};
        ApiResult r;
        r.success = true;
        r.items = apianswer::notificationItems(json);
        co_return r;
      },
      [](const std::exception &e) {
        console::line(QStringLiteral("Error fetching notifications: ") + errorText(e));
        return ApiResult{};
      });
}

QCoro::Task<bool> ApiService::markNotificationRead(qint64 id) {
  return markRead(QStringLiteral("/notifications/%1/read").arg(id),
                  QStringLiteral("Error marking notification read: "));
}

QCoro::Task<bool> ApiService::markAllNotificationsRead() {
  return markRead(QStringLiteral("/notifications/read-all"),
                  QStringLiteral("Error marking all notifications read: "));
}
