#pragma once

#include "platform/secret_store.h"

#include <optional>

// Secrets in the system keychain through QtKeychain (Secret Service on Linux, Credential Manager
// on Windows, Keychain on macOS). Never falls back to plain files.
//
// Credential Manager refuses a secret of more than 2560 bytes. A long value is cut into pieces
// rather than kept some other way: QtKeychain's credential-store mode is what keeps the secret out
// of the registry, and every piece stays in the system's own store. A value of at most
// `chunkBytes` bytes (UTF-8) is stored whole under its key, as it always was; a longer one goes
// into "<key>.1", "<key>.2", ... and the key itself holds a header (a control character,
// "chunks:", the number of pieces and the value's length), which no value stored whole ever
// begins with. A piece that is missing or a length that does not add up reads as an error, never
// as a shorter value.
class KeychainSecretStore final : public SecretStore {
 public:
  // Safely below Credential Manager's 2560 bytes.
  static constexpr qsizetype kChunkBytes = 2048;

  explicit KeychainSecretStore(QString service = QStringLiteral("VexalStudio"),
                               qsizetype chunkBytes = kChunkBytes);

  QCoro::Task<ReadResult> read(const QString &key) override;
  QCoro::Task<bool> write(const QString &key, const QString &value) override;
  QCoro::Task<bool> remove(const QString &key) override;

 private:
  // One entry of the keychain, as it is stored.
  QCoro::Task<ReadResult> readEntry(const QString &key);
  QCoro::Task<bool> writeEntry(const QString &key, const QString &value);
  QCoro::Task<bool> removeEntry(const QString &key);
  // How many pieces the value under `key` is stored in: 0 when it is stored whole or there is none;
  // none when the keychain cannot be read.
  QCoro::Task<std::optional<int>> storedPieces(const QString &key);
  // Removes the pieces `from`..`to` of the value under `key`.
  QCoro::Task<bool> removePieces(const QString &key, int from, int to);

  QString _service;
  qsizetype _chunkBytes;
};
