#include "multipart_form.h"

namespace {

// The value of one parameter of a header value such as `form-data; name="x"`; none when the
// parameter is not there.
std::optional<QByteArray> parameter(const QByteArray &value, QByteArrayView key) {
  qsizetype i = 0;
  while (i < value.size()) {
    qsizetype semi = value.indexOf(';', i);
    // A quoted value may contain a semicolon.
    const qsizetype quote = value.indexOf('"', i);
    if (quote >= 0 && semi > quote) {
      const qsizetype closing = value.indexOf('"', quote + 1);
      semi = closing < 0 ? -1 : value.indexOf(';', closing);
    }
    const QByteArray item = value.mid(i, semi < 0 ? -1 : semi - i).trimmed();
    const qsizetype eq = item.indexOf('=');
    if (eq > 0 && QByteArrayView(item.left(eq).trimmed()).compare(key, Qt::CaseInsensitive) == 0) {
      QByteArray v = item.mid(eq + 1).trimmed();
      if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        v = v.mid(1, v.size() - 2);
        v.replace("\\\"", "\"");
        v.replace("\\\\", "\\");
      }
      return v;
    }
    if (semi < 0) break;
    i = semi + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MultipartForm> MultipartForm::parse(const QByteArray &contentType,
                                                  const QByteArray &body, int maxParts) {
  const QByteArray boundary = parameter(contentType, "boundary").value_or(QByteArray());
  if (boundary.isEmpty() || boundary.size() > 200) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  MultipartForm form;

  qsizetype pos = body.indexOf(delimiter);
  if (pos < 0) return std::nullopt;
  while (true) {
    pos += delimiter.size();
    if (body.mid(pos, 2) == "--") return form;  // closing delimiter
    // Transport padding, then the line break that ends the delimiter line.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.mid(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
    const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
    if (next < 0) return std::nullopt;
    Part part;
    qsizetype dataStart;
    if (body.mid(pos, 2) == "\r\n") {
      dataStart = pos + 2;  // a part without headers
    } else {
      if (headEnd < 0 || headEnd > next) return std::nullopt;
      for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
        const QByteArray l = line.trimmed();
        const qsizetype colon = l.indexOf(':');
        if (colon <= 0) return std::nullopt;
        const QByteArray name = l.left(colon).trimmed().toLower();
        const QByteArray value = l.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
          if (!value.toLower().startsWith("form-data")) return std::nullopt;
          part.name = QString::fromUtf8(parameter(value, "name").value_or(QByteArray()));
          // A file part has a file name, if only an empty one; a field may be called anything.
          if (const std::optional<QByteArray> fileName = parameter(value, "filename")) {
            part.isFile = true;
            part.fileName = QString::fromUtf8(*fileName);
          }
        } else if (name == "content-type") {
          part.contentType = value.toLower();
        }
      }
      dataStart = headEnd + 4;
    }
    if (dataStart > next) return std::nullopt;
    part.data = body.mid(dataStart, next - dataStart);
    if (part.name.isEmpty()) return std::nullopt;
    form.parts.append(part);
    if (form.parts.size() > maxParts) return std::nullopt;
    pos = next + 2;
  }
}

const MultipartForm::Part *MultipartForm::part(const QString &name) const {
  for (const Part &p : parts)
    if (p.name == name) return &p;
  return nullptr;
}
