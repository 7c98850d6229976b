/*
 * Builds JavaScript source text for the web app's page: a hiding script that injects a stylesheet
 * and tags matching elements, a wrapper that joins parts into one expression, and an e-mail finder
 * that scans the page's HTML. Caller-supplied values enter only as JSON string literals
 * substituted through QString::arg.
 */
#include "screens/webapp/web_app_scripts.h"

#include "platform/json_literal.h"

namespace webapp {
namespace {

// jsonLiteral yields the UTF-8 bytes of a quoted, escaped string; decoding them back lets arg()
// place the literal straight into the script.
QString literal(const QString &text) { return QString::fromUtf8(jsonLiteral(text)); }

}  // namespace

// Both values are substituted in one arg() call, so a %1 or %2 inside the CSS is not replaced
// again. In the page, an empty selector, or one that querySelectorAll rejects, just skips marking.
// The style id and the window flag keep reruns from adding a second style or observer, while each
// run still marks elements at once. Added nodes trigger at most one pass per 100 ms, through
// requestIdleCallback when present, and timed passes run at 300, 1300 and 4300 ms after the first
// setup.
QString WebAppScripts::hidingPart(const QString &css, const QString &querySelector) {
  // The CSS text and the selector list travel as string literals; the page never sees them as
  // code. The observer and the timed passes are set up once per document.
  return QStringLiteral(
             "(function(){\n"
             "var css = %1;\n"
             "var selector = %2;\n"
             "function hideTargetElements(){\n"
             "  if (!selector) return;\n"
             "  var found;\n"
             "  try { found = document.querySelectorAll(selector); } catch (e) { return; }\n"
             "  for (var i = 0; i < found.length; i++)\n"
             "    if (!found[i].classList.contains('vexal-hidden'))"
             " found[i].classList.add('vexal-hidden');\n"
             "}\n"
             "var scheduled = false;\n"
             "function throttled(){\n"
             "  if (scheduled) return;\n"
             "  scheduled = true;\n"
             "  setTimeout(function(){ scheduled = false; hideTargetElements(); }, 100);\n"
             "}\n"
             "if (!document.getElementById('vexal-hide-styles')) {\n"
             "  var style = document.createElement('style');\n"
             "  style.id = 'vexal-hide-styles';\n"
             "  style.textContent = css;\n"
             "  (document.head || document.documentElement).appendChild(style);\n"
             "}\n"
             "hideTargetElements();\n"
             "if (!window.__vexalObserverSetup) {\n"
             "  window.__vexalObserverSetup = true;\n"
             "  var schedule = typeof window.requestIdleCallback === 'function'\n"
             "    ? function(){ window.requestIdleCallback(throttled, {timeout: 500}); }\n"
             "    : throttled;\n"
             "  new MutationObserver(function(mutations){\n"
             "    for (var i = 0; i < mutations.length; i++)\n"
             "      if (mutations[i].addedNodes && mutations[i].addedNodes.length) {"
             " schedule(); return; }\n"
             "  }).observe(document.body || document.documentElement,"
             " {childList: true, subtree: true});\n"
             "  if (document.readyState === 'loading')\n"
             "    document.addEventListener('DOMContentLoaded', hideTargetElements,"
             " {passive: true});\n"
             "  window.addEventListener('load', hideTargetElements, {passive: true});\n"
             "  setTimeout(function(){ hideTargetElements();\n"
             "    setTimeout(function(){ hideTargetElements();\n"
             "      setTimeout(hideTargetElements, 3000); }, 1000); }, 300);\n"
             "}\n"
             "})();\n")
      .arg(literal(css), literal(querySelector));
}

// Each part runs inside one function, so a part's top-level return ends the whole script with its
// value; otherwise the script evaluates to true. An empty list gives a script that just evaluates
// to true.
QString WebAppScripts::mainScript(const QStringList &parts) {
  return QStringLiteral("(function(){\n") + parts.join(u'\n') +
         QStringLiteral("\nreturn true;\n})()");
}

QString WebAppScripts::emailExtraction(const QString &consumerMailDomain) {
  // Account pages carry the address inside JSON attribute values with =, &, /, :, < and >
  // written as \u00XX; those are undone first. A match that still starts with "u00" and two hex
  // digits is the tail of an escape that was not undone, not an address.
  return QStringLiteral(
             "(function(){\n"
             "try {\n"
             "  var html = document.documentElement.outerHTML;\n"
             "  html = html.replace(/\\\\u00(3[dDaAcCeE]|26|2[fF])/g,"
             " function(m, hex){ return String.fromCharCode(parseInt(hex, 16)); });\n"
             "  var found = html.match(/[A-Za-z0-9._-]+@[A-Za-z0-9._-]+\\.[A-Za-z0-9_-]+/g);\n"
             "  if (!found) return null;\n"
             "  var consumer = %1;\n"
             "  function safe(c){ return !/^u00[0-9a-f]{2}/.test(c.toLowerCase()); }\n"
             "  function before(c, words){ var l = c.toLowerCase();"
             " return words.some(function(w){ return l.indexOf(w + '@') >= 0; }); }\n"
             "  var i, c;\n"
             "  for (i = 0; i < found.length; i++) { c = found[i];\n"
             "    if (safe(c) && !before(c, ['support', 'noreply', 'no-reply', 'system'])"
             " && c.toLowerCase().indexOf(consumer) >= 0) return c.toLowerCase(); }\n"
             "  for (i = 0; i < found.length; i++) { c = found[i];\n"
             "    if (safe(c) && !before(c, ['support', 'noreply', 'no-reply']))"
             " return c.toLowerCase(); }\n"
             "  for (i = 0; i < found.length; i++) if (safe(found[i])) return found[i];\n"
             "  return null;\n"
             "} catch (e) { return null; }\n"
             "})()")
      .arg(literal(u'@' + consumerMailDomain.toLower()));
}

}  // namespace webapp
