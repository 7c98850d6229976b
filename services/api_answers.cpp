/*
 * Turns raw service answers into typed results. object parses the body once into a JSON object,
 * and the other readers work on that object. Readers of optional fields treat an absent or null
 * field as not given and throw JsonShapeError when it is present with the wrong type. succeeded,
 * messageOr and session decide an outcome and its wording from the HTTP status together with the
 * body's success flag.
 */
#include "services/api_answers.h"

#include "models/json_read.h"

#include <QJsonDocument>

namespace apianswer {

QJsonObject object(const QByteArray &body) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  // The message carries the parser's own error text.
  if (error.error != QJsonParseError::NoError)
    throw JsonShapeError(("answer is not JSON: " + error.errorString()).toStdString());
  // Valid JSON that is a list or a bare value is rejected here.
  if (!doc.isObject()) throw JsonShapeError("answer is not a JSON object");
  return doc.object();
}

bool succeeded(int status, const QJsonObject &body) {
  const QJsonValue success = body.value(QStringLiteral("success"));
  // Both conditions are required: a 200 whose success is missing, false or a string fails, and so
  // does success true with any other status.
  return status == 200 && success.isBool() && success.toBool();
}

QString messageOr(const QJsonObject &body, const QString &fallback) {
  return jsonread::optionalText(body, QStringLiteral("message")).value_or(fallback);
}

std::optional<QString> loginToken(const QJsonObject &body) {
  const QJsonValue data = body.value(QStringLiteral("data"));
  if (!data.isObject()) return std::nullopt;
  const QJsonValue token = data.toObject().value(QStringLiteral("token"));
  // An absent or null token means none; any other non-text value is handed to requiredText.
  if (token.isUndefined() || token.isNull()) return std::nullopt;
  return jsonread::requiredText(data.toObject(), QStringLiteral("token"));
}

User loginUser(const QJsonObject &body) {
  const QJsonValue data = body.value(QStringLiteral("data"));
  if (!data.isObject()) throw JsonShapeError("field 'data' is not an object");
  // Unlike loginToken, a missing or non-object data is an error here.
  return User::fromLoginJson(jsonread::requiredObject(data.toObject(), QStringLiteral("user")));
}

ApiResult session(int status, const QJsonObject &body) {
  ApiResult r;
  if (succeeded(status, body)) {
    r.success = true;
    r.message = messageOr(body, QStringLiteral("Session valid"));
    return r;
  }
  const QJsonValue invalid = body.value(QStringLiteral("invalid_session"));
  // Invalid on status 401 or a true invalid_session; e.g. a 403 without the flag falls back to
  // "Session check failed".
  r.invalidSession = status == 401 || (invalid.isBool() && invalid.toBool());
  r.message = messageOr(body, r.invalidSession ? QStringLiteral("Session expired. You have been "
                                                                "logged in from another device.")
                                               : QStringLiteral("Session check failed"));
  return r;
}

UrlSetting urlSetting(const QJsonObject &body) {
  UrlSetting setting;
  setting.url = jsonread::optionalText(body, QStringLiteral("url"));
  return setting;
}

WebviewStyleRules styleRules(const QJsonObject &body) {
  WebviewStyleRules rules;
  const QJsonValue selectors = body.value(QStringLiteral("hide_selectors"));
  // Absent or null leaves hideSelectorsGiven false; an empty array sets it with an empty list.
  if (!selectors.isUndefined() && !selectors.isNull()) {
    if (!selectors.isArray()) throw JsonShapeError("field 'hide_selectors' is not a list");
    rules.hideSelectorsGiven = true;
    for (const QJsonValue &s : selectors.toArray()) {
      // One non-text element rejects the whole answer rather than being skipped.
      if (!s.isString()) throw JsonShapeError("a hide selector is not text");
      rules.hide_selectors.append(s.toString());
    }
  }
  const QJsonValue styleRules = body.value(QStringLiteral("style_rules"));
  if (!styleRules.isUndefined() && !styleRules.isNull()) {
    if (!styleRules.isArray()) throw JsonShapeError("field 'style_rules' is not a list");
    rules.styleRulesGiven = true;
    for (const QJsonValue &rule : styleRules.toArray()) {
      if (!rule.isObject()) throw JsonShapeError("a style rule is not an object");
      rules.style_rules.append(rule.toObject().toVariantMap());
    }
  }
  return rules;
}

QJsonArray notificationItems(const QJsonObject &body) {
  const QJsonValue items = body.value(QStringLiteral("items"));
  // Absent or null items give an empty array rather than an error.
  if (items.isUndefined() || items.isNull()) return {};
  if (!items.isArray()) throw JsonShapeError("field 'items' is not a list");
  return items.toArray();
}

}  // namespace apianswer
