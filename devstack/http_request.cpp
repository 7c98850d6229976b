#include "http_request.h"

QByteArray HttpRequest::header(QByteArrayView name) const {
  for (const auto &h : headers)
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
  for (const auto &h : headers)
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool HttpRequest::headerHasToken(QByteArrayView name, QByteArrayView token) const {
  for (const auto &h : headers) {
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray &part : h.second.split(','))
      if (QByteArrayView(part.trimmed()).compare(token, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QByteArray HttpRequest::bearerToken() const {
  const QByteArray value = header("authorization");
  if (value.size() < 8 ||
      QByteArrayView(value.left(7)).compare("bearer ", Qt::CaseInsensitive) != 0)
    return {};
  return value.mid(7).trimmed();
}

QByteArray HttpRequest::cookie(QByteArrayView name) const {
  for (const auto &h : headers) {
    if (h.first != "cookie") continue;
    for (const QByteArray &pair : h.second.split(';')) {
      const qsizetype eq = pair.indexOf('=');
      if (eq < 0) continue;
      if (pair.left(eq).trimmed() == name) return pair.mid(eq + 1).trimmed();
    }
  }
  return {};
}

QByteArray HttpRequest::mediaType() const {
  QByteArray type = header("content-type");
  const qsizetype semi = type.indexOf(';');
  if (semi >= 0) type.truncate(semi);
  return type.trimmed().toLower();
}
