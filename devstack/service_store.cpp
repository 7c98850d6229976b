/*
 * Keeps users, sessions, one-time codes, notifications and google sessions in one SQLite file,
 * reached through a named Qt SQL connection. open must run first: it creates the folder, can wipe
 * the old file and photos, applies the schema and seeds the demo user, and every other method then
 * looks the connection up by that name. Each method runs a prepared statement with positional
 * bound values and reports a bool or optional, so a failed query reads the same as "not found".
 * Tokens and codes arrive already digested; passwords are salted and hashed here.
 */
#include "service_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// The count is not stored with the hash, so changing it makes every existing password fail
// checkPassword.
constexpr int kPbkdf2Rounds = 60'000;

// Derives a 32-byte key with PBKDF2-HMAC-SHA256 from the password's UTF-8 bytes; setPassword and
// checkPassword both go through here, so the same password and salt always give the same bytes.
QByteArray pbkdf2(const QString &password, const QByteArray &salt) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                            kPbkdf2Rounds, 32);
}

// Binds a null string for empty text so the optional columns hold NULL instead of ''; reading
// back, toString turns NULL into an empty QString, so "empty" keeps meaning absent.
QVariant textOrNull(const QString &text) {
  return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Column indexes 0 to 11 follow the order of kUserColumns, so the two must change together.
ServiceStore::User readUser(const QSqlQuery &q) {
  ServiceStore::User u;
  u.id = q.value(0).toLongLong();
  u.mobile = q.value(1).toString();
  u.name = q.value(2).toString();
  u.username = q.value(3).toString();
  u.email = q.value(4).toString();
  u.firstName = q.value(5).toString();
  u.lastName = q.value(6).toString();
  u.photo = q.value(7).toString();
  u.passwordSalt = q.value(8).toByteArray();
  u.passwordHash = q.value(9).toByteArray();
  u.createdAt = q.value(10).toLongLong();
  u.updatedAt = q.value(11).toLongLong();
  return u;
}

// Shared by every user SELECT.
const char *kUserColumns =
    "id, mobile, name, username, email, first_name, last_name, photo, password_salt, "
    "password_hash, created_at, updated_at";

}  // namespace

// A fresh UUID in the name lets several stores live in one process without clashing in Qt's
// process-wide connection registry.
ServiceStore::ServiceStore()
    : _connection(QStringLiteral("devstack-") + QUuid::createUuid().toString(QUuid::Id128)) {}

// Only a store whose open reached addDatabase has a connection to close and unregister.
ServiceStore::~ServiceStore() {
  if (QSqlDatabase::contains(_connection)) {
    QSqlDatabase::database(_connection).close();
    QSqlDatabase::removeDatabase(_connection);
  }
}

// Unsalted SHA-256, so the same token or code always maps to the same digest and can be used as a
// lookup key.
QByteArray ServiceStore::digest(const QByteArray &secret) {
  return QCryptographicHash::hash(secret, QCryptographicHash::Sha256);
}

// Runs one unprepared statement on the store's connection and reports only whether it ran.
bool ServiceStore::exec(const QString &sql) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  return q.exec(sql);
}

