#include "host/startup_guard.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// The context's texts are the program's own string literals, so keeping the pointers is safe.
struct Held {
  QtMsgType type;
  const char *file;
  int line;
  const char *function;
  const char *category;
  QString text;
};

QtMessageHandler previousHandler = nullptr;
QList<Held> &held() {
  static QList<Held> messages;
  return messages;
}

QString firstLine(const QString &text) {
  const QString line = text.section(u'\n', 0, 0).trimmed();
  return line.isEmpty() ? text.trimmed() : line;
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (type != QtFatalMsg) {
    held().append({type, context.file, context.line, context.function, context.category, text});
    return;
  }
  // The toolkit's first warning names the cause ("could not connect to display"); its fatal line
  // only says that no platform could start.
  QString reason;
  for (const Held &m : held())
    if (m.type != QtDebugMsg && m.type != QtInfoMsg) {
      reason = firstLine(m.text);
      break;
    }
  if (reason.isEmpty()) reason = firstLine(text);
  std::fflush(stdout);
  std::fprintf(stderr, "vexal_studio: cannot create the window: %s\n", qPrintable(reason));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

StartupGuard::StartupGuard() { previousHandler = qInstallMessageHandler(guardHandler); }

StartupGuard::~StartupGuard() {
  qInstallMessageHandler(previousHandler);
  const QList<Held> messages = std::exchange(held(), {});
  for (const Held &m : messages) {
    const QMessageLogContext context(m.file, m.line, m.function, m.category);
    if (previousHandler)
      previousHandler(m.type, context, m.text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(m.text));
  }
}
