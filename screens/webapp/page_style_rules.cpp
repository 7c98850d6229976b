/*
 * Supplies the built-in hide list and extra rules, screens selectors and declarations for text
 * that could load something or break out of a rule, and assembles what passes into one CSS string
 * or one selector list. Both builders filter the hide list through isSafeSelector via
 * safeSelectors, so a rejected selector is dropped silently instead of failing the build.
 */
#include "screens/webapp/page_style_rules.h"

namespace webapp {

QStringList PageStyleRules::defaultHideSelectors() {
  return {QStringLiteral("ms-console-subheader"),
          QStringLiteral(".ms-console-subheader"),
          QStringLiteral(".safety-info-container"),
          QStringLiteral(".return-to-build"),
          QStringLiteral("mat-dialog-actions a"),
          QStringLiteral(".description.ng-star-inserted"),
          QStringLiteral(".footer"),
          QStringLiteral(".boqOnegoogleliteOgbOneGoogleBar"),
          QStringLiteral("button.mat-mdc-button.mat-unthemed"),
          QStringLiteral("p.tos-dialog-content"),
          QStringLiteral("ms-logo-icon"),
          QStringLiteral("h1.tos-headline"),
          QStringLiteral(".banner-container"),
          QStringLiteral(".side-nav-menu-button"),
          QStringLiteral("top-bar-actions")};
}

QList<StyleRule> PageStyleRules::defaultStyleRules() {
  return {{QStringLiteral("label.mdc-label"), QStringLiteral("font-size: 0 !important;")},
          {QStringLiteral("label.mdc-label::after"),
           QStringLiteral("content: \"select this checkbox and continue\"; font-size: 14px;")},
          {QStringLiteral("web-preview"), QStringLiteral("border-radius: 0 !important;")},
          {QStringLiteral(".container.ng-star-inserted"), QStringLiteral("padding: 0 !important;")},
          {QStringLiteral("chat-app"), QStringLiteral("padding: 0px !important;")},
          {QStringLiteral("#app-root"), QStringLiteral("padding: 0px !important;")}};
}

namespace {

// Plain substring tests that ignore case, so URL( and Url( are caught as well as url(.
bool carriesAny(const QString &text, std::initializer_list<const char *> parts) {
  for (const char *part : parts)
    if (text.contains(QLatin1String(part), Qt::CaseInsensitive)) return true;
  return false;
}

QStringList safeSelectors(const QStringList &selectors) {
  QStringList out;
  for (const QString &s : selectors)
    if (PageStyleRules::isSafeSelector(s)) out.append(s);
  return out;
}

}  // namespace

bool PageStyleRules::isSafeSelector(const QString &selector) {
  return !selector.trimmed().isEmpty() &&
         !carriesAny(selector, {"{", "}", "@", ";", "<", "\\", "url(", "image-set("});
}

// Unlike a selector, declarations may hold a semicolon, which separates properties such as
// display: none; color: red, and empty text passes here; buildInjectedCSS skips empty rules
// itself.
bool PageStyleRules::isSafeDeclarations(const QString &styles) {
  return !carriesAny(styles, {"{", "}", "@", "<", "\\", "url(", "image-set(", "expression("});
}

QString PageStyleRules::buildInjectedCSS(const QStringList &hideSelectors,
                                         const QList<StyleRule> &styleRules) {
  QStringList selectors = safeSelectors(hideSelectors);
  // The marker class is always added, so the rule stays valid even when every listed selector was
  // dropped; e.g. the hide list a{b and .x gives .x, .vexal-hidden { display: none ... }.
  selectors.append(QStringLiteral(".vexal-hidden"));
  QString css = selectors.join(QStringLiteral(", ")) +
                QStringLiteral(
                    " { display: none !important; visibility: hidden !important; "
                    "height: 0 !important; overflow: hidden !important; "
                    "pointer-events: none !important; }");
  for (const StyleRule &rule : styleRules) {
    if (rule.selector.isEmpty() || rule.styles.isEmpty()) continue;
    // A rule with one unsafe half is dropped whole, not trimmed.
    if (!isSafeSelector(rule.selector) || !isSafeDeclarations(rule.styles)) continue;
    css += u' ' + rule.selector + QStringLiteral(" { ") + rule.styles + QStringLiteral(" }");
  }
  return css;
}

QString PageStyleRules::buildQuerySelector(const QStringList &hideSelectors) {
  // Empty when no selector passes, e.g. for an empty hide list.
  return safeSelectors(hideSelectors).join(QStringLiteral(", "));
}

}  // namespace webapp
