#pragma once

#include <QString>

namespace webapp {

// The scripts the web app screen runs in its page.
class WebAppScripts {
 public:
  // Run after every load: marks the elements of `querySelector` with the hiding class, puts `css`
  // into the document once, and keeps marking elements the page adds later.
  static QString hidingPart(const QString &css, const QString &querySelector);
  // Finds the signed-in account's e-mail address in an account page; answers the address or null.
  // Addresses at `consumerMailDomain` are preferred.
  static QString emailExtraction(const QString &consumerMailDomain);
};

}  // namespace webapp
