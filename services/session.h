#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <qcoro/qcorotask.h>

// Why a signed-in session ended.
enum class SignOutReason {
  expired,         // the service ended it (expired, or a sign-in on another device)
  user,            // the user signed out
  accountDeleted,  // the account is gone
};

// The signed-in user's session with the service. While something watches it, it is checked at
// once, then at every interval and whenever the application returns to the foreground. Only the
// service's word ends it: a check that fails for any other reason (no network, a service error)
// changes nothing. The end is reported once through `expired`, and no check runs after it.
// Ending it, for whatever reason, forgets the stored token and user and reports `signedOut`.
class Session : public QObject {
  Q_OBJECT
 public:
  struct Timing {
    std::chrono::milliseconds checkInterval{60000};
  };

  explicit Session(QObject *parent = nullptr);
  explicit Session(Timing timing, QObject *parent = nullptr);
  ~Session() override;

  // Starts the periodic and foreground checks, the first one at once. Each watch() is ended by
  // one stopWatching(); the checks run while anyone still watches.
  void watch();
  void stopWatching();
  bool isWatching() const { return _timer.isActive(); }
  // The service has ended the session: `expired` was reported, no further check runs.
  bool hasExpired() const { return _expired; }

  // One check now. False when the service has ended the session (reported through `expired`).
  QCoro::Task<bool> check();
  // The user signs out: the service is told, and the stored data and the profile are forgotten.
  QCoro::Task<> signOut();
  // The session is over on the service's side already: the stored data is forgotten, the service
  // is not told and the profile snapshot stays.
  QCoro::Task<> end(SignOutReason reason);

 signals:
  void expired(const QString &message);
  void signedOut(SignOutReason reason);

 private:
  void _finish(SignOutReason reason);

  Timing _timing;
  QTimer _timer;
  int _watchers = 0;
  bool _expired = false;
  bool _ending = false;
};
