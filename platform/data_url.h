#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A "data:" address taken apart: "data:[<media type>][;<parameter>]...[;base64],<payload>".
// Taking it apart copies nothing (page pictures arrive as addresses of many megabytes); what an
// unusual form means (no type, no ";base64" marker) each reader decides for itself.
class DataUrl {
 public:
  // None when `url` does not start with "data:" (in any letter case) or has no comma.
  static std::optional<DataUrl> parse(const QString &url);

  // The media type: the header's part before its first ";", as written (empty when none).
  QString mimeType() const;
  // What follows the media type, split at ";" (",charset=x", "base64"), as written.
  QStringList parameters() const;
  // Whether the header ends in ";base64".
  bool isBase64() const;
  // The text after the first comma.
  QStringView payload() const { return QStringView(_url).mid(_comma + 1); }

  // The payload read as base64, white space inside it skipped; none when it is not base64.
  std::optional<QByteArray> base64Bytes() const;
  // The payload with its percent escapes decoded; none when a "%" is not followed by two hex
  // digits.
  std::optional<QByteArray> percentDecodedBytes() const;

 private:
  DataUrl(QString url, qsizetype comma) : _url(std::move(url)), _comma(comma) {}
  QStringView header() const { return QStringView(_url).mid(5, _comma - 5); }

  QString _url;  // shared with the caller's text, not copied
  qsizetype _comma = 0;
};
