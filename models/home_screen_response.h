#pragma once

#include "models/user.h"

#include <QJsonObject>

// The answer of the home-screen endpoint. Reading raises JsonShapeError when `data.user` is not an
// object, `success` is not a boolean or `message` is not text (a missing message included).
class HomeScreenResponse {
 public:
  explicit HomeScreenResponse(User user) : _user(std::move(user)) {}

  const User &user() const { return _user; }

  static HomeScreenResponse fromJson(const QJsonObject &body);

 private:
  User _user;
};
