/*
 * Reads the home-screen answer into a user built from data.user; success and message are only
 * checked for their types, after data and user.
 */
#include "models/home_screen_response.h"

#include "models/json_read.h"

HomeScreenResponse HomeScreenResponse::fromJson(const QJsonObject &body) {
  const QJsonObject data = jsonread::requiredObject(body, QStringLiteral("data"));
  const QJsonObject user = jsonread::requiredObject(data, QStringLiteral("user"));
  jsonread::requiredBool(body, QStringLiteral("success"));
  jsonread::requiredText(body, QStringLiteral("message"));
  return HomeScreenResponse(User::fromJson(user));
}
