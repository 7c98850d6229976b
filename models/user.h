#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user as the service describes it. Only the name and the e-mail are kept; the
// readings still check the types of the other fields they know, and raise JsonShapeError when a
// field has another type or the id is missing.
class User {
 public:
  User(QString name, std::optional<QString> email)
      : _name(std::move(name)), _email(std::move(email)) {}

  // The display name; empty while the user has not chosen a username.
  const QString &name() const { return _name; }
  const std::optional<QString> &email() const { return _email; }

  // Reads the user object of a login answer.
  static User fromLoginJson(const QJsonObject &json);
  // Reads the user object of the home-screen answer.
  static User fromJson(const QJsonObject &json);

 private:
  QString _name;
  std::optional<QString> _email;
};
