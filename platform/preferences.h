#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The plain per-user key-value preferences store. Never holds secrets.
class Preferences {
 public:
  virtual ~Preferences() = default;

  virtual std::optional<QVariant> value(const QString &key) const = 0;
  virtual void setValue(const QString &key, const QVariant &value) = 0;
  virtual void remove(const QString &key) = 0;
};
