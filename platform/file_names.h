#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class PartFile;

// The studio's file-naming rules: safe names, unique names, extensions, MIME types and size texts.
// Downloads, shared files and files received from the phone all go through them.

// A name that can be written in any folder on any desktop system: no folder part, no character
// that a file system rejects, no leading dot, no trailing dot or blank, no reserved device name,
// at most 120 UTF-16 code units (the end is kept so the extension survives). Never empty.
QString safeFileName(const QString &name);

// A path in `folder` at which no file exists yet: `name` itself, else "stem (n).ext" with the
// smallest free n. The name is used unchanged.
QString uniqueFile(const QString &folder, const QString &name);

// The answer of createUniqueFile: the full path of the new empty file, or the reason it failed.
struct CreatedFile {
  QString path;
  QString error;
  bool ok() const { return !path.isEmpty(); }
};

// What to do with a private folder that exists already.
enum class ExistingFolder {
  keep,    // leave it as it is (the user's own folder)
  narrow,  // make it the user's alone as well (a folder of ours an older version made)
};

// Makes `folder` (with missing parents) for the user alone (0700): it holds what nobody else on
// the machine may read (the browser profile's cookies, the studio's data). Answers whether the
// folder is there.
bool makePrivateFolder(const QString &folder, ExistingFolder existing);

// Whether two paths lead to the same file or folder. When both exist: the same entry on disk,
// however each is written (another case on Windows, a link, a trailing separator, "./" or "../").
// Otherwise: the same cleaned absolute path, compared without regard to case on Windows, whose
// file systems do not tell "C:\Data" from "c:/data".
bool isSameFile(const QString &a, const QString &b);

// Creates `folder` (with missing parents) and in it a new empty file under the safe, unique form
// of `name`. The file is created exclusively, so two saves running at the same time never share
// a file: the loser of a race takes the next free number. Gives up after 50 failed attempts.
QCoro::Task<CreatedFile> createUniqueFile(QString folder, QString name);

// Gives a whole part file its final name in `folder`: the unique form of `name` (already safe),
// never replacing a file that appeared meanwhile (the next free number is taken then). Gives up
// after 50 attempts, with the part file still there to be discarded.
CreatedFile finishUniqueFile(PartFile &part, const QString &folder, const QString &name);

// Whether the extension is one of the image extensions png, jpg, jpeg, webp, gif.
bool isImageName(const QString &name);

// ".png", ".webp", ".gif" or ".jpg" for an image MIME type.
QString extensionForImageMime(const QString &mime);

// `name`, with the extension of the image type `mime` when it has none (a picture's file says what
// it is); other types and names with an extension stay as they are.
QString withImageExtension(const QString &name, const QString &mime);

// The MIME type that a file name's extension stands for; "application/octet-stream" otherwise.
QString mimeFromName(const QString &name);

// "512 B", "1023 KB", "1.3 MB".
QString humanSize(qint64 bytes);

namespace detail {

// The lower-case extension without its dot; empty when the name has no dot, only a leading dot,
// or ends with the dot.
QString _extension(const QString &name);

}  // namespace detail
