/*
 * Two readers of the service's user object that check field types but keep only the name and
 * email; a missing or null name reads as empty.
 */
#include "models/user.h"

#include "models/json_read.h"

using namespace jsonread;

User User::fromLoginJson(const QJsonObject &json) {
  // Called only for its check: a missing or non-integer id throws.
  requiredInteger(json, QStringLiteral("id"));
  const QString name = optionalText(json, QStringLiteral("name")).value_or(QString());
  optionalText(json, QStringLiteral("username"));
  const auto email = optionalText(json, QStringLiteral("email"));
  // Results are dropped; each key must be text, null or absent.
  for (const char *key : {"email_verified_at", "created_at", "updated_at"})
    optionalText(json, QLatin1String(key));
  return User(name, email);
}

User User::fromJson(const QJsonObject &json) {
  requiredInteger(json, QStringLiteral("id"));
  const QString name = optionalText(json, QStringLiteral("name")).value_or(QString());
  optionalText(json, QStringLiteral("username"));
  const auto email = optionalText(json, QStringLiteral("email"));
  for (const char *key : {"email_verified_at", "first_name", "last_name", "profile_photo_url"})
    optionalText(json, QLatin1String(key));
  // created_at, updated_at and mobile may be of any type here.
  return User(name, email);
}
