#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace testsupport {

// A self-signed certificate for one host name (and 127.0.0.1), made for this run by the openssl
// tool; none when the tool is missing or fails.
struct TestCertificate {
  QSslCertificate certificate;
  QSslKey key;
};
std::optional<TestCertificate> makeCertificate(const QString &host = QStringLiteral("localhost"));

}  // namespace testsupport