// error must point to a string: every failure path writes it before returning false.
bool ServiceStore::open(const QString &folder, bool reset, QString *error) {
  QDir dir(folder);
  if (!dir.mkpath(QStringLiteral("."))) {
    *error = QStringLiteral("cannot create the data folder ") + folder;
    return false;
  }
  const QString file = dir.filePath(QStringLiteral("devstack.sqlite"));
  _photoFolder = dir.filePath(QStringLiteral("profile-photos"));
  // The -wal and -shm files go with the database file so nothing of the old database outlives the
  // reset; the photo folder is wiped and recreated just below.
  if (reset) {
    for (const QString &f : {file, file + "-wal", file + "-shm"}) QFile::remove(f);
    QDir(_photoFolder).removeRecursively();
  }
  // Runs on every open, so the photo folder exists whether or not a reset happened.
  dir.mkpath(QStringLiteral("profile-photos"));

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
  db.setDatabaseName(file);
  if (!db.open()) {
    *error = db.lastError().text();
    return false;
  }
  // Every table and index uses IF NOT EXISTS, so reopening a file keeps its data. foreign_keys=ON
  // is needed on this connection for the ON DELETE CASCADE clauses to remove a deleted user's
  // sessions and notifications. codes is keyed by mobile, so each number holds at most one code.
  const char *schema[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=NORMAL",
      "PRAGMA foreign_keys=ON",
      "CREATE TABLE IF NOT EXISTS users ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " mobile TEXT UNIQUE,"
      " name TEXT NOT NULL DEFAULT '',"
      " username TEXT UNIQUE,"
      " email TEXT UNIQUE,"
      " first_name TEXT, last_name TEXT, photo TEXT,"
      " password_salt BLOB, password_hash BLOB,"
      " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
      "CREATE TABLE IF NOT EXISTS sessions ("
      " token_digest BLOB PRIMARY KEY,"
      " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
      " state TEXT NOT NULL,"
      " created_at INTEGER NOT NULL)",
      "CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id)",
      "CREATE TABLE IF NOT EXISTS codes ("
      " mobile TEXT PRIMARY KEY, digest BLOB NOT NULL, sent_at INTEGER NOT NULL,"
      " expires_at INTEGER NOT NULL, wrong_tries INTEGER NOT NULL DEFAULT 0)",
      "CREATE TABLE IF NOT EXISTS notifications ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
      " title TEXT NOT NULL, body TEXT NOT NULL, icon TEXT NOT NULL,"
      " unread INTEGER NOT NULL, created_at INTEGER NOT NULL)",
      "CREATE INDEX IF NOT EXISTS notifications_user ON notifications(user_id)",
      "CREATE TABLE IF NOT EXISTS google_sessions ("
      " sid_digest BLOB PRIMARY KEY, email TEXT NOT NULL, created_at INTEGER NOT NULL)",
  };
  // The first failing statement stops open, and its SQLite message becomes the error.
  for (const char *sql : schema) {
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(sql))) {
      *error = q.lastError().text();
      return false;
    }
  }
  // Runs on every open; seedDemoUser returns early once the demo user exists.
  if (!seedDemoUser()) {
    *error = QStringLiteral("cannot create the demo user");
    return false;
  }
  return true;
}

// One user with a password, for the client's remember-me sign-in.
bool ServiceStore::seedDemoUser() {
  // Finding the login "demo" makes seeding a no-op, so reopening the same file adds no second demo
  // user.
  if (userByLogin(QStringLiteral("demo"))) return true;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral(
      "INSERT INTO users (mobile, name, username, email, first_name, last_name, created_at,"
      " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  // Values follow the INSERT's column order: mobile, name, username, email, first and last name,
  // then created and updated at the same instant.
  for (const QVariant &v :
       {QVariant(QStringLiteral("9000000000")), QVariant(QStringLiteral("Demo Model")),
        QVariant(QStringLiteral("demo")), QVariant(QStringLiteral("demo@vexal.localhost")),
        QVariant(QStringLiteral("Demo")), QVariant(QStringLiteral("Model")), QVariant(now),
        QVariant(now)})
    q.addBindValue(v);
  if (!q.exec()) return false;
  // The new row id feeds setPassword and then seedNotifications; && skips the notifications when
  // the password step fails.
  const qint64 id = q.lastInsertId().toLongLong();
  return setPassword(id, QStringLiteral("vexal-demo")) && seedNotifications(id, now);
}

std::optional<ServiceStore::User> ServiceStore::userById(qint64 id) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(QLatin1String(kUserColumns)));
  q.addBindValue(id);
  // A failed query and a missing row both give nullopt.
  if (q.exec() && q.next()) return readUser(q);
  return std::nullopt;
}

std::optional<ServiceStore::User> ServiceStore::userByMobile(const QString &mobile) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(
      QStringLiteral("SELECT %1 FROM users WHERE mobile = ?").arg(QLatin1String(kUserColumns)));
  q.addBindValue(mobile);
  // Mobile is UNIQUE, so at most one row can match.
  if (q.exec() && q.next()) return readUser(q);
  return std::nullopt;
}

