#pragma once

#include <QString>

namespace webapp {

// Whether an address that finished loading shows that a Google account sign-in has completed.
// The hosts are given as they appear in an address ("host[:port]").
class SignInSuccess {
 public:
  static bool isSuccessUrl(const QString &url, const QString &accountsHost,
                           const QString &myAccountHost);
  // The same with the deployment's Google hosts.
  static bool isSuccessUrl(const QString &url);
};

}  // namespace webapp
