/*
 * Audits the accessibility tree under a widget by walking every shown node depth-first and
 * applying checks at each one. walk() drops a missing, invalid or invisible node together with its
 * whole subtree and goes no deeper than 64 levels. accessibilityProblems() turns each finding into
 * a line naming the node, and focusableNames() gathers the names of focusable nodes in the same
 * walk order.
 */
#include "support/accessibility_audit.h"

#include "ui/accessibility.h"

#include <QAccessible>
#include <QWidget>

namespace testsupport {
namespace {

// Names a node as ClassName#objectName, the class alone when it has no object name, or '?' without
// a QObject; e.g. QPushButton#save.
QString describeNode(QAccessibleInterface *iface) {
  QObject *object = iface->object();
  QString where =
      object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
  if (object && !object->objectName().isEmpty()) where += QLatin1Char('#') + object->objectName();
  return where;
}

// Works on whole code points, so letters outside the basic plane count; a name of only symbols
// gives false.
bool hasLetterOrDigit(const QString &text) {
  for (char32_t c : text.toUcs4()) {
    if (QChar::isLetterOrNumber(c)) return true;
  }
  return false;
}

template <typename Visit>
void walk(QAccessibleInterface *iface, Visit &&visit, int depth = 0) {
  // The depth limit stops recursion in a tree that is cyclic or very deep.
  if (!iface || !iface->isValid() || depth > 64) return;
  // Children of an invisible node are skipped too, since a screen reader would not reach them.
  if (iface->state().invisible) return;
  visit(iface);
  for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), visit, depth + 1);
}

}  // namespace

QStringList accessibilityProblems(QWidget *root) {
  QStringList problems;
  walk(QAccessible::queryAccessibleInterface(root), [&problems](QAccessibleInterface *iface) {
    const QString where = describeNode(iface);
    const QString name = iface->text(QAccessible::Name);
    if (a11y::isDecoration(iface->object()))
      problems << QStringLiteral("decoration exposed: %1").arg(where);
    if (iface->state().focusable && name.trimmed().isEmpty())
      problems << QStringLiteral("focusable control without a name: %1").arg(where);
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
      if (a11y::hasPrivateUseCharacter(iface->text(t)))
        problems << QStringLiteral("icon glyph read out: %1 \"%2\"").arg(where, iface->text(t));
    }
    // Flags only a label whose trimmed name is not empty yet holds no letter or digit, such as a
    // name of only dashes.
    if (iface->role() == QAccessible::StaticText && !name.trimmed().isEmpty() &&
        !hasLetterOrDigit(name))
      problems << QStringLiteral("decoration exposed as a label: %1 \"%2\"").arg(where, name);
  });
  return problems;
}

QStringList focusableNames(QWidget *root) {
  QStringList names;
  walk(QAccessible::queryAccessibleInterface(root), [&names](QAccessibleInterface *iface) {
    if (iface->state().focusable) names << iface->text(QAccessible::Name);
  });
  return names;
}

}  // namespace testsupport
