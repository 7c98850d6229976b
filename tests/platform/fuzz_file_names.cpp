// libFuzzer target for the safe file name made of outside text (a page's download name, a phone's
// file name). The first byte says how the rest is read: UTF-8, or UTF-16 code units as they come
// (lone surrogates included). The safe name must keep every promise of safeFileName, be its own
// safe name, and lead to a new file in the folder it is given, also when it is taken there.
#include "platform/file_names.h"
#include "tests/fuzz/fuzz_check.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace {

using fuzzcheck::fault;

bool isDirection(char16_t u) {
  return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) ||
         (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

// Windows' device names, in any case, before the first dot, blanks at their end ignored.
bool isDeviceName(const QString &name) {
  QString base = name.section(u'.', 0, 0);
  while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
  base = base.toUpper();
  static const QStringList fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (fixed.contains(base)) return true;
  if (base.size() != 4 || !(base.startsWith(u"COM") || base.startsWith(u"LPT"))) return false;
  const char16_t d = base.at(3).unicode();
  return (d >= u'0' && d <= u'9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
}

void check(const QString &safe) {
  if (safe.isEmpty()) fault("empty", safe);
  if (safe == u"." || safe == u"..") fault("a dot name", safe);
  if (safe.size() > 120) fault("longer than 120 code units", safe);
  if (safe.toUtf8().size() > 240) fault("longer than 240 bytes", safe);
  if (safe.front() == u'.' || safe.front().isSpace()) fault("starts with a dot or blank", safe);
  if (safe.back() == u'.' || safe.back().isSpace()) fault("ends with a dot or blank", safe);
  for (qsizetype i = 0; i < safe.size(); ++i) {
    const char16_t u = safe.at(i).unicode();
    if (u < 32 || QStringView(u"<>:\"/\\|?*").contains(QChar(u)) || isDirection(u))
      fault("a character a file system refuses", safe);
    if (QChar::isHighSurrogate(u)) {
      if (i + 1 == safe.size() || !QChar::isLowSurrogate(safe.at(i + 1).unicode()))
        fault("a lone surrogate", safe);
      ++i;
    } else if (QChar::isLowSurrogate(u)) {
      fault("a lone surrogate", safe);
    }
  }
  if (isDeviceName(safe)) fault("a device name", safe);
}

// A folder of this run's own, removed when the run ends.
const QString &scratchFolder() {
  static const QTemporaryDir folder;
  static const QString path = folder.path();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const char *text = reinterpret_cast<const char *>(data) + 1;
  const qsizetype length = qsizetype(size - 1);
  const QString name = data[0] & 1 ? QString::fromUtf8(text, length)
                                   : QString(reinterpret_cast<const QChar *>(text), length / 2);

  const QString safe = safeFileName(name);
  check(safe);
  if (safeFileName(safe) != safe) fault("the safe name is not its own safe name", safe);
  if (isImageName(safe) && !mimeFromName(safe).startsWith(u"image/"))
    fault("a picture's name without a picture's type", safe);

  // A new file in the folder, whether or not the name is taken there.
  const QString folder = scratchFolder();
  const QString free = uniqueFile(folder, safe);
  if (QFileInfo(free).absolutePath() != folder || QFileInfo::exists(free))
    fault("the free name is outside the folder or taken", safe);
  QFile taken(free);
  if (!taken.open(QIODevice::WriteOnly)) fault("the free name cannot be created", safe);
  taken.close();
  const QString next = uniqueFile(folder, safe);
  QFile::remove(free);
  if (next == free || QFileInfo(next).absolutePath() != folder)
    fault("the next free name is outside the folder or taken", safe);
  return 0;
}
