#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Small pieces every account screen builds the same way.
namespace accountui {

// A plain-text label (never read as markup) in `font` and `color` on a transparent background.
QLabel *plainLabel(const QString &text, const QFont &font, const QString &color,
                   QWidget *parent = nullptr);

// Fills `widget` with `color` behind its children.
void fillBackground(QWidget *widget, const QColor &color);

}  // namespace accountui
