/*
 * Sets up the app's real storage and service client for account screen tests, empties it between
 * tests, and builds the JSON bodies that the scripted server answers with. registerFacilities must
 * run first, since the other helpers read Platform::preferences() and Platform::secretStore(). The
 * stored-state helpers await each storage task and check it with QVERIFY, so a failed step ends
 * the calling test. openStack and openHome give the caller a shown ScreenStack run by a
 * heap-allocated AppFlow, which flowOf later finds among the stack's children.
 */
#include "account_test_support.h"

#include "app/app_flow.h"
#include "models/profile_state.h"
#include "platform/web/browser_profile.h"
#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/qt_app_info.h"
#include "platform/qt_preferences.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "ui/screen.h"
#include "ui/screen_stack.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

namespace accounttest {

void registerFacilities(const QString &apiBase) {
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  Platform::registerSecretStore(std::make_unique<KeychainSecretStore>());
  Platform::registerAppInfo(std::make_unique<QtAppInfo>());
  ApiService::setBaseUrl(apiBase);
}

void resetStoredState() {
  // The awaited clear runs before the token copy is dropped, and QVERIFY returns from this
  // function early if the task fails.
  QVERIFY(testsupport::awaitTask(ApiService::clearAllData()));
  ApiService::forgetTokenCopy();
  Preferences &prefs = Platform::preferences();
  for (const char *key : {"remember_me", "saved_username", "user_data"})
    prefs.remove(QString::fromLatin1(key));
  // The password lives in the secret store rather than in preferences, so its removal is an
  // asynchronous task that is awaited and checked like the clear above.
  QVERIFY(testsupport::awaitTask(Platform::secretStore().remove(QStringLiteral("saved_password"))));
  ProfileState::clear();
}

void storeToken(const QString &token) {
  QVERIFY(testsupport::awaitTask(ApiService::setToken(token)));
  // forgetTokenCopy follows the awaited write here just as it does in resetStoredState.
  ApiService::forgetTokenCopy();
}

// True when the secret store holds any value for "auth_token", whatever that value is.
bool tokenStored() {
  return testsupport::awaitTask(Platform::secretStore().read(QStringLiteral("auth_token")))
      .value()
      .value.has_value();
}

void scriptHomeScreen(testsupport::RecordingHttpServer &server) {
  using testsupport::ScriptedReply;
  // The profile answers 200 with {"success":false}, while the two settings paths answer 500.
  server.on("GET", "/api/auth/profile", ScriptedReply::json(200, plainAnswer(false)));
  server.on("GET", "/api/auth/check-session", ScriptedReply::json(200, plainAnswer(true)));
  server.on("GET", "/api/settings/webview-url", ScriptedReply::json(500, plainAnswer(false)));
  server.on("GET", "/api/settings/google-login-url", ScriptedReply::json(500, plainAnswer(false)));
}

void wakeCookieStore() {
  QWebEnginePage page(web::BrowserProfile::shared().profile());
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&loaded] { loaded = true; });
  page.load(QUrl(QStringLiteral("about:blank")));
  // Polls every 10 ms for at most 30 s and returns without failing if the page never finishes
  // loading.
  QDeadlineTimer deadline(30000);
  while (!loaded && !deadline.hasExpired()) QTest::qWait(10);
}

// The stack has no parent, and AppFlow is never deleted here, so flowOf only finds it if AppFlow
// makes itself a child of the stack.
ScreenStack *openStack(Screen *first, const QSize &size, Session::Timing session) {
  auto *stack = new ScreenStack;
  stack->resize(size);
  (new AppFlow(*stack, session))->start(first);
  stack->show();
  return stack;
}

ScreenStack *openHome(const QString &name, const QSize &size, Session::Timing session) {
  auto *stack = new ScreenStack;
  stack->resize(size);
  (new AppFlow(*stack, session))->showHome(name);
  stack->show();
  return stack;
}

AppFlow *flowOf(ScreenStack *stack) { return stack->findChild<AppFlow *>(); }

void click(QWidget *widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QByteArray userJson(int id, const QString &name, const QString &email) {
  QJsonObject u{{"id", id}, {"name", name}};
  // The email key is left out when empty: userJson(3, "Ana") gives {"id":3,"name":"Ana"}, because
  // QJsonObject writes its keys in sorted order.
  if (!email.isEmpty()) u.insert("email", email);
  return QJsonDocument(u).toJson(QJsonDocument::Compact);
}

QByteArray loginAnswer(const QString &token, int id, const QString &name) {
  return QByteArray(R"({"success":true,"message":"Logged in","data":{"token":")") + token.toUtf8() +
         R"(","user":)" + userJson(id, name, QStringLiteral("a@example.com")) + "}}";
}

QByteArray homeAnswer(int id, const QString &name) {
  return QByteArray(R"({"success":true,"message":"ok","data":{"user":)") +
         userJson(id, name, QStringLiteral("a@example.com")) + "}}";
}

// plainAnswer(false) gives {"success":false}, and plainAnswer(true, "ok") gives
// {"message":"ok","success":true}.
QByteArray plainAnswer(bool success, const QString &message) {
  QJsonObject o{{"success", success}};
  if (!message.isEmpty()) o.insert("message", message);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace accounttest
