/*
 * Two small helpers: one creates a label that shows its text literally, with colour and
 * transparency set by a stylesheet; the other paints a widget's Window palette colour behind its
 * children.
 */
#include "screens/widgets/account_text.h"

#include <QLabel>
#include <QPalette>

namespace accountui {

QLabel *plainLabel(const QString &text, const QFont &font, const QString &color, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
  return label;
}

void fillBackground(QWidget *widget, const QColor &color) {
  // Without auto-fill, the palette colour set below is not painted.
  widget->setAutoFillBackground(true);
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, color);
  widget->setPalette(pal);
}

}  // namespace accountui
