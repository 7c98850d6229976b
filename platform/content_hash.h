#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// SHA-1 of a picture's bytes, the key pictures are known by (the offers to the phone, the
// history). libcrypto's SHA-1 uses the processor's SHA instructions where there are any: several
// times faster than a portable implementation on pictures of many megabytes. Both take long
// enough on large files to belong on a worker.
namespace content_hash {

constexpr int sha1Size = 20;

// The 20 bytes of the SHA-1 of `bytes`.
QByteArray sha1(QByteArrayView bytes);

// The SHA-1 of the file at `path`, read in pieces, and its size; none when it cannot be read.
struct FileDigest {
  QByteArray sha1;
  qint64 size = 0;
};
std::optional<FileDigest> sha1OfFile(const QString &path);

}  // namespace content_hash
