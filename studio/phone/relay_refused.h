#pragma once

#include <QString>

#include <exception>
#include <string>

// The relay answered the WebSocket opening with an HTTP status other than 101 (for example
// because it does not accept the token for this room, or with a redirect, which is never
// followed).
class RelayRefused : public std::exception {
 public:
  explicit RelayRefused(int status)
      : _status(status), _text("RelayRefused(" + std::to_string(status) + ")") {}

  int status() const { return _status; }
  // "RelayRefused(403)"
  QString text() const { return QString::fromStdString(_text); }
  const char *what() const noexcept override { return _text.c_str(); }

 private:
  int _status;
  std::string _text;
};
