#include "platform/part_file.h"

#include "platform/console.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace {

// The part of the final name that the temporary name shows, so a file manager tells what is
// being written; short enough that the whole temporary name stays within 255 bytes.
constexpr qsizetype kShownNameLength = 60;

QString randomHex() {
  std::array<quint32, 2> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words.data()), 8).toHex());
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

#ifdef Q_OS_UNIX
// Renames without ever replacing: the kernel's no-replace rename where the file system has it,
// else a hard link (which fails on an existing name) and the removal of the old name, else a
// look before an ordinary rename on file systems that have neither.
int renameNoReplace(const QByteArray &from, const QByteArray &to) {
#ifdef Q_OS_LINUX
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (::link(from.constData(), to.constData()) == 0) {
    ::unlink(from.constData());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EXDEV) return errno;
  struct stat st {};
  if (::lstat(to.constData(), &st) == 0) return EEXIST;
  return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
#endif

}  // namespace

PartFile::~PartFile() { discard(); }

QString PartFile::tempPathFor(const QString &folder, const QString &name) {
  QString shown = name.left(kShownNameLength);
  if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
  return QDir(folder).filePath(shown + u'.' + randomHex() + QString(suffix));
}

bool PartFile::adopt(const QString &tempPath) {
  discard();
  _error.clear();
  const QFileInfo info(tempPath);
  if (!info.fileName().endsWith(suffix) || info.isSymLink() || !info.isFile()) {
    _error = QStringLiteral("no file at %1").arg(tempPath);
    return false;
  }
  auto file = std::make_unique<QFile>(tempPath);
  if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
    _error = file->errorString();
    return false;
  }
#ifdef Q_OS_UNIX
  ::flock(file->handle(), LOCK_EX | LOCK_NB);
#endif
  _written = file->size();
  _file = std::move(file);
  return true;
}

bool PartFile::open(const QString &folder, const QString &name) {
  discard();
  _error.clear();
  _written = 0;
  // A fresh random part per attempt: two saves of the same name at once get two files.
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto file = std::make_unique<QFile>(tempPathFor(folder, name));
    // NewOnly fails when anything (a file, a folder, a dangling link) is there; Unbuffered makes
    // every write reach the file at once, so its error is seen at the write that failed.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
      _error = file->errorString();
      if (QFileInfo::exists(QFileInfo(file->fileName()).absolutePath())) continue;
      return false;
    }
#ifdef Q_OS_UNIX
    ::flock(file->handle(), LOCK_EX | LOCK_NB);
#endif
    _file = std::move(file);
    return true;
  }
  return false;
}

bool PartFile::write(QByteArrayView bytes) {
  if (!isOpen()) {
    if (_error.isEmpty()) _error = QStringLiteral("file not open");
    return false;
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 n = _file->write(bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      _error = _file->errorString();
      return false;
    }
    done += n;
    _written += n;
  }
  return true;
}

void PartFile::markOrigin(const QUrl &origin) {
  if (!isOpen() || !origin.isValid() || origin.isEmpty()) return;
  const QByteArray text = console::safeUrl(origin).toUtf8();
#ifdef Q_OS_LINUX
  // File systems without user attributes (some network and FAT mounts) answer ENOTSUP; the file
  // is saved all the same.
  ::fsetxattr(_file->handle(), "user.xdg.origin.url", text.constData(), size_t(text.size()), 0);
#elif defined(Q_OS_WIN)
  // Zone 3 is the Internet zone; the stream travels with the file when it is renamed.
  QFile zone(_file->fileName() + QStringLiteral(":Zone.Identifier"));
  if (zone.open(QIODevice::WriteOnly | QIODevice::Truncate))
    zone.write("[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + text + "\r\n");
#else
  Q_UNUSED(text);
#endif
}

bool PartFile::flushToDisk() {
  if (!_file->flush()) {
    _error = _file->errorString();
    return false;
  }
#ifdef Q_OS_UNIX
  if (::fsync(_file->handle()) != 0) {
    _error = errnoText(errno);
    return false;
  }
#endif
  return true;
}

bool PartFile::finishAs(const QString &finalPath) { return finish(finalPath, false); }

bool PartFile::finishReplacing(const QString &finalPath) { return finish(finalPath, true); }

bool PartFile::finish(const QString &finalPath, bool replace) {
  _existed = false;
  if (!isOpen()) {
    if (_error.isEmpty()) _error = QStringLiteral("file not open");
    return false;
  }
  if (!flushToDisk()) return false;
  const QString temp = _file->fileName();
#ifdef Q_OS_UNIX
  // Renamed while still open and locked, so no sweep can take it in between.
  const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(finalPath);
  const int error = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                            : renameNoReplace(from, to);
  if (error != 0) {
    _existed = error == EEXIST;
    _error = errnoText(error);
    return false;
  }
  _file->close();
  _file.reset();
  return true;
#else
  _file->close();
  if (replace && QFileInfo::exists(finalPath)) QFile::remove(finalPath);
  // QFile::rename refuses an existing destination.
  if (!QFile::rename(temp, finalPath)) {
    _existed = QFileInfo::exists(finalPath);
    _error = QStringLiteral("cannot rename %1").arg(temp);
    // Reopened for a further attempt or for discard(); nothing is written to it any more.
    _file->open(QIODevice::ReadWrite);
    return false;
  }
  _file.reset();
  return true;
#endif
}

void PartFile::discard() {
  if (!_file) return;
  const QString temp = _file->fileName();
  _file->close();
  _file.reset();
  QFile::remove(temp);
}

int PartFile::removeLeftovers(const QString &folder) {
  if (folder.isEmpty()) return 0;
  int removed = 0;
  // The browser engine writes a part file it carries under "<part>.download" until it is whole.
  const QStringList ours{QStringLiteral("*") + QString(suffix),
                         QStringLiteral("*") + QString(suffix) + QStringLiteral(".download")};
  const QFileInfoList entries =
      QDir(folder).entryInfoList(ours,
                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  // Ours carry the random part that tempPathFor() puts before the suffix; a file of the user's
  // that merely ends in the suffix is not ours and stays.
  static const QRegularExpression shape(QStringLiteral("\\.[0-9a-f]{16}") +
                                        QRegularExpression::escape(QString(suffix)) +
                                        QStringLiteral("(\\.download)?$"));
  for (const QFileInfo &entry : entries) {
    if (!shape.match(entry.fileName()).hasMatch()) continue;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    // A file that another running studio is writing is locked; a crashed one left no lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) ++removed;
    ::close(fd);
#else
    if (QFile::remove(entry.absoluteFilePath())) ++removed;
#endif
  }
  return removed;
}
