#pragma once

#include "screens/webapp/doh_policy.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace webapp {

// A DNS-over-HTTPS provider's answer in the JSON form, read for the IPv4 address of one host.
struct DohAnswer {
  std::optional<QString> address;  // the first A record that the policy admits, as text
  QStringList refused;             // the A records before it that the policy refused
  QString error;                   // why the body is no answer at all (no JSON object)
};

// Reads `body` in the character set `contentType` names ("charset=..."; Latin-1 without one).
// Records of other types, and A records whose data is no IPv4 address, are passed over.
DohAnswer readDohAnswer(const QByteArray &body, const QString &contentType, const QString &host,
                        const DohPolicy &policy);

}  // namespace webapp
