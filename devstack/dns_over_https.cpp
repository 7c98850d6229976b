/*
 * Answers DNS-over-HTTPS queries in the JSON form from the options' name table. handle() checks
 * the method, the accepted type, the name and the record type, then asks lookup() for an address
 * and shapes the reply like a resolver's JSON, with Status 3 when the name is unknown.
 */
#include "dns_over_https.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

DnsOverHttps::DnsOverHttps(const DevstackOptions &options) : _options(options) {}

QString DnsOverHttps::lookup(const QString &name) const {
  // An exact entry beats any wildcard. The loop tries suffixes from the first dot on, so for
  // "a.b.test" it checks "*.b.test" before "*.test"; a wildcard never covers its own bare domain.
  if (const auto it = _options.dnsTable.constFind(name); it != _options.dnsTable.cend()) return *it;
  // The longest wildcard that covers the name wins.
  for (qsizetype dot = name.indexOf(u'.'); dot >= 0; dot = name.indexOf(u'.', dot + 1)) {
    const auto it = _options.dnsTable.constFind(QStringLiteral("*") + name.mid(dot));
    if (it != _options.dnsTable.cend()) return *it;
  }
  return {};
}

HttpResponse DnsOverHttps::handle(const HttpRequest &request) {
  const bool wireEndpoint = request.path == QLatin1String("/dns-query");
  // Every reply, errors included, gets the content type of the endpoint it came through.
  auto answer = [&](int status, const QJsonObject &body) {
    HttpResponse r = HttpResponse::json(status, body);
    r.setHeader("content-type",
                wireEndpoint ? "application/dns-json" : "application/json; charset=UTF-8");
    return r;
  };
  if (request.method != "GET" && request.method != "HEAD")
    return answer(405, {{"error", "Use GET with name and type"}});
  // The second endpoint speaks JSON only to clients that ask for it; the binary DNS form is
  // not offered here.
  if (wireEndpoint && !request.header("accept").contains("application/dns-json") &&
      request.query.queryItemValue(QStringLiteral("ct")) != QLatin1String("application/dns-json"))
    return answer(415, {{"error", "Send Accept: application/dns-json"}});

  QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).toLower();
  // A trailing dot is dropped, so "host.test." and "host.test" find the same entry.
  if (name.endsWith(u'.')) name.chop(1);
  // Each label is 1 to 63 characters, starting and ending with a letter, digit or underscore; an
  // empty label, as in "a..b", fails the whole name.
  static const QRegularExpression label(QStringLiteral("^[a-z0-9_]([a-z0-9_-]{0,61}[a-z0-9_])?$"));
  bool valid = !name.isEmpty() && name.size() <= 253;
  for (const QString &part : name.split(u'.')) valid = valid && label.match(part).hasMatch();
  if (!valid) return answer(400, {{"error", "Invalid name"}});

  const QString typeText = request.query.queryItemValue(QStringLiteral("type")).toUpper();
  // No type means A; "AAAA" or "28" means AAAA, in any letter case.
  int type = 1;
  if (typeText == QLatin1String("AAAA") || typeText == QLatin1String("28")) {
    type = 28;
  } else if (!typeText.isEmpty() && typeText != QLatin1String("A") &&
             typeText != QLatin1String("1")) {
    return answer(400, {{"error", "Only A and AAAA records are served"}});
  }

  const QString address = lookup(name);
  const QJsonArray question{QJsonObject{{"name", name + u'.'}, {"type", type}}};
  QJsonObject body{{"Status", 0}, {"TC", false}, {"RD", true},          {"RA", true},
                   {"AD", false}, {"CD", false}, {"Question", question}};
  if (address.isEmpty()) {
    body["Status"] = 3;  // NXDOMAIN
    return answer(200, body);
  }
  const QHostAddress parsed(address);
  const bool v4 = parsed.protocol() == QAbstractSocket::IPv4Protocol;
  // A name whose address is of the other family gets Status 0 and no Answer, an empty reply rather
  // than NXDOMAIN.
  if ((type == 1 && v4) || (type == 28 && !v4)) {
    body["Answer"] = QJsonArray{QJsonObject{
        {"name", name + u'.'}, {"type", type}, {"TTL", 300}, {"data", parsed.toString()}}};
  }
  return answer(200, body);
}
