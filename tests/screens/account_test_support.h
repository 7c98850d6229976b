#pragma once

#include "services/session.h"
#include "support/recording_http_server.h"

#include <QSize>
#include <QString>
#include <QWidget>

class AppFlow;
class Screen;
class ScreenStack;

namespace accounttest {

// Registers the real preferences, secret store and version information, and points the service
// client at `apiBase`.
void registerFacilities(const QString &apiBase);

// Empties the stored token, cached record and remember-me values, and the profile state.
void resetStoredState();

// Stores a token in the secret store as a signed-in user would have it.
void storeToken(const QString &token);
bool tokenStored();

// Answers what a home screen reached asks for: the profile (not loaded), a valid session and no
// studio or Google addresses. A test scripts its own answers for these paths after this call.
void scriptHomeScreen(testsupport::RecordingHttpServer &server);

// Loads a blank page in the shared browser profile: the engine's cookie store takes and reports
// cookies only once the profile has loaded a page (in the app, the studio's page does that).
void wakeCookieStore();

// A window-sized stack run by the app flow, holding `first`; the caller owns the stack (the flow
// goes with it).
ScreenStack *openStack(Screen *first, const QSize &size = QSize(1440, 900),
                       Session::Timing session = {});
// The same with the home screen of `name` as the first screen.
ScreenStack *openHome(const QString &name, const QSize &size = QSize(1440, 900),
                      Session::Timing session = {});
// The flow that runs `stack`.
AppFlow *flowOf(ScreenStack *stack);

// A left click in the middle of `widget`, as a person makes it (a missing widget fails the test).
void click(QWidget *widget);

// The widget called `name` inside `root`.
template <typename T = QWidget>
T *find(QWidget *root, const QString &name) {
  return root->findChild<T *>(name);
}

// The JSON of a user object and of the answers that carry one.
QByteArray userJson(int id, const QString &name, const QString &email = QString());
QByteArray loginAnswer(const QString &token, int id, const QString &name);
QByteArray homeAnswer(int id, const QString &name);
QByteArray plainAnswer(bool success, const QString &message = QString());

}  // namespace accounttest
