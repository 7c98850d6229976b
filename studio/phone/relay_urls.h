#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Addresses of the phone-link relay. `relayBase` is the relay's base URL without a trailing "/"
// (the studio's configured relay base).

// 32 lower-case hexadecimal characters from 16 bytes of the system's secure random generator.
QString newRoomId();

// The page the phone opens from the QR code: base, "/r/", room.
QString phonePageUrl(const QString &relayBase, const QString &roomId);

// The room's WebSocket: ws when the base is http, otherwise wss; the base's host and explicit
// port; path "/ws/<room>"; query role and, when given, token. The base's own path and query are
// not carried over.
QUrl relaySocketUri(const QString &relayBase, const QString &roomId, const QString &role,
                    const std::optional<QString> &token = std::nullopt);
