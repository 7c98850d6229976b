#pragma once

#include "models/user.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What a service operation answers. Fields carry the service's names; an operation fills only the
// fields its description names and leaves the others at their defaults.
struct ApiResult {
  bool success = false;
  QString message;
  bool invalidSession = false;
  std::optional<User> user;
  QJsonValue data;   // the service's `data`, as decoded JSON
  QJsonArray items;  // decoded JSON objects
};

struct UrlSetting {
  std::optional<QString> url;
};

struct WebviewStyleRules {
  QStringList hide_selectors;
  QList<QVariantMap> style_rules;
  // Whether the answer carried each list at all: an absent list keeps the built-in one, an empty
  // list given by the service replaces it.
  bool hideSelectorsGiven = false;
  bool styleRulesGiven = false;
};

// The service's answers read into the results above. Every reader raises JsonShapeError (see
// models/json_read.h) when the answer does not have the shape it demands, and nothing else.
namespace apianswer {

// The body as a JSON object; anything else (not JSON, a list, a bare value) is an error.
QJsonObject object(const QByteArray &body);
// Whether the call succeeded: status 200 and `success` true.
bool succeeded(int status, const QJsonObject &body);
// The service's message when it sent one, else the default.
QString messageOr(const QJsonObject &body, const QString &fallback);

// A login answer's token (`data.token`); none when `data` is no object or the token is absent or
// null.
std::optional<QString> loginToken(const QJsonObject &body);
// A login answer's user (`data.user`).
User loginUser(const QJsonObject &body);
// The session check's answer with its status: valid, or invalid (401 or `invalid_session`).
ApiResult session(int status, const QJsonObject &body);
// A settings answer's `url`.
UrlSetting urlSetting(const QJsonObject &body);
// The style rules answer: the hide selectors (texts) and style rules (objects), each when given.
WebviewStyleRules styleRules(const QJsonObject &body);
// The notifications answer's `items`, when given.
QJsonArray notificationItems(const QJsonObject &body);

}  // namespace apianswer
