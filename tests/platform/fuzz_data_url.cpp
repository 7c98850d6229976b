// libFuzzer target for data addresses. The input, read as UTF-8, is taken apart and must come
// together again from its parts; its payload read as base64 and with percent escapes must agree
// with plain readings written from the rules alone. Then the input's bytes, written into data
// addresses in both forms, must read back unchanged.
#include "platform/data_url.h"
#include "tests/fuzz/fuzz_check.h"

#include <QString>

#include <cstdint>

namespace {

using fuzzcheck::fault;

// Standard base64, padded or not, one character at a time: white space is skipped, any other
// character outside the alphabet fails, and "=" may only end it (at most two, to a multiple of 4).
std::optional<QByteArray> plainBase64(QStringView text) {
  static const QString alphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  QString s;
  for (const QChar c : text)
    if (!c.isSpace()) s.append(c);
  qsizetype end = s.size();
  int padding = 0;
  while (end > 0 && padding < 2 && s.at(end - 1) == u'=') {
    --end;
    ++padding;
  }
  if (padding && s.size() % 4 != 0) return std::nullopt;
  if (end % 4 == 1) return std::nullopt;
  QByteArray out;
  quint32 bits = 0;
  int count = 0;
  for (qsizetype i = 0; i < end; ++i) {
    const qsizetype v = alphabet.indexOf(s.at(i));
    if (v < 0) return std::nullopt;
    bits = bits << 6 | quint32(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.append(char((bits >> count) & 0xff));
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The payload's UTF-8 with every "%" and two hex digits read as that byte; a "%" without them
// fails.
std::optional<QByteArray> plainPercent(QStringView text) {
  const QByteArray raw = text.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i) != '%') {
      out.append(raw.at(i));
      continue;
    }
    if (i + 2 >= raw.size() || hexValue(raw.at(i + 1)) < 0 || hexValue(raw.at(i + 2)) < 0)
      return std::nullopt;
    out.append(char(hexValue(raw.at(i + 1)) * 16 + hexValue(raw.at(i + 2))));
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  const QString url = QString::fromUtf8(bytes);

  if (const std::optional<DataUrl> d = DataUrl::parse(url)) {
    const QStringList parameters = d->parameters();
    const QString again = url.left(5) + d->mimeType() +
                          (parameters.isEmpty() ? QString() : u';' + parameters.join(u';')) + u',' +
                          d->payload().toString();
    if (again != url) fault("the parts do not make the address again");
    if (d->base64Bytes() != plainBase64(d->payload())) fault("base64 read otherwise");
    if (d->percentDecodedBytes() != plainPercent(d->payload())) fault("escapes read otherwise");
  }

  // The input's bytes as a payload, under a type made of its first characters.
  QString type = QString::fromLatin1(bytes.left(12));
  type.remove(u';').remove(u',');
  const std::optional<DataUrl> b64 =
      DataUrl::parse(QStringLiteral("data:") + type + QStringLiteral(";base64,") +
                     QString::fromLatin1(bytes.toBase64()));
  if (!b64 || b64->mimeType() != type || !b64->isBase64() || b64->base64Bytes() != bytes)
    fault("a base64 address does not read back");
  const std::optional<DataUrl> escaped =
      DataUrl::parse(QStringLiteral("data:,") + QString::fromLatin1(bytes.toPercentEncoding()));
  if (!escaped || escaped->percentDecodedBytes() != bytes)
    fault("an escaped address does not read back");
  return 0;
}
