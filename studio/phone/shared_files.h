#pragma once

#include "studio/phone/shared_file.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <chrono>

#include <qcoro/qcorotask.h>

// Turns the studio's candidate files into SharedFile records: the images the page shows, the
// images saved during this studio run, and files picked on the computer. Identifiers come from
// the content, so the same bytes are listed once (under the name of their first occurrence).
// Decoding, reading and hashing run on a background worker; nothing here reports an error: what
// cannot be fetched, decoded or read is left out.

// Each http(s) page image must arrive within this time. Tests shorten it.
inline std::chrono::milliseconds sharedImageFetchLimit{std::chrono::seconds(15)};

// Page items (objects with a text `src`: a Base64 data URL or an http(s) address) first, named
// "vexal-<yyyyMMdd-HHmmss>-<n><ext>", then the saved image paths that still exist.
QCoro::Task<QList<SharedFile>> buildSharedFiles(QJsonArray pageItems, QStringList savedImagePaths);
// The same for the page's pictures as the studio collects them (variant maps).
QCoro::Task<QList<SharedFile>> buildSharedFilesFromCollected(QVariantList pageItems,
                                                             QStringList savedImagePaths);

// Files picked on the computer, of any type.
QCoro::Task<QList<SharedFile>> sharedFilesFromPaths(QStringList paths);

namespace detail {

struct _Raw {
  QString name;
  QString mime;
  QByteArray bytes;
};

// Identifiers for all records in one background batch, then the first of each identifier kept.
QCoro::Task<QList<SharedFile>> _finish(QList<_Raw> raws);

// The first 16 lower-case hex characters of each array's SHA-1, in order.
QStringList _hashAll(const QList<QByteArray> &arrays);

}  // namespace detail
