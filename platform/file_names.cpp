#include "platform/file_names.h"

#include "platform/part_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

constexpr int kMaxNameLength = 120;
// Linux and macOS file systems take at most 255 bytes of UTF-8 per name; this leaves room for the
// " (n)" that uniqueFile may add.
constexpr int kMaxNameBytes = 240;
constexpr int kCreateAttempts = 50;

// Invisible characters that change how a name reads: zero-width ones, direction marks and
// overrides ("invoice" + U+202E + "gnp.exe" shows as "invoiceexe.png"), isolates, the byte-order
// mark.
bool isFormatChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) ||
         (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

bool isInvalidNameChar(QChar c) {
  switch (c.unicode()) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return c.unicode() < 32 || isFormatChar(c);
  }
}

bool isBlank(QChar c) { return c.isSpace(); }

QString withoutLeadingDotsAndBlanks(QString s) {
  qsizetype i = 0;
  while (i < s.size() && (s.at(i) == u'.' || isBlank(s.at(i)))) ++i;
  return s.mid(i);
}

// Windows drops trailing dots and blanks when it creates a file, so "a.png." would silently
// become another name than the one checked for uniqueness.
QString withoutTrailingDotsAndBlanks(QString s) {
  qsizetype n = s.size();
  while (n > 0 && (s.at(n - 1) == u'.' || isBlank(s.at(n - 1)))) --n;
  s.truncate(n);
  return s;
}

// Device names that Windows reserves in every folder, with or without an extension.
bool isReservedDeviceName(const QString &name) {
  const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
  static const QStringList fixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                    QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
  if (fixed.contains(base)) return true;
  if (base.size() == 4 &&
      (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
    const QChar d = base.at(3);
    // COM0 and LPT0 are reserved too, as are the superscript digits 1 to 3.
    return (d >= u'0' && d <= u'9') || d == QChar(0x00B9) || d == QChar(0x00B2) ||
           d == QChar(0x00B3);
  }
  return false;
}

}  // namespace

QString safeFileName(const QString &name) {
  QString s = name;
  s.replace(u'\\', u'/');
  s = s.mid(s.lastIndexOf(u'/') + 1);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    const bool pairedHigh = c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
    if (pairedHigh) {
      ++i;
      continue;
    }
    // A lone half of a surrogate pair has no file-system encoding.
    if (isInvalidNameChar(c) || c.isSurrogate()) s[i] = u'_';
  }
  // Leading dots and blanks in any mix (". .x" too), so that no name turns into a hidden file.
  s = withoutLeadingDotsAndBlanks(s.trimmed());
  if (s.isEmpty()) s = QStringLiteral("file");
  if (s.size() > kMaxNameLength) {
    s = s.right(kMaxNameLength);
    // The cut must not leave half of a surrogate pair, and the kept end must not start with a
    // dot or a blank either.
    if (s.at(0).isLowSurrogate()) s.remove(0, 1);
    s = withoutLeadingDotsAndBlanks(s);
  }
  // 120 code units of a script outside Latin take up to 360 bytes: cut further from the front
  // (again keeping the end) until the name fits the byte limit.
  while (s.toUtf8().size() > kMaxNameBytes) {
    s.remove(0, s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1);
    s = withoutLeadingDotsAndBlanks(s);
  }
  s = withoutTrailingDotsAndBlanks(s);
  if (s.isEmpty()) s = QStringLiteral("file");
  if (isReservedDeviceName(s)) {
    // The mark goes in front while both limits leave room for it, else over the first letter.
    if (s.size() < kMaxNameLength && s.toUtf8().size() < kMaxNameBytes)
      s.prepend(u'_');
    else
      s[0] = u'_';
  }
  return s;
}

namespace detail {

QString _extension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0 || dot == name.size() - 1) return {};
  return name.mid(dot + 1).toLower();
}

}  // namespace detail

bool makePrivateFolder(const QString &folder, ExistingFolder existing) {
  constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QFileInfo info(folder);
  if (info.isDir()) {
    if (existing == ExistingFolder::narrow) QFile::setPermissions(folder, kPrivate);
    return true;
  }
  const QString parent = info.absolutePath();
  if (!QDir().mkpath(parent)) return false;
  // Made with its final permissions, so it is never open to others, not even for a moment.
  return QDir().mkdir(folder, kPrivate) || QFileInfo(folder).isDir();
}

