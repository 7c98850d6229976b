#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The devstack's persistent state in one SQLite file: users, sessions, one-time codes,
// notifications and the sign-in stand-in's sessions. Every statement is prepared with bound
// values; secrets (tokens, codes, passwords) are stored only as digests.
class ServiceStore {
 public:
  struct User {
    qint64 id = 0;
    QString mobile;
    QString name;
    QString username;
    QString email;
    QString firstName;
    QString lastName;
    QString photo;  // file name in the photo folder, or empty
    QByteArray passwordSalt;
    QByteArray passwordHash;
    qint64 createdAt = 0;  // ms since the epoch, UTC
    qint64 updatedAt = 0;
  };
  struct Code {
    QByteArray digest;
    qint64 expiresAt = 0;
    qint64 sentAt = 0;
    int wrongTries = 0;
  };
  enum class SessionState { active, replaced, unknown };
  struct Session {
    SessionState state = SessionState::unknown;
    qint64 userId = 0;
  };
  struct Notification {
    qint64 id = 0;
    QString title;
    QString body;
    QString icon;
    bool unread = false;
    qint64 createdAt = 0;
  };

  ServiceStore();
  ~ServiceStore();
  ServiceStore(const ServiceStore &) = delete;
  ServiceStore &operator=(const ServiceStore &) = delete;

  // Opens (and with `reset` first deletes) the database file in `folder`.
  bool open(const QString &folder, bool reset, QString *error);
  QString photoFolder() const { return _photoFolder; }

  std::optional<User> userById(qint64 id);
  std::optional<User> userByMobile(const QString &mobile);
  std::optional<User> userByLogin(const QString &emailOrUsername);
  // A new user with an empty name and the welcome notifications.
  std::optional<User> createUser(const QString &mobile, qint64 now);
  bool updateProfile(qint64 id, const QString &firstName, const QString &lastName,
                     const QString &name, const QString &photo, qint64 now);
  bool deleteUser(qint64 id);
  bool setPassword(qint64 id, const QString &password);
  static bool checkPassword(const User &user, const QString &password);

  std::optional<Code> code(const QString &mobile);
  bool putCode(const QString &mobile, const QByteArray &digest, qint64 sentAt, qint64 expiresAt);
  bool countWrongTry(const QString &mobile);
  bool dropCode(const QString &mobile);

  // Starts a session and marks every older session of the user as replaced.
  bool startSession(qint64 userId, const QByteArray &tokenDigest, qint64 now);
  Session session(const QByteArray &tokenDigest);
  bool endSession(const QByteArray &tokenDigest);

  QList<Notification> notifications(qint64 userId);
  // False when the notification does not exist or belongs to someone else.
  bool markRead(qint64 userId, qint64 notificationId);
  bool markAllRead(qint64 userId);

  bool putGoogleSession(const QByteArray &sidDigest, const QString &email, qint64 now);
  std::optional<QString> googleEmail(const QByteArray &sidDigest);
  bool dropGoogleSession(const QByteArray &sidDigest);

  static QByteArray digest(const QByteArray &secret);

 private:
  bool exec(const QString &sql);
  bool seedNotifications(qint64 userId, qint64 now);
  bool seedDemoUser();

  QString _connection;
  QString _photoFolder;
};
