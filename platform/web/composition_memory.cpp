/*
 * Keeps a three-line record in the file given at construction: the word software, a display
 * description and an ISO UTC time. rememberSoftware writes the whole record through QSaveFile, so
 * a reader sees the old file or the new one. remembersSoftware accepts the record only for the
 * same display and an age from zero up to maxAge. forget deletes the file, and an empty file name
 * turns all three into no-ops.
 */
#include "platform/web/composition_memory.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace web {
namespace {

const QString softwareWord = QStringLiteral("software");

}  // namespace

// Each variable is written as NAME=value, empty when unset, so two starts match only when all four
// agree. For example "QT_QPA_PLATFORM=;DISPLAY=:0;WAYLAND_DISPLAY=;XDG_SESSION_TYPE=x11".
QString CompositionMemory::currentDisplay() {
  QStringList parts;
  for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
    parts << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
  return parts.join(u';');
}

bool CompositionMemory::remembersSoftware(const QString &display, const QDateTime &now) const {
  QFile in(_file);
  if (_file.isEmpty() || !in.open(QIODevice::ReadOnly)) return false;
  // Three lines: the word, the display, the time it was found. Anything else is not trusted.
  const QStringList lines = QString::fromUtf8(in.read(4096)).split(u'\n');
  if (lines.size() < 3 || lines[0] != softwareWord || lines[1] != display) return false;
  const QDateTime found = QDateTime::fromString(lines[2], Qt::ISODate);
  // A recorded time later than now, as after the clock was set back, is refused rather than
  // counted as fresh.
  if (!found.isValid() || found > now) return false;
  return found.secsTo(now) <= std::chrono::seconds(maxAge).count();
}

void CompositionMemory::rememberSoftware(const QString &display, const QDateTime &now) {
  if (_file.isEmpty()) return;
  QSaveFile out(_file);
  const QByteArray text =
      (QStringList{softwareWord, display, now.toUTC().toString(Qt::ISODate)}.join(u'\n') + u'\n')
          .toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
    qWarning("web: cannot keep the view composition in %s", qPrintable(_file));
}

void CompositionMemory::forget() {
  if (!_file.isEmpty() && QFile::exists(_file)) QFile::remove(_file);
}

}  // namespace web
