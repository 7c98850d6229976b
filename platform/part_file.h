#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QUrl>

#include <memory>

// A file that is written under a temporary sibling name ("<name>.<random>.vexal-part") and gets
// its final name only once it is whole, so a crash, a kill or a power cut never leaves a
// truncated file that looks finished. The temporary file is created exclusively (never through a
// link, never over an existing file) and written through the handle of that create. While it is
// open it holds an advisory lock, so the start-up sweep of another running studio leaves it alone.
// Destroying an unfinished PartFile deletes its temporary file.
class PartFile {
 public:
  // Every temporary name ends with this; nothing else in the user's folders does.
  static constexpr QLatin1StringView suffix{".vexal-part"};

  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile &) = delete;
  PartFile &operator=(const PartFile &) = delete;

  // Creates the temporary file for `name` (already a safe file name) in `folder`, which must
  // exist. False with errorString() when it cannot be created.
  bool open(const QString &folder, const QString &name);
  bool isOpen() const { return _file && _file->isOpen(); }
  // A fresh temporary path for `name` in `folder`, for a writer that creates the file itself (the
  // browser engine); nothing is created.
  static QString tempPathFor(const QString &folder, const QString &name);
  // Takes over the temporary file such a writer finished at `tempPath`, so it can be given its
  // final name (or discarded) like one written here. False with errorString() when it is not
  // there or not a plain file.
  bool adopt(const QString &tempPath);

  // Appends bytes; false on a write error (disk full, file too large), after which the file is
  // only good for discard().
  bool write(QByteArrayView bytes);
  qint64 size() const { return _written; }
  QString tempPath() const { return _file ? _file->fileName() : QString(); }
  QString errorString() const { return _error; }

  // Records where the file came from, the way browsers do, so the desktop's own safety checks
  // see it: the extended attribute user.xdg.origin.url on Linux (where the file system keeps
  // them), the Zone.Identifier stream on Windows. Only scheme, host, port and path are kept: a
  // query or user name may carry a sign-in secret. Failure is not an error.
  void markOrigin(const QUrl &origin);

  // Flushes the bytes to disk and gives the file the name `finalPath`, failing (with
  // errorString()) rather than replacing anything that is there. After a failure caused by an
  // existing file, existed() is true and another name may be tried.
  bool finishAs(const QString &finalPath);
  // The same, but the file replaces whatever is at `finalPath` (for files that are rewritten
  // whole, like the diagnostics snapshot).
  bool finishReplacing(const QString &finalPath);
  bool existed() const { return _existed; }
  // Closes and deletes the temporary file.
  void discard();

  // Deletes the temporary files that an earlier run left behind in `folder` (only ours, named as
  // tempPathFor() names them, with the browser engine's own temporary siblings of them, and only
  // those that no running process has locked). Answers how many were removed.
  static int removeLeftovers(const QString &folder);

 private:
  bool flushToDisk();
  bool finish(const QString &finalPath, bool replace);

  std::unique_ptr<QFile> _file;
  qint64 _written = 0;
  QString _error;
  bool _existed = false;
};
