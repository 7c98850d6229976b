#include "studio/splash/wordmark_layout.h"

#include <QFontMetricsF>
#include <QPainter>

QFont WordmarkLayout::letterFont(double x) {
  QFont font;
  // The heavy faces of the design first; Inter Black stands in where none of them is installed.
  font.setFamilies({QStringLiteral("Segoe UI Black"), QStringLiteral("Arial Black"),
                    QStringLiteral("Segoe UI"), QStringLiteral("Inter")});
  font.setPixelSize(std::max(1, qRound(x)));
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  font.setKerning(false);
  return font;
}

WordmarkLayout::WordmarkLayout(double x) : _x(x), _font(letterFont(x)) {
  const QFontMetricsF metrics(_font);
  const QString word = QStringLiteral("VEXAL");
  for (const QChar c : word) {
    QStaticText text{QString(c)};
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), _font);
    _letters.append(text);
    _offsets.append(_lettersWidth);
    const double w = metrics.horizontalAdvance(c);
    _widths.append(w);
    _lettersWidth += w;
  }
  // Line height 1.0: the box is x tall and ascent and descent share it in their own proportion.
  const double a = metrics.ascent();
  const double d = metrics.descent();
  _baseline = (a + d) > 0 ? x * a / (a + d) : x * 0.8;
}

const WordmarkLayout &WordmarkLayout::splash() {
  static const WordmarkLayout layout(72);
  return layout;
}

void WordmarkLayout::paintLetter(QPainter &painter, int i, const QPointF &topLeft) const {
  painter.setFont(_font);
  // QStaticText draws from the top of the font's own line; shift so that baselines agree.
  const QFontMetricsF metrics(_font);
  const double shift = _baseline - metrics.ascent();
  painter.drawStaticText(topLeft + QPointF(0, shift), _letters.at(i));
}

void WordmarkLayout::paintAtRest(QPainter &painter, const QPointF &topLeft) const {
  painter.save();
  painter.setPen(Qt::white);
  for (int i = 0; i < _letters.size(); ++i)
    paintLetter(painter, i, topLeft + QPointF(_offsets.at(i), 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(dotColour));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.drawEllipse(topLeft + QPointF(_lettersWidth + gap() + dot() / 2, _baseline - dot() / 2),
                      dot() / 2, dot() / 2);
  painter.restore();
}
