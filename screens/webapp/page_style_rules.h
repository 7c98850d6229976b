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

  // A selector or a rule's declarations the page may take. The service's rules only hide and
  // restyle: anything that could load something (url(, image-set(, @import), open another rule
  // or block ({, }, @, ;, < in a selector), or hide such a thing behind an escape (\) is dropped.
  static bool isSafeSelector(const QString &selector);
  static bool isSafeDeclarations(const QString &styles);

  // The hide list plus the marker class as one rule, then every rule that has both a selector and
  // declarations; one line of CSS. Unsafe selectors and rules are left out.
  static QString buildInjectedCSS(const QStringList &hideSelectors,
                                  const QList<StyleRule> &styleRules);
  // The hide list as one selector list (without the marker class), unsafe selectors left out.
  static QString buildQuerySelector(const QStringList &hideSelectors);
};

}  // namespace webapp
