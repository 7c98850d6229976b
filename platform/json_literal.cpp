#include "platform/json_literal.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray jsonLiteral(const QJsonValue &value) {
  // QJsonDocument writes only arrays and objects: write a one-element array and take its inside.
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}