// Compares case-insensitively against email or username; if the text matches one user's email and
// another's username, ORDER BY id picks the older account. The same value is bound to both
// placeholders.
std::optional<ServiceStore::User> ServiceStore::userByLogin(const QString &emailOrUsername) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("SELECT %1 FROM users WHERE lower(email) = lower(?) OR "
                           "lower(username) = lower(?) ORDER BY id LIMIT 1")
                .arg(QLatin1String(kUserColumns)));
  q.addBindValue(emailOrUsername);
  q.addBindValue(emailOrUsername);
  if (q.exec() && q.next()) return readUser(q);
  return std::nullopt;
}

// The insert and the welcome notifications share one transaction, so a failure in either leaves no
// half-made user. A mobile already in use fails the UNIQUE constraint and yields nullopt. The row
// is re-read by mobile so the caller gets it as stored.
std::optional<ServiceStore::User> ServiceStore::createUser(const QString &mobile, qint64 now) {
  QSqlDatabase db = QSqlDatabase::database(_connection);
  db.transaction();
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO users (mobile, name, created_at, updated_at) VALUES (?, '', ?, ?)"));
  q.addBindValue(mobile);
  q.addBindValue(now);
  q.addBindValue(now);
  if (!q.exec() || !seedNotifications(q.lastInsertId().toLongLong(), now)) {
    db.rollback();
    return std::nullopt;
  }
  db.commit();
  return userByMobile(mobile);
}

// Inserts the fixed welcome set for one user, each back-dated by its age. When called from
// createUser these inserts share its transaction; the first failed insert stops the loop and
// returns false.
bool ServiceStore::seedNotifications(qint64 userId, qint64 now) {
  struct Seed {
    const char *icon;
    const char *title;
    const char *body;
    bool unread;
    qint64 ageMinutes;
  };
  // One of each icon the notifications screen knows, plus one it does not (shown as "info").
  static const Seed seeds[] = {
      {"workspace_premium", "Welcome to VEXAL Studio",
       "Your account is ready. Open the studio to make your first catalogue picture.", true, 0},
      {"auto_awesome", "New looks in the studio",
       "Try the new editorial lighting presets for knitwear and denim.", true, 125},
      {"photo_library", "Your library is waiting",
       "Pictures you save from the studio appear in your library.", false, 60 * 26},
      {"campaign", "Catalogue week",
       "Show your best shots: the featured collection changes every Monday.", false, 60 * 24 * 3},
      {"warning_amber", "Check your sign-in",
       "Your Google account for the studio is not connected yet.", true, 60 * 24 * 5},
      {"info", "Tips for better pictures",
       "Describe fabric, pose and light; the studio does the rest.", false, 60 * 24 * 9},
  };
  for (const Seed &s : seeds) {
    QSqlQuery q(QSqlDatabase::database(_connection));
    q.prepare(
        QStringLiteral("INSERT INTO notifications (user_id, title, body, icon, unread,"
                       " created_at) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(userId);
    q.addBindValue(QString::fromUtf8(s.title));
    q.addBindValue(QString::fromUtf8(s.body));
    q.addBindValue(QString::fromLatin1(s.icon));
    q.addBindValue(s.unread ? 1 : 0);
    // Minutes to milliseconds: an age of 125 gives created_at = now − 7,500,000.
    q.addBindValue(now - s.ageMinutes * 60'000);
    if (!q.exec()) return false;
  }
  return true;
}

// Replaces all four profile fields at once, so a caller keeping a field must pass its current
// value. Empty first name, last name or photo become NULL, while name is stored as given. False
// when no row has this id.
bool ServiceStore::updateProfile(qint64 id, const QString &firstName, const QString &lastName,
                                 const QString &name, const QString &photo, qint64 now) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(
      QStringLiteral("UPDATE users SET first_name = ?, last_name = ?, name = ?, photo = ?,"
                     " updated_at = ? WHERE id = ?"));
  q.addBindValue(textOrNull(firstName));
  q.addBindValue(textOrNull(lastName));
  q.addBindValue(name);
  q.addBindValue(textOrNull(photo));
  q.addBindValue(now);
  q.addBindValue(id);
  return q.exec() && q.numRowsAffected() == 1;
}

// The cascades enabled in open remove the user's sessions and notifications; codes are keyed by
// mobile and stay, and no photo file is touched here.
bool ServiceStore::deleteUser(qint64 id) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("DELETE FROM users WHERE id = ?"));
  q.addBindValue(id);
  return q.exec() && q.numRowsAffected() == 1;
}

