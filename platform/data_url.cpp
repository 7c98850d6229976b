#include "platform/data_url.h"

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<DataUrl> DataUrl::parse(const QString &url) {
  if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype comma = url.indexOf(u',', 5);
  if (comma < 0) return std::nullopt;
  return DataUrl(url, comma);
}

QString DataUrl::mimeType() const {
  const QStringView h = header();
  const qsizetype semicolon = h.indexOf(u';');
  return (semicolon < 0 ? h : h.left(semicolon)).toString();
}

QStringList DataUrl::parameters() const {
  const QStringView h = header();
  const qsizetype semicolon = h.indexOf(u';');
  if (semicolon < 0) return {};
  return h.mid(semicolon + 1).toString().split(u';');
}

bool DataUrl::isBase64() const {
  return header().endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
}

std::optional<QByteArray> DataUrl::base64Bytes() const {
  const QStringView text = payload();
  QByteArray ascii;
  ascii.reserve(text.size());
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    // Anything outside ASCII is no base64 character; it must not turn into one by narrowing.
    if (c.unicode() > 0x7F) return std::nullopt;
    ascii.append(char(c.unicode()));
  }
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::optional<QByteArray> DataUrl::percentDecodedBytes() const {
  const QByteArray raw = payload().toUtf8();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i) != '%') continue;
    if (i + 2 >= raw.size() || !isHex(raw.at(i + 1)) || !isHex(raw.at(i + 2))) return std::nullopt;
    i += 2;
  }
  return QByteArray::fromPercentEncoding(raw);
}
