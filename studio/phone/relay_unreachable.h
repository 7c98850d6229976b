#pragma once

#include <QString>

#include <stdexcept>

// The relay could not be reached: no connection, a time-out, a broken connection or an answer
// that is not a valid WebSocket opening. The phone link treats it as a lost connection.
class RelayUnreachable : public std::runtime_error {
 public:
  explicit RelayUnreachable(const QString &text) : std::runtime_error(text.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};