bool isSameFile(const QString &a, const QString &b) {
  const QFileInfo first(a);
  const QFileInfo second(b);
  // Only existing entries have a canonical path to compare.
  if (first.exists() && second.exists()) return first == second;
#ifdef Q_OS_WIN
  constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif
  return QDir::cleanPath(first.absoluteFilePath())
             .compare(QDir::cleanPath(second.absoluteFilePath()), kNameCase) == 0;
}

QString uniqueFile(const QString &folder, const QString &name) {
  const QDir dir(folder);
  const QString first = dir.filePath(name);
  if (!QFileInfo::exists(first) && !QFileInfo(first).isSymLink()) return first;
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  for (qint64 n = 1;; ++n) {
    const QString candidate =
        dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem, QString::number(n), ext));
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
  }
}

QCoro::Task<CreatedFile> createUniqueFile(QString folder, QString name) {
  if (!QDir().mkpath(folder))
    co_return CreatedFile{{}, QStringLiteral("Could not create the folder (%1)").arg(folder)};
  const QString safe = safeFileName(name);
  QString lastError;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const QString path = uniqueFile(folder, safe);
    QFile file(path);
    // NewOnly fails when anything (a file, a folder, a dangling link) is there meanwhile.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      file.close();
      co_return CreatedFile{path, {}};
    }
    lastError = file.errorString();
  }
  co_return CreatedFile{{},
                        QStringLiteral("Could not create a unique file (%1): %2")
                            .arg(QDir(folder).filePath(safe), lastError)};
}

CreatedFile finishUniqueFile(PartFile &part, const QString &folder, const QString &name) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const QString path = uniqueFile(folder, name);
    if (part.finishAs(path)) return CreatedFile{path, {}};
    if (!part.existed()) return CreatedFile{{}, part.errorString()};
  }
  return CreatedFile{
      {}, QStringLiteral("Could not create a unique file (%1)").arg(QDir(folder).filePath(name))};
}

bool isImageName(const QString &name) {
  static const QStringList images = {QStringLiteral("png"), QStringLiteral("jpg"),
                                     QStringLiteral("jpeg"), QStringLiteral("webp"),
                                     QStringLiteral("gif")};
  return images.contains(detail::_extension(name));
}

QString extensionForImageMime(const QString &mime) {
  const QString m = mime.toLower();
  if (m.contains(QLatin1String("png"))) return QStringLiteral(".png");
  if (m.contains(QLatin1String("webp"))) return QStringLiteral(".webp");
  if (m.contains(QLatin1String("gif"))) return QStringLiteral(".gif");
  return QStringLiteral(".jpg");
}

QString withImageExtension(const QString &name, const QString &mime) {
  if (!detail::_extension(name).isEmpty() ||
      !mime.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
    return name;
  return name + extensionForImageMime(mime);
}

QString mimeFromName(const QString &name) {
  const QString ext = detail::_extension(name);
  if (ext == u"png") return QStringLiteral("image/png");
  if (ext == u"jpg" || ext == u"jpeg") return QStringLiteral("image/jpeg");
  if (ext == u"webp") return QStringLiteral("image/webp");
  if (ext == u"gif") return QStringLiteral("image/gif");
  if (ext == u"bmp") return QStringLiteral("image/bmp");
  if (ext == u"heic") return QStringLiteral("image/heic");
  if (ext == u"mp4") return QStringLiteral("video/mp4");
  if (ext == u"mov") return QStringLiteral("video/quicktime");
  if (ext == u"pdf") return QStringLiteral("application/pdf");
  // Other names: the type the shared MIME database gives their extension (only the extension,
  // as above, so ".png" alone or "x." stay untyped).
  if (!ext.isEmpty()) {
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) return type.name();
  }
  return QStringLiteral("application/octet-stream");
}

QString humanSize(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  if (bytes < 1048576) return QStringLiteral("%1 KB").arg(bytes / 1024);
  // Tenths of a MiB, halves rounded up, in integers so that 1.25 MiB is exactly "1.3 MB".
  const qint64 tenths = (bytes * 10 + 524288) / 1048576;
  return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
}
