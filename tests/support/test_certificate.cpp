/*
 * Generates a throwaway self-signed RSA certificate with the openssl command-line tool in a
 * temporary folder, then loads the PEM key and certificate back; a failure at any step gives no
 * value.
 */
#include "support/test_certificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

std::optional<TestCertificate> makeCertificate(const QString &host) {
  QTemporaryDir dir;
  QProcess openssl;
  openssl.start(
      QStringLiteral("openssl"),
      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=" + host,
       "-addext", QStringLiteral("subjectAltName=DNS:%1,IP:127.0.0.1").arg(host), "-keyout",
       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
  // Waits up to 30 seconds; a tool that fails to start, a timeout or a non-zero exit all give
  // nullopt.
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return std::nullopt;
  QFile cert(dir.filePath("cert.pem")), key(dir.filePath("key.pem"));
  if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return std::nullopt;
  TestCertificate t{QSslCertificate(&cert, QSsl::Pem), QSslKey(&key, QSsl::Rsa, QSsl::Pem)};
  // Unparsable PEM yields null objects rather than an error, so that is checked here.
  if (t.certificate.isNull() || t.key.isNull()) return std::nullopt;
  return t;
}

}  // namespace testsupport