// Sixteen bytes from the system generator, filled as four 32-bit words; a new salt on every call
// means the same password stores a different hash each time.
bool ServiceStore::setPassword(qint64 id, const QString &password) {
  QByteArray salt(16, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                       reinterpret_cast<quint32 *>(salt.data() + salt.size()));
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?"));
  q.addBindValue(salt);
  q.addBindValue(pbkdf2(password, salt));
  q.addBindValue(id);
  return q.exec() && q.numRowsAffected() == 1;
}

// Users without a stored salt or hash, such as those created by code sign-in, can never pass a
// password check.
bool ServiceStore::checkPassword(const User &user, const QString &password) {
  if (user.passwordHash.isEmpty() || user.passwordSalt.isEmpty()) return false;
  const QByteArray computed = pbkdf2(password, user.passwordSalt);
  // Constant-time comparison.
  if (computed.size() != user.passwordHash.size()) return false;
  unsigned char diff = 0;
  // OR collects every differing bit, so the loop runs the full length wherever the first mismatch
  // is.
  for (qsizetype i = 0; i < computed.size(); ++i) diff |= computed[i] ^ user.passwordHash[i];
  return diff == 0;
}

// nullopt when no code was ever sent or the query failed; a dropped code still returns its row,
// with an empty digest and expiresAt 0.
std::optional<ServiceStore::Code> ServiceStore::code(const QString &mobile) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral(
      "SELECT digest, sent_at, expires_at, wrong_tries FROM codes WHERE mobile = ?"));
  q.addBindValue(mobile);
  if (!q.exec() || !q.next()) return std::nullopt;
  Code c;
  c.digest = q.value(0).toByteArray();
  c.sentAt = q.value(1).toLongLong();
  c.expiresAt = q.value(2).toLongLong();
  c.wrongTries = q.value(3).toInt();
  return c;
}

// INSERT OR REPLACE swaps in the new code for the number and resets wrong_tries to 0, so each
// resend starts a fresh try count.
bool ServiceStore::putCode(const QString &mobile, const QByteArray &digest, qint64 sentAt,
                           qint64 expiresAt) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(
      QStringLiteral("INSERT OR REPLACE INTO codes (mobile, digest, sent_at, expires_at,"
                     " wrong_tries) VALUES (?, ?, ?, ?, 0)"));
  q.addBindValue(mobile);
  q.addBindValue(digest);
  q.addBindValue(sentAt);
  q.addBindValue(expiresAt);
  return q.exec();
}

// The result says only that the statement ran; the new count is not returned, so callers read it
// back through code().
bool ServiceStore::countWrongTry(const QString &mobile) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("UPDATE codes SET wrong_tries = wrong_tries + 1 WHERE mobile = ?"));
  q.addBindValue(mobile);
  return q.exec();
}

bool ServiceStore::dropCode(const QString &mobile) {
  // The send time stays behind as an empty, expired code so that the resend wait still holds.
  QSqlQuery q(QSqlDatabase::database(_connection));
  // expires_at 0 makes any expiry check treat the code as expired, and an empty digest can never
  // equal a 32-byte SHA-256 digest.
  q.prepare(QStringLiteral("UPDATE codes SET digest = x'', expires_at = 0 WHERE mobile = ?"));
  q.addBindValue(mobile);
  return q.exec();
}

