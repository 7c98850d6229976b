#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <cstdlib>

// What the fuzz targets share: how a broken property stops the run (libFuzzer keeps the input
// that did it), and the rules of HTTP/1.1 that more than one reader must keep.
namespace fuzzcheck {

[[noreturn]] inline void fault(const char *what, const QString &input = {}) {
  if (input.isEmpty())
    std::fprintf(stderr, "property broken: %s\n", what);
  else
    std::fprintf(stderr, "property broken: %s: \"%s\"\n", what, input.toUtf8().constData());
  std::abort();
}

// A token of RFC 9110: what a method or a field name is made of.
inline bool isToken(QByteArrayView s) {
  if (s.isEmpty()) return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          QByteArrayView("!#$%&'*+-.^_`|~").contains(c)))
      return false;
  return true;
}

inline bool isDigits(QByteArrayView s) {
  if (s.isEmpty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace fuzzcheck
