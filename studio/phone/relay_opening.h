#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

// The relay's answer to the WebSocket opening request, up to the blank line that ends its head.
struct OpeningAnswer {
  int status = 0;                         // three digits
  QHash<QByteArray, QByteArray> headers;  // lower-case names; repeated headers joined with ", "
};

// Reads an answer's head (without the blank line): an "HTTP/1.x" status line with a three-digit
// status, then "name: value" lines. None when it is not of that form.
std::optional<OpeningAnswer> readOpeningAnswer(QByteArrayView head);

// Why a 101 answer to the opening request with `key` does not open the WebSocket: it does not
// upgrade to websocket, does not keep the connection for the upgrade, answers another key, or
// names an extension or subprotocol. Empty when it opens it.
QString openingFault(const OpeningAnswer &answer, const QByteArray &key);

// The Sec-WebSocket-Accept value that answers `key`.
QByteArray webSocketAccept(const QByteArray &key);
