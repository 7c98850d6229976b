/*
 * Reads a data URL by remembering only where its first comma is, and every accessor works on views
 * of the stored text. base64Bytes tries the payload as is, then a copy without white space;
 * percentDecodedBytes checks every escape before decoding.
 */
#include "platform/data_url.h"

#include <array>

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Standard Base64 (padded or not) straight from the page's UTF-16 text: no Latin-1 copy of
// megabytes first. Any character outside the alphabet, or "=" anywhere but at the end, fails.
std::optional<QByteArray> decodeBase64(QStringView text) {
  // A 128-entry lookup built at compile time: each alphabet character maps to its six-bit value,
  // everything else to -1.
  static constexpr auto table = [] {
    std::array<qint8, 128> t{};
    t.fill(-1);
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[size_t(alphabet[i])] = qint8(i);
    return t;
  }();
  qsizetype n = text.size();
  int padding = 0;
  // At most two trailing "=" are stripped; a third stays in the text and fails as a character
  // outside the alphabet.
  while (n > 0 && padding < 2 && text[n - 1] == u'=') {
    --n;
    ++padding;
  }
  // Padding requires the whole length to be a multiple of four, so "QQ=" fails; unpadded, a single
  // leftover character cannot hold a byte.
  if ((padding && (n + padding) % 4 != 0) || n % 4 == 1) return std::nullopt;
  QByteArray out(n / 4 * 3 + (n % 4 ? n % 4 - 1 : 0), Qt::Uninitialized);
  const char16_t *in = text.utf16();
  auto *o = reinterpret_cast<unsigned char *>(out.data());
  int bad = 0;
  const auto value = [&](char16_t c) {
    const int v = table[c & 0x7f];
    // Errors are gathered without branching: a character above 0x7f or a -1 table entry sets bits,
    // and the result is checked once, after decoding.
    bad |= (c >> 7) | (v >> 7);
    return quint32(v & 0x3f);
  };
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4, o += 3) {
    const quint32 w =
        value(in[i]) << 18 | value(in[i + 1]) << 12 | value(in[i + 2]) << 6 | value(in[i + 3]);
    o[0] = uchar(w >> 16);
    o[1] = uchar(w >> 8);
    o[2] = uchar(w);
  }
  if (n - i >= 2) {
    quint32 w = value(in[i]) << 18 | value(in[i + 1]) << 12;
    if (n - i == 3) w |= value(in[i + 2]) << 6;
    *o++ = uchar(w >> 16);
    if (n - i == 3) *o = uchar(w >> 8);
  }
  if (bad) return std::nullopt;
  return out;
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
  if (std::optional<QByteArray> bytes = decodeBase64(payload())) return bytes;
  // Some pages wrap long payloads: line ends and blanks are no part of them.
  QString compact;
  compact.reserve(payload().size());
  for (const QChar c : payload())
    if (!c.isSpace()) compact.append(c);
  // When removing white space changed nothing, a second decode would fail the same way, so it is
  // skipped.
  if (compact.size() == payload().size()) return std::nullopt;
  return decodeBase64(compact);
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
