/*
 * Computes SHA-1 digests with libcrypto. sha1 hashes bytes already in memory in one call.
 * sha1OfFile streams a file through an EVP digest context in pieces of one megabyte, counting the
 * bytes as it goes, so a large picture is never held whole.
 */
#include "platform/content_hash.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

namespace content_hash {

QByteArray sha1(QByteArrayView bytes) {
  QByteArray digest(sha1Size, Qt::Uninitialized);
  SHA1(reinterpret_cast<const unsigned char *>(bytes.data()), size_t(bytes.size()),
       reinterpret_cast<unsigned char *>(digest.data()));
  return digest;
}

std::optional<FileDigest> sha1OfFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The unique_ptr frees the context on every early return below.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
  FileDigest digest;
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(piece.data(), piece.size());
    // A read error gives no digest at all, not the digest of the part read so far.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(context.get(), piece.constData(), size_t(n)) != 1) return std::nullopt;
    digest.size += n;
  }
  digest.sha1 = QByteArray(sha1Size, Qt::Uninitialized);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(digest.sha1.data()),
                         &length) != 1 ||
      int(length) != sha1Size)
    return std::nullopt;
  return digest;
}

}  // namespace content_hash
