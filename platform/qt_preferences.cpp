#include "platform/qt_preferences.h"

#include "platform/file_names.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

QtPreferences::QtPreferences()
    : _settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("VexalStudio"),
                QStringLiteral("preferences")) {
  keepPrivate();
}

void QtPreferences::keepPrivate() {
  // The file (remember-me and the cached user record among its values) and its folder are the
  // user's alone; the settings class makes them with the process's default permissions. Once the
  // file is there and narrowed, nothing more is needed.
  if (_private) return;
  const QString file = _settings.fileName();
  makePrivateFolder(QFileInfo(file).absolutePath(), ExistingFolder::narrow);
  if (!QFileInfo::exists(file)) return;
  _private = QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

std::optional<QVariant> QtPreferences::value(const QString &key) const {
  _settings.sync();
  if (!_settings.contains(key)) return std::nullopt;
  const QByteArray stored = _settings.value(key).toString().toUtf8();
  const QJsonDocument doc = QJsonDocument::fromJson(stored);
  if (!doc.isArray() || doc.array().size() != 1) {
    // Written by something else: hand the raw text back.
    return QVariant(QString::fromUtf8(stored));
  }
  return doc.array().first().toVariant();
}

void QtPreferences::setValue(const QString &key, const QVariant &value) {
  const QJsonArray wrapped{QJsonValue::fromVariant(value)};
  _settings.setValue(key, QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact)));
  _settings.sync();
  keepPrivate();
}

void QtPreferences::remove(const QString &key) {
  _settings.remove(key);
  _settings.sync();
}
