#include "services/session.h"

#include "models/profile_state.h"
#include "platform/app_lifecycle.h"
#include "platform/platform.h"
#include "services/api_service.h"

#include <QPointer>

Session::Session(QObject *parent) : Session(Timing{}, parent) {}

Session::Session(Timing timing, QObject *parent) : QObject(parent), _timing(timing) {
  connect(&_timer, &QTimer::timeout, this, [this] { check(); });
  try {
    connect(&Platform::lifecycle(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycle::State state) {
              if (isWatching() && state == AppLifecycle::State::resumed) check();
            });
  } catch (const FacilityMissing &) {
    // No lifecycle notifications on this platform: the timer alone watches the session.
  }
}

Session::~Session() = default;

void Session::watch() {
  ++_watchers;
  if (_expired || _timer.isActive()) return;
  check();
  _timer.start(_timing.checkInterval);
}

void Session::stopWatching() {
  if (_watchers > 0) --_watchers;
  // A screen that goes while the next one already watches (a sign-in replacing the screens)
  // leaves the checks running for it.
  if (_watchers == 0) _timer.stop();
}

QCoro::Task<bool> Session::check() {
  if (_expired) co_return false;
  QPointer<Session> self(this);
  const ApiResult answer = co_await ApiService::checkSession();
  if (!self) co_return false;
  if (!answer.invalidSession) co_return true;
  // Checks started side by side (the timer, a return to the foreground, the start action) all
  // learn it; only the first one reports it.
  if (_expired) co_return false;
  _expired = true;
  _timer.stop();
  emit expired(answer.message);
  co_return false;
}

QCoro::Task<> Session::signOut() {
  if (_ending) co_return;
  _ending = true;
  _timer.stop();
  QPointer<Session> self(this);
  co_await ApiService::logout();
  ProfileState::clear();
  if (!self) co_return;
  _finish(SignOutReason::user);
}

QCoro::Task<> Session::end(SignOutReason reason) {
  if (_ending) co_return;
  _ending = true;
  _timer.stop();
  QPointer<Session> self(this);
  co_await ApiService::clearAllData();
  if (!self) co_return;
  _finish(reason);
}

void Session::_finish(SignOutReason reason) {
  // The next sign-in starts a session of its own; whoever watches it then starts the checks.
  _expired = false;
  _ending = false;
  emit signedOut(reason);
}
