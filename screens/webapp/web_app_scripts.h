#pragma once

#include <QString>
#include <QStringList>

namespace webapp {

// The scripts the web app screen runs in its page.
class WebAppScripts {
 public:
  // Run after every load: marks the elements of `querySelector` with the hiding class, puts `css`
  // into the document once, and keeps marking elements the page adds later.
  static QString hidingPart(const QString &css, const QString &querySelector);
  // The parts run one after the other as one script, which evaluates as one expression.
  static QString mainScript(const QStringList &parts);
  // Finds the signed-in account's e-mail address in an account page; answers the address or null.
  // Addresses at `consumerMailDomain` are preferred.
  static QString emailExtraction(const QString &consumerMailDomain);
};

}  // namespace webapp
