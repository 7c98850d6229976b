/*
 * Writes console lines and strips secrets from addresses before they are logged: withoutUrlSecrets
 * finds each scheme-style address in a text, rewrites it through safeUrl, and then collapses any
 * data URL that is left to its bare scheme.
 */
#include "platform/console.h"

#include <QDebug>
#include <QRegularExpression>

namespace console {

void line(const QString &text) { qInfo().noquote() << text; }

QString safeUrl(const QUrl &url) {
  if (url.scheme().compare(u"data", Qt::CaseInsensitive) == 0) return QStringLiteral("data:");
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
      .toString(QUrl::FullyEncoded);
}

QString withoutUrlSecrets(const QString &text) {
  // The lookbehind makes each match begin at the first letter of its scheme, never at a later
  // letter of the same word.
  static const QRegularExpression address(
      QStringLiteral(R"((?<![A-Za-z0-9+.-])[A-Za-z][A-Za-z0-9+.-]*://[^\s"'<>]+)"));
  static const QRegularExpression dataUrl(QStringLiteral(R"(\bdata:[^\s"'<>]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  auto it = address.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += safeUrl(QUrl(m.captured(), QUrl::TolerantMode));
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  // This runs after the loop, so data URLs, which carry no "//", are cut down too.
  return out.replace(dataUrl, QStringLiteral("data:"));
}

}  // namespace console
