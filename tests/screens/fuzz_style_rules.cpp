// libFuzzer target for the page's dressing that the service supplies: hide selectors and extra
// rules (a line each; a tab parts a rule's selector from its declarations). The CSS made of them is
// the hide rule plus one rule for each kept one, with as many closing braces as opening ones, and
// nothing in it can load anything or open a block; the page script carries the CSS and the
// selector list as string literals that read back unchanged.
#include "screens/webapp/page_style_rules.h"
#include "screens/webapp/web_app_scripts.h"
#include "tests/fuzz/fuzz_check.h"

#include <QJsonDocument>
#include <QJsonArray>

#include <cstdint>

namespace {

using fuzzcheck::fault;
using webapp::PageStyleRules;

bool hasLoneSurrogate(const QString &s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
      ++i;
    else if (s.at(i).isSurrogate())
      return true;
  }
  return false;
}

// The string literal that follows `name = ` in the script, read as JSON.
std::optional<QString> literalAfter(const QString &script, const QString &name) {
  const qsizetype start = script.indexOf(name + QStringLiteral(" = "));
  if (start < 0) return std::nullopt;
  const qsizetype from = start + name.size() + 3;
  const qsizetype end = script.indexOf(QStringLiteral(";\n"), from);
  const QByteArray array = '[' + script.mid(from, end - from).toUtf8() + ']';
  QJsonParseError error{};
  const QJsonArray parsed = QJsonDocument::fromJson(array, &error).array();
  if (error.error != QJsonParseError::NoError || parsed.size() != 1 || !parsed[0].isString())
    return std::nullopt;
  return parsed[0].toString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  QStringList hide;
  QList<webapp::StyleRule> rules;
  for (const QString &line : text.split(u'\n')) {
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0)
      hide.append(line);
    else
      rules.append({line.left(tab), line.mid(tab + 1)});
  }

  const QString css = PageStyleRules::buildInjectedCSS(hide, rules);
  qsizetype kept = 0;
  for (const webapp::StyleRule &r : rules)
    kept += !r.selector.isEmpty() && !r.styles.isEmpty() &&
            PageStyleRules::isSafeSelector(r.selector) &&
            PageStyleRules::isSafeDeclarations(r.styles);
  if (css.count(u'{') != 1 + kept || css.count(u'}') != 1 + kept)
    fault("the CSS holds other blocks than the rules kept");
  for (const char *part : {"url(", "image-set(", "@", "\\", "<"})
    if (css.contains(QLatin1String(part), Qt::CaseInsensitive)) fault("the CSS can load or open");
  const QString selector = PageStyleRules::buildQuerySelector(hide);
  for (const char *part : {"{", "}", ";", "@", "\\", "<"})
    if (selector.contains(QLatin1String(part))) fault("the selector list opens a rule");

  const QString script = webapp::WebAppScripts::hidingPart(css, selector);
  const std::optional<QString> cssBack = literalAfter(script, QStringLiteral("var css"));
  const std::optional<QString> selectorBack = literalAfter(script, QStringLiteral("var selector"));
  if (!cssBack || !selectorBack) fault("the script does not carry string literals");
  if ((!hasLoneSurrogate(css) && *cssBack != css) ||
      (!hasLoneSurrogate(selector) && *selectorBack != selector))
    fault("a literal reads back otherwise");
  return 0;
}
