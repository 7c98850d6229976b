#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// A JSON answer that does not have the shape its reader demands.
class JsonShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed reads of JSON object fields. A field that is absent or null counts as absent; a field of
// another type than demanded raises JsonShapeError naming the key.
namespace jsonread {

std::optional<QString> optionalText(const QJsonObject &object, const QString &key);
QString requiredText(const QJsonObject &object, const QString &key);
qint64 requiredInteger(const QJsonObject &object, const QString &key);
bool requiredBool(const QJsonObject &object, const QString &key);
QJsonObject requiredObject(const QJsonObject &object, const QString &key);

// The text form of any JSON value: texts as they are, whole numbers without a fraction, other
// numbers in their shortest form, booleans as "true"/"false", objects and arrays as JSON; none for
// null or undefined.
std::optional<QString> textForm(const QJsonValue &value);

}  // namespace jsonread
