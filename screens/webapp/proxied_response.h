#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace webapp {

// A response that the fallback fetched itself from a problem host, read from the raw bytes of one
// HTTP/1.1 exchange (the server closed the connection after it). The body is passed on exactly as
// it came: the request asked for no content coding, and transfer codings are left to the engine.
struct ProxiedResponse {
  int status = 500;
  QString reason;
  // Lower-case names with trimmed values, in the order first seen; a repeated name keeps its last
  // value.
  QList<QPair<QString, QString>> headers;
  QString mimeType = QStringLiteral("text/html");
  QString charset = QStringLiteral("utf-8");
  QByteArray body;

  QString header(const QString &name) const;
  // A redirect is left to the engine, which follows it with its own rules.
  bool isRedirect() const;

  // Index of the first CR LF CR LF in `bytes`, or -1. Bare line feeds do not end a header block.
  static qsizetype _findHeaderEnd(const QByteArray &bytes);
  // None when the bytes hold no complete header block.
  static std::optional<ProxiedResponse> parse(const QByteArray &raw);
};

}  // namespace webapp
