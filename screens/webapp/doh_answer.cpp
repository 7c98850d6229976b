/*
 * Turns a DNS-over-HTTPS JSON reply body into a DohAnswer for one host. decodeBody first turns the
 * bytes into text using the charset the content type names. readDohAnswer then parses that text,
 * walks the "Answer" array and stops at the first IPv4 A record the DohPolicy admits, collecting
 * the refused records on the way so the caller can log them.
 */
#include "screens/webapp/doh_answer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace webapp {

namespace {

// Only the first "charset=" token counts. A name QStringDecoder does not know, such as
// "charset=foo", leaves the decoder invalid, and the body is then read as Latin-1, as it is when
// no charset is given.
QString decodeBody(const QByteArray &body, const QString &contentType) {
  static const QRegularExpression charset(QStringLiteral("charset=([\\w-]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = charset.match(contentType);
  if (m.hasMatch()) {
    QStringDecoder decoder(m.captured(1).toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(body);
  }
  return QString::fromLatin1(body);
}

}  // namespace

DohAnswer readDohAnswer(const QByteArray &body, const QString &contentType, const QString &host,
                        const DohPolicy &policy) {
  DohAnswer answer;
  const QString text = decodeBody(body, contentType);
  QJsonParseError parseError;
  // The text goes back to UTF-8 because QJsonDocument parses bytes only as UTF-8. Decoding first
  // lets a body sent in another charset still parse.
  const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &parseError);
  // This also rejects valid JSON whose top level is an array or a scalar.
  if (parseError.error != QJsonParseError::NoError || !json.isObject()) {
    answer.error = QStringLiteral("bad JSON: ") + parseError.errorString();
    return answer;
  }
  const QJsonValue records = json.object().value(QStringLiteral("Answer"));
  // A reply without an "Answer" array yields neither an address nor an error, so the caller treats
  // it as no answer rather than as a provider failure.
  if (!records.isArray()) return answer;
  for (const QJsonValue &entry : records.toArray()) {
    const QJsonObject record = entry.toObject();
    // DNS type 1 is A. CNAME and other records in the same array, and entries without a type
    // (toInt gives 0), are passed over.
    if (record.value(QStringLiteral("type")).toInt() != 1) continue;
    const QString data = record.value(QStringLiteral("data")).toString();
    // An A record's data is a dotted address; anything else would be used as a place to connect.
    QHostAddress address;
    // Both tests are needed: setAddress also accepts IPv6 text, which the protocol check then
    // turns away.
    if (!address.setAddress(data) || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
    if (!policy.admits(host, address)) {
      answer.refused.append(data);
      continue;
    }
    // The first admitted record wins, and later records are not read.
    answer.address = address.toString();
    return answer;
  }
  return answer;
}

}  // namespace webapp
