#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Keeps every message the process writes while it lives (and still lets them through to the
// handler before it), so a test can look for a line, or for a text that must never be written.
// One at a time.
class LogRecorder {
 public:
  LogRecorder();
  ~LogRecorder();
  LogRecorder(const LogRecorder &) = delete;
  LogRecorder &operator=(const LogRecorder &) = delete;

  const QStringList &lines() const { return _lines; }
  void clear() { _lines.clear(); }
  // Whether a line holds `text`.
  bool contains(const QString &text) const;

 private:
  QStringList _lines;
};

}  // namespace testsupport
