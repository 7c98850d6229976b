#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"
#include "service_store.h"

// The service's REST API under /api: sign-in with one-time codes or a password, one session per
// user, profile with photo upload, notifications, settings, logout and account deletion.
// Every answer is JSON with `success` and `message`; refusals carry the matching status.
class ServiceApi {
 public:
  using Printer = std::function<void(const QString &line)>;

  ServiceApi(ServiceStore &store, const DevstackOptions &options, Printer print);

  // Answers a request whose path starts with /api.
  HttpResponse handle(const HttpRequest &request);
  // Serves an uploaded profile photo (/media/profile-photos/<file>).
  HttpResponse photo(const HttpRequest &request);
  // The user of a valid service token (used by the relay), or nothing.
  std::optional<qint64> userForToken(const QByteArray &token);

  // Largest JSON body any endpoint accepts.
  static constexpr qsizetype maxJsonBody = 64 * 1024;
  static constexpr qsizetype maxPhotoBytes = 5 * 1024 * 1024;

 private:
  struct Auth {
    std::optional<qint64> userId;
    std::optional<HttpResponse> refusal;
  };
  Auth authenticate(const HttpRequest &request);

  HttpResponse sendOtp(const HttpRequest &request);
  HttpResponse loginWithOtp(const HttpRequest &request);
  HttpResponse login(const HttpRequest &request);
  HttpResponse checkSession(const HttpRequest &request);
  HttpResponse homescreen(const HttpRequest &request);
  HttpResponse getProfile(const HttpRequest &request);
  HttpResponse updateProfile(const HttpRequest &request);
  HttpResponse deleteAccount(const HttpRequest &request);
  HttpResponse logout(const HttpRequest &request);
  HttpResponse googleLoginUrl(const HttpRequest &request);
  HttpResponse webviewUrl(const HttpRequest &request);
  HttpResponse styleRules(const HttpRequest &request);
  HttpResponse notifications(const HttpRequest &request);
  HttpResponse markRead(const HttpRequest &request, qint64 id);
  HttpResponse markAllRead(const HttpRequest &request);

  HttpResponse signedIn(const ServiceStore::User &user, const HttpRequest &request);
  QJsonObject userJson(const ServiceStore::User &user, const HttpRequest &request) const;
  void removePhotoFile(const QString &fileName);

  ServiceStore &_store;
  const DevstackOptions &_options;
  Printer _print;
};
