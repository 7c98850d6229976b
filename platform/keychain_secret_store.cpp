#include "platform/keychain_secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace {

// Runs a keychain job to its end. The job deletes itself afterwards.
template <typename JobT>
QCoro::Task<JobT *> run(JobT *job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  job->deleteLater();
  co_return job;
}

// The header of a value stored in pieces begins with a control character: no token or password
// begins with one, and a value that does is stored in pieces even when short.
constexpr char16_t kHeaderMark = u'\x01';

QString headerPrefix() { return QString(QChar(kHeaderMark)) + QStringLiteral("chunks:"); }

struct Pieces {
  int count = 0;
  qsizetype bytes = 0;  // the whole value's length in UTF-8
};

QString headerText(Pieces pieces) {
  return headerPrefix() + QStringLiteral("%1:%2").arg(pieces.count).arg(pieces.bytes);
}

std::optional<Pieces> parseHeader(const QString &stored) {
  if (!stored.startsWith(headerPrefix())) return std::nullopt;
  const QStringList fields = stored.mid(headerPrefix().size()).split(u':');
  if (fields.size() != 2) return std::nullopt;
  bool countOk = false;
  bool bytesOk = false;
  const Pieces pieces{fields[0].toInt(&countOk), fields[1].toLongLong(&bytesOk)};
  if (!countOk || !bytesOk || pieces.count < 1 || pieces.bytes < pieces.count) return std::nullopt;
  return pieces;
}

// `utf8` in pieces of at most `maxBytes` bytes of UTF-8 each, never cut inside a character.
QStringList cutIntoPieces(const QByteArray &utf8, qsizetype maxBytes) {
  QStringList pieces;
  qsizetype start = 0;
  while (start < utf8.size()) {
    qsizetype end = std::min(start + maxBytes, utf8.size());
    // A continuation byte (10xxxxxx) belongs to the character before it.
    while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80) --end;
    pieces << QString::fromUtf8(utf8.mid(start, end - start));
    start = end;
  }
  return pieces;
}

QString pieceKey(const QString &key, int index) { return key + u'.' + QString::number(index); }

SecretStore::ReadResult unreadable(const QString &why) {
  SecretStore::ReadResult result;
  result.ok = false;
  result.error = why;
  return result;
}

}  // namespace

// At least one whole character (four bytes of UTF-8) in every piece.
KeychainSecretStore::KeychainSecretStore(QString service, qsizetype chunkBytes)
    : _service(std::move(service)), _chunkBytes(std::max<qsizetype>(chunkBytes, 4)) {}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(const QString &key) {
  const ReadResult stored = co_await readEntry(key);
  const std::optional<Pieces> pieces =
      stored.value ? parseHeader(*stored.value) : std::optional<Pieces>();
  if (!pieces) co_return stored;
  QString value;
  for (int i = 1; i <= pieces->count; ++i) {
    const QString name = pieceKey(key, i);
    const ReadResult piece = co_await readEntry(name);
    if (!piece.ok) co_return piece;
    if (!piece.value)
      co_return unreadable(
          QStringLiteral("piece %1 of %2 of the secret is missing").arg(i).arg(pieces->count));
    value += *piece.value;
  }
  if (value.toUtf8().size() != pieces->bytes)
    co_return unreadable(QStringLiteral("the pieces of the secret do not make up its length"));
  ReadResult result;
  result.value = value;
  co_return result;
}

QCoro::Task<bool> KeychainSecretStore::write(const QString &key, const QString &value) {
  const std::optional<int> before = co_await storedPieces(key);
  if (!before) co_return false;
  const QByteArray utf8 = value.toUtf8();
  bool ok = true;
  int written = 0;
  if (utf8.size() <= _chunkBytes && !value.startsWith(QChar(kHeaderMark))) {
    ok = co_await writeEntry(key, value);
  } else {
    // The pieces first: the header that leads to them is written only once they are all there.
    const QStringList pieces = cutIntoPieces(utf8, _chunkBytes);
    for (const QString &piece : pieces) {
      const QString name = pieceKey(key, ++written);
      ok = co_await writeEntry(name, piece);
      if (!ok) co_return false;
    }
    const QString header = headerText({written, utf8.size()});
    ok = co_await writeEntry(key, header);
  }
  // The pieces of a longer value stored before are not left behind.
  if (ok) ok = co_await removePieces(key, written + 1, *before);
  co_return ok;
}

QCoro::Task<bool> KeychainSecretStore::remove(const QString &key) {
  const std::optional<int> pieces = co_await storedPieces(key);
  if (!pieces) co_return false;
  // The pieces before the key: while one is left, the key still leads a later removal to it.
  if (!co_await removePieces(key, 1, *pieces)) co_return false;
  co_return co_await removeEntry(key);
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::readEntry(const QString &key) {
  auto *job = new QKeychain::ReadPasswordJob(_service);
  job->setKey(key);
  co_await run(job);
  ReadResult result;
  if (job->error() == QKeychain::NoError) {
    result.value = job->textData();
  } else if (job->error() != QKeychain::EntryNotFound) {
    result.ok = false;
    result.error = job->errorString();
  }
  co_return result;
}

QCoro::Task<bool> KeychainSecretStore::writeEntry(const QString &key, const QString &value) {
  auto *job = new QKeychain::WritePasswordJob(_service);
  job->setKey(key);
  job->setTextData(value);
  co_await run(job);
  co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::removeEntry(const QString &key) {
  auto *job = new QKeychain::DeletePasswordJob(_service);
  job->setKey(key);
  co_await run(job);
  co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

QCoro::Task<std::optional<int>> KeychainSecretStore::storedPieces(const QString &key) {
  const ReadResult stored = co_await readEntry(key);
  if (!stored.ok) co_return std::nullopt;
  const std::optional<Pieces> pieces =
      stored.value ? parseHeader(*stored.value) : std::optional<Pieces>();
  co_return pieces ? pieces->count : 0;
}

QCoro::Task<bool> KeychainSecretStore::removePieces(const QString &key, int from, int to) {
  for (int i = from; i <= to; ++i) {
    const QString name = pieceKey(key, i);
    if (!co_await removeEntry(name)) co_return false;
  }
  co_return true;
}
