#pragma once

#include <QByteArray>
#include <QJsonValue>

// The JSON text of one value: a string becomes a quoted, escaped string literal (also a valid
// JavaScript string literal, which is how host-to-page scripts quote what they pass), null becomes
// null, numbers and booleans their literals. For messages whose fields must keep a given order,
// which QJsonObject does not.
QByteArray jsonLiteral(const QJsonValue &value);
