#pragma once

#include <QString>

class QWebEngineScript;

namespace web {

// A script the view injects into its pages. Studio scripts run at document creation, before the
// page's own scripts, in the page's main world, for every origin.
struct UserScript {
  enum class Injection { documentCreation, documentReady, deferred };

  QString name;
  QString source;
  bool topFrameOnly = false;
  Injection injection = Injection::documentCreation;
  bool mainWorld = true;
  // Origins the script runs for; "*" is every origin (the engine's only rule here is "all").
  QString originRule = QStringLiteral("*");

  bool operator==(const UserScript &) const = default;

  QWebEngineScript toEngineScript() const;
};

}  // namespace web
