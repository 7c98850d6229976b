#pragma once

#include "platform/secret_store.h"

// Secrets in the system keychain through QtKeychain (Secret Service on Linux, Credential Manager
// on Windows, Keychain on macOS). Never falls back to plain files.
class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("VexalStudio"));

  QCoro::Task<ReadResult> read(const QString &key) override;
  QCoro::Task<bool> write(const QString &key, const QString &value) override;
  QCoro::Task<bool> remove(const QString &key) override;

 private:
  QString _service;
};
