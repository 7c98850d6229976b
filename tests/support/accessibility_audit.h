#pragma once

#include <QStringList>

class QWidget;

namespace testsupport {

// Walks the accessibility tree under `root` as a screen reader would (only what is shown) and
// answers one line per problem a person using one would meet:
// - a control that takes focus but has no name,
// - a name, description or value holding an icon-font glyph (a private-use code point),
// - a piece of decoration (a label without a letter or digit, or a widget marked as decoration)
//   exposed as something to read.
QStringList accessibilityProblems(QWidget *root);

// The names of the controls under `root` that take focus, in tree order (for readable failures).
QStringList focusableNames(QWidget *root);

}  // namespace testsupport
