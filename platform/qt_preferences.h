#pragma once

#include "platform/preferences.h"

#include <QSettings>

// Preferences in QSettings. Each value is kept as JSON text so that its type (a boolean, a number,
// a text) reads back exactly as it was written, whatever the native format does with types.
class QtPreferences final : public Preferences {
 public:
  QtPreferences();

  std::optional<QVariant> value(const QString &key) const override;
  void setValue(const QString &key, const QVariant &value) override;
  void remove(const QString &key) override;

 private:
  void keepPrivate();

  mutable QSettings _settings;
  bool _private = false;  // the file exists and is the user's alone
};
