#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace webapp {

// Whether an address that finished loading shows that a Google account sign-in has completed.
// The hosts are given as they appear in an address ("host[:port]").
class SignInSuccess {
 public:
  static bool isSuccessUrl(const QString &url, const QString &accountsHost,
                           const QString &myAccountHost);
  // The same with the deployment's Google hosts.
  static bool isSuccessUrl(const QString &url);

  // The e-mail address a page's answer names, when it is one: a single plain address of at most
  // 254 characters. Anything else (an object, markup, a line break, a second address) is none:
  // the answer comes from a page and is written to the log and handed to the home screen.
  static std::optional<QString> emailFrom(const QVariant &answer);
};

}  // namespace webapp