// Both steps share one transaction, so a failure leaves the earlier active session in place. Old
// rows are kept as 'replaced' rather than deleted, so session() can tell a superseded token from
// an unknown one. A digest already stored breaks the PRIMARY KEY, fails the insert and triggers
// the rollback.
bool ServiceStore::startSession(qint64 userId, const QByteArray &tokenDigest, qint64 now) {
  QSqlDatabase db = QSqlDatabase::database(_connection);
  db.transaction();
  QSqlQuery end(db);
  end.prepare(QStringLiteral(
      "UPDATE sessions SET state = 'replaced' WHERE user_id = ? AND state = 'active'"));
  end.addBindValue(userId);
  QSqlQuery add(db);
  add.prepare(
      QStringLiteral("INSERT INTO sessions (token_digest, user_id, state, created_at) VALUES (?, "
                     "?, 'active', ?)"));
  add.addBindValue(tokenDigest);
  add.addBindValue(userId);
  add.addBindValue(now);
  if (!end.exec() || !add.exec()) {
    db.rollback();
    return false;
  }
  return db.commit();
}

ServiceStore::Session ServiceStore::session(const QByteArray &tokenDigest) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("SELECT user_id, state FROM sessions WHERE token_digest = ?"));
  q.addBindValue(tokenDigest);
  Session s;
  // An unmatched digest or failed query returns the default state, unknown.
  if (!q.exec() || !q.next()) return s;
  s.userId = q.value(0).toLongLong();
  // Any stored state other than 'active' reads as replaced.
  s.state = q.value(1).toString() == QLatin1String("active") ? SessionState::active
                                                             : SessionState::replaced;
  return s;
}

// Deletes the row rather than marking it, so a logged-out token afterwards reads as unknown, not
// replaced; false when no session matched.
bool ServiceStore::endSession(const QByteArray &tokenDigest) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("DELETE FROM sessions WHERE token_digest = ?"));
  q.addBindValue(tokenDigest);
  return q.exec() && q.numRowsAffected() == 1;
}

// Newest first, with id DESC ordering rows that share a created_at. A failed query returns an
// empty list, just like a user with no notifications.
QList<ServiceStore::Notification> ServiceStore::notifications(qint64 userId) {
  QList<Notification> list;
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(
      QStringLiteral("SELECT id, title, body, icon, unread, created_at FROM notifications"
                     " WHERE user_id = ? ORDER BY created_at DESC, id DESC"));
  q.addBindValue(userId);
  if (!q.exec()) return list;
  while (q.next()) {
    Notification n;
    n.id = q.value(0).toLongLong();
    n.title = q.value(1).toString();
    n.body = q.value(2).toString();
    n.icon = q.value(3).toString();
    n.unread = q.value(4).toInt() != 0;
    n.createdAt = q.value(5).toLongLong();
    list.append(n);
  }
  return list;
}

bool ServiceStore::markRead(qint64 userId, qint64 notificationId) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  // The user_id condition keeps a caller from marking someone else's notification.
  q.prepare(QStringLiteral("UPDATE notifications SET unread = 0 WHERE id = ? AND user_id = ?"));
  q.addBindValue(notificationId);
  q.addBindValue(userId);
  return q.exec() && q.numRowsAffected() == 1;
}

// True even when nothing was unread, since only the statement's success is reported.
bool ServiceStore::markAllRead(qint64 userId) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("UPDATE notifications SET unread = 0 WHERE user_id = ?"));
  q.addBindValue(userId);
  return q.exec();
}

// INSERT OR REPLACE lets a sid stored again take the new email and time.
bool ServiceStore::putGoogleSession(const QByteArray &sidDigest, const QString &email, qint64 now) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO google_sessions (sid_digest, email, created_at) VALUES (?, ?, ?)"));
  q.addBindValue(sidDigest);
  q.addBindValue(email);
  q.addBindValue(now);
  return q.exec();
}

std::optional<QString> ServiceStore::googleEmail(const QByteArray &sidDigest) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("SELECT email FROM google_sessions WHERE sid_digest = ?"));
  q.addBindValue(sidDigest);
  if (q.exec() && q.next()) return q.value(0).toString();
  return std::nullopt;
}

// Reports success even when no row matched, unlike endSession.
bool ServiceStore::dropGoogleSession(const QByteArray &sidDigest) {
  QSqlQuery q(QSqlDatabase::database(_connection));
  q.prepare(QStringLiteral("DELETE FROM google_sessions WHERE sid_digest = ?"));
  q.addBindValue(sidDigest);
  return q.exec();
}
