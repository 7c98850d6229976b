/*
 * Typed readers of QJsonObject fields that return the value or throw JsonShapeError naming the key
 * and the kind wanted, plus textForm, which turns any JSON value into text without throwing.
 */
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace jsonread {
namespace {

[[noreturn]] void wrongType(const QString &key, const char *wanted) {
  throw JsonShapeError(
      QStringLiteral("field '%1' is not %2").arg(key, QLatin1String(wanted)).toStdString());
}

// Null counts as missing, so optionalText returns none both for {"k": null} and for an object
// without "k".
bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

}  // namespace

std::optional<QString> optionalText(const QJsonObject &object, const QString &key) {
  const QJsonValue v = object.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isString()) wrongType(key, "text");
  return v.toString();
}

// Unlike optionalText, a missing or null field throws here, since neither is a string.
QString requiredText(const QJsonObject &object, const QString &key) {
  const QJsonValue v = object.value(key);
  if (!v.isString()) wrongType(key, "text");
  return v.toString();
}

qint64 requiredInteger(const QJsonObject &object, const QString &key) {
  const QJsonValue v = object.value(key);
  // JSON numbers arrive as doubles: 3.0 passes as 3, while 3.5 or any magnitude beyond 2^53 (where
  // doubles stop holding every integer exactly) throws.
  if (!v.isDouble()) wrongType(key, "an integer");
  const double d = v.toDouble();
  if (std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) wrongType(key, "an integer");
  return static_cast<qint64>(d);
}

bool requiredBool(const QJsonObject &object, const QString &key) {
  const QJsonValue v = object.value(key);
  if (!v.isBool()) wrongType(key, "a boolean");
  return v.toBool();
}

QJsonObject requiredObject(const QJsonObject &object, const QString &key) {
  const QJsonValue v = object.value(key);
  if (!v.isObject()) wrongType(key, "an object");
  return v.toObject();
}

// Never throws: any value except null and undefined yields some text.
std::optional<QString> textForm(const QJsonValue &value) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      return std::nullopt;
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Whole numbers print without a fraction, so 3.0 gives "3"; 2.5 falls through to the
      // shortest form "2.5".
      if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  }
  return std::nullopt;
}

}  // namespace jsonread
