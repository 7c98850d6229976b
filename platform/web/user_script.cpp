/*
 * Turns the script record into an engine script. topFrameOnly becomes the opposite of running on
 * subframes, the injection enum maps one to one, and mainWorld picks the main or the application
 * world. originRule is not carried over.
 */
#include "platform/web/user_script.h"

#include <QWebEngineScript>

namespace web {

QWebEngineScript UserScript::toEngineScript() const {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setRunsOnSubFrames(!topFrameOnly);
  switch (injection) {
    case Injection::documentCreation:
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      break;
    case Injection::documentReady:
      script.setInjectionPoint(QWebEngineScript::DocumentReady);
      break;
    case Injection::deferred:
      script.setInjectionPoint(QWebEngineScript::Deferred);
      break;
  }
  script.setWorldId(mainWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld);
  return script;
}

}  // namespace web
