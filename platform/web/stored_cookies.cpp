#include "platform/web/stored_cookies.h"

#include "platform/work_pool.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace web {

namespace {

// The engine counts expiry in microseconds since 1601-01-01 UTC.
constexpr qint64 kEpochFrom1601Ms = 11644473600000LL;

std::optional<QList<QNetworkCookie>> readFile(const QString &original) {
  if (!QFileInfo(original).isFile()) return std::nullopt;
  // The engine may have the file open: a copy is read, so that no lock of ours ever stands in
  // its way. A copy taken in the middle of a write fails to read, and the answer is none.
  const QTemporaryDir copyFolder;
  const QString file = copyFolder.filePath(QStringLiteral("Cookies"));
  if (!copyFolder.isValid() || !QFile::copy(original, file)) return std::nullopt;
  static QAtomicInteger<quint64> counter;
  const QString connection = QStringLiteral("vexal-stored-cookies-%1").arg(++counter);
  std::optional<QList<QNetworkCookie>> result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=200"));
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec(QStringLiteral("SELECT host_key, name, path, expires_utc, is_secure, "
                                    "has_expires FROM cookies"))) {
        QList<QNetworkCookie> cookies;
        while (query.next()) {
          QNetworkCookie cookie(query.value(1).toString().toUtf8());
          cookie.setDomain(query.value(0).toString());
          cookie.setPath(query.value(2).toString());
          cookie.setSecure(query.value(4).toBool());
          if (query.value(5).toBool())
            cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(
                query.value(3).toLongLong() / 1000 - kEpochFrom1601Ms, Qt::UTC));
          cookies.append(cookie);
        }
        result = cookies;
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return result;
}

}  // namespace

QCoro::Task<std::optional<QList<QNetworkCookie>>> readStoredCookies(QString file) {
  QFuture<std::optional<QList<QNetworkCookie>>> reading =
      QtConcurrent::run(workPool(), readFile, file);
  co_await reading;
  co_return reading.result();
}

}  // namespace web
