// libFuzzer target for the stand-in's multipart/form-data reader. An even first byte feeds a
// content type (the first line) and a body as they come: what is read keeps the part limit, names
// every part and takes its data from the body. An odd one builds a form from the input as a
// browser writes it (quotes and line breaks of names escaped with percent signs) under a boundary
// made of the input: it must read back part for part, plain fields as fields and files as files.
#include "devstack/multipart_form.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>

namespace {

using fuzzcheck::fault;

constexpr int kMaxParts = 8;

void asTheyCome(const QByteArray &input) {
  const qsizetype line = input.indexOf('\n');
  if (line < 0) return;
  const QByteArray body = input.mid(line + 1);
  const std::optional<MultipartForm> form = MultipartForm::parse(input.left(line), body, kMaxParts);
  if (!form) return;
  if (form->parts.size() > kMaxParts) fault("more parts than the limit");
  for (const MultipartForm::Part &part : form->parts) {
    if (part.name.isEmpty()) fault("a part without a name");
    if (!body.contains(part.data)) fault("part data that is not in the body");
    if (!part.isFile && !part.fileName.isEmpty()) fault("a field with a file name");
  }
}

// A name as a browser writes it between quotes.
QByteArray quoted(QByteArray name) {
  name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
  return '"' + name + '"';
}

void builtByABrowser(const QByteArray &input) {
  const QList<QByteArray> fields = input.split('\xff');
  // A boundary of RFC 2046's characters, quoted where a parameter needs it.
  QByteArray boundary;
  for (const char c : fields.first())
    if (QByteArrayView("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'()+_,-./:=?")
            .contains(c) &&
        boundary.size() < 70)
      boundary.append(c);
  if (boundary.isEmpty()) boundary = "b";
  QList<MultipartForm::Part> sent;
  QByteArray body;
  for (qsizetype i = 1; i + 1 < fields.size() && sent.size() < kMaxParts; i += 2) {
    MultipartForm::Part part;
    QByteArray name = fields[i];
    // Backslashes stay out of names: between quotes some readers take them as escapes.
    name.replace('\\', '/');
    part.isFile = name.startsWith('@');
    if (part.isFile) name.remove(0, 1);
    if (name.isEmpty()) name = "n";
    part.name = QString::fromUtf8(name);
    if (part.name.toUtf8() != name) continue;  // not UTF-8: no name a browser sends
    part.data = fields[i + 1];
    // Data that holds the delimiter (also right after the blank line) needs another boundary.
    if (("\r\n" + part.data).contains("\r\n--" + boundary)) continue;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(name);
    if (part.isFile) {
      part.fileName = part.name + QStringLiteral(".png");
      body += "; filename=" + quoted(part.fileName.toUtf8()) + "\r\nContent-Type: image/png";
    }
    body += "\r\n\r\n" + part.data + "\r\n";
    sent.append(part);
  }
  body += "--" + boundary + "--\r\n";
  const std::optional<MultipartForm> form =
      MultipartForm::parse("multipart/form-data; boundary=\"" + boundary + '"', body, kMaxParts);
  if (!form) fault("a browser's form is refused");
  if (form->parts.size() != sent.size()) fault("another number of parts");
  for (qsizetype i = 0; i < sent.size(); ++i) {
    const MultipartForm::Part &a = sent[i], &b = form->parts[i];
    const QString name = QString(a.name)
                             .replace(u'"', QLatin1String("%22"))
                             .replace(u'\r', QLatin1String("%0D"))
                             .replace(u'\n', QLatin1String("%0A"));
    if (b.name != name || b.data != a.data) fault("a part reads back otherwise");
    if (b.isFile != a.isFile) fault("a field read as a file or a file as a field");
    if (a.isFile && b.fileName != QString(name + QStringLiteral(".png")))
      fault("a file name reads back otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  if (data[0] & 1)
    builtByABrowser(input);
  else
    asTheyCome(input);
  return 0;
}
