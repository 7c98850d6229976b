/*
 * Captures Qt log output: the constructor points the file-level state at its own list and installs
 * record(), which appends each message's text and then forwards it to the handler installed
 * before; the destructor puts that handler back and clears the state.
 */
#include "support/log_recorder.h"

#include <QtGlobal>

namespace testsupport {
namespace {

QStringList *g_lines = nullptr;
QtMessageHandler g_previous = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (g_lines) g_lines->append(text);
  if (g_previous) g_previous(type, context, text);
}

}  // namespace

LogRecorder::LogRecorder() {
  Q_ASSERT(!g_lines);
  g_lines = &_lines;
  g_previous = qInstallMessageHandler(record);
}

LogRecorder::~LogRecorder() {
  qInstallMessageHandler(g_previous);
  g_lines = nullptr;
  g_previous = nullptr;
}

bool LogRecorder::contains(const QString &text) const {
  for (const QString &line : _lines)
    if (line.contains(text)) return true;
  return false;
}

}  // namespace testsupport
