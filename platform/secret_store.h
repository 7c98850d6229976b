#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The platform's protected store for secrets (tokens, passwords).
class SecretStore {
 public:
  struct ReadResult {
    // False when the store could not be reached or the value could not be read whole.
    bool ok = true;
    std::optional<QString> value;  // none when no entry exists
    QString error;
  };

  virtual ~SecretStore() = default;

  virtual QCoro::Task<ReadResult> read(const QString &key) = 0;
  // Both answer false (with the reason logged by the caller) when the store cannot be reached.
  virtual QCoro::Task<bool> write(const QString &key, const QString &value) = 0;
  virtual QCoro::Task<bool> remove(const QString &key) = 0;
};
