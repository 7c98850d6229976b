#pragma once

#include <QString>

class QObject;
class QWidget;

// How the screens present themselves to assistive technology (screen readers, the desktop's
// accessibility bus). Widgets carry their names themselves; these helpers cover what Qt cannot
// tell on its own: pieces that are only decoration, and texts that change by themselves.
namespace a11y {

// Hides a purely decorative widget (an icon-font glyph, a dot, a glow, an animation) from
// assistive technology. Its text, if any, is never read out and it never takes focus.
void hideDecoration(QWidget *widget);
bool isDecoration(const QObject *object);

// Gives a control the name (and, when the name alone is not enough, the description) that a
// screen reader says for it.
void describe(QWidget *widget, const QString &name, const QString &description = QString());

// Marks a widget whose text appears or changes by itself (a floating notice, a status line), so
// that assistive technology treats it as a notification.
void markLive(QWidget *widget);
bool isLive(const QObject *object);

// Announces `text` from a live widget: its accessible name becomes the text and the bus is told
// that it changed and should be read out.
void announce(QWidget *widget, const QString &text);

// Moves keyboard focus into `container` when it opens: to the control it chose itself (the last one
// it called setFocus() on), else to its first control that Tab reaches, else to the container.
void focusFirstControl(QWidget *container);

// True when `text` holds a code point of the private-use area (icon-font glyphs), which a
// screen reader would spell out as noise.
bool hasPrivateUseCharacter(const QString &text);

}  // namespace a11y
