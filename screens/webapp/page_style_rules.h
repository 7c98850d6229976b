#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace webapp {

// One extra CSS rule the service asks the web app screen to put into its page.
struct StyleRule {
  QString selector;
  QString styles;
};

// The page's dressing: elements to hide and extra rules, as the service supplies them (or the
// built-in set until it has), and the CSS text and selector list the page script needs.
class PageStyleRules {
 public:
  static QStringList defaultHideSelectors();
  static QList<StyleRule> defaultStyleRules();

  // The hide list plus the marker class as one rule, then every rule that has both a selector and
  // declarations; one line of CSS.
  static QString buildInjectedCSS(const QStringList &hideSelectors,
                                  const QList<StyleRule> &styleRules);
  // The hide list as one selector list (without the marker class).
  static QString buildQuerySelector(const QStringList &hideSelectors);
};

}  // namespace webapp
