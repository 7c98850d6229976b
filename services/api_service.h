#pragma once

#include "services/api_answers.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

struct SavedCredentials {
  bool rememberMe = false;
  QString username;
  QString password;
};

struct ProfileUpdate {
  QString firstName;
  std::optional<QString> lastName;
  std::optional<QString> photoFile;  // a local image file
  bool removePhoto = false;
};

// The only client of the service's REST API. It also keeps the bearer token (in the secret store),
// the cached user record and the read-only remember-me credentials. No operation throws: every
// outcome becomes a result value. Operations take their arguments by value, so a caller may pass
// temporaries and await the answer later.
class ApiService {
 public:
  // The client's version and platform on the wire. The service keys its answers on this version,
  // so it is this client's protocol version and does not follow the application's own.
  static constexpr auto appVersion = "1.0.10";
  static constexpr auto platform = "android";

  // --- local storage -------------------------------------------------------------------------
  static QCoro::Task<std::optional<QString>> getToken();
  static QCoro::Task<> setToken(QString token);
  static QCoro::Task<> clearAllData();
  static std::optional<QJsonObject> getUserData();
  static void setUserData(const QVariantMap &record);
  static QCoro::Task<SavedCredentials> getSavedCredentials();

  // --- network -------------------------------------------------------------------------------
  static QCoro::Task<ApiResult> sendOtp(QString mobile);
  static QCoro::Task<ApiResult> loginWithOtp(QString mobile, QString otp);
  static QCoro::Task<ApiResult> login(QString emailOrUsername, QString password);
  static QCoro::Task<ApiResult> checkSession();
  static QCoro::Task<ApiResult> getHomeScreenData();
  static QCoro::Task<ApiResult> getProfile();
  static QCoro::Task<ApiResult> updateProfile(ProfileUpdate update);
  static QCoro::Task<ApiResult> deleteAccount(QString confirmation);
  static QCoro::Task<ApiResult> logout();
  static QCoro::Task<std::optional<UrlSetting>> getGoogleLoginUrl();
  static QCoro::Task<std::optional<UrlSetting>> getWebViewUrl();
  static QCoro::Task<std::optional<WebviewStyleRules>> getWebviewStyleRules();
  static QCoro::Task<ApiResult> getNotifications();
  static QCoro::Task<bool> markNotificationRead(qint64 id);
  static QCoro::Task<bool> markAllNotificationsRead();

  // --- configuration -------------------------------------------------------------------------
  // The API base (path ends in "/api"); the build's deployment value unless changed.
  static QString baseUrl();
  static void setBaseUrl(const QString &url);
  // Bound on waiting for an answer where an operation sets none of its own.
  static void setDefaultTimeout(std::chrono::milliseconds timeout);
  // Forgets the in-memory token copy (tests that simulate a new process).
  static void forgetTokenCopy();
};
