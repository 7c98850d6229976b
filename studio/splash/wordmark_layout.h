#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>

class QPainter;

// The measured wordmark "VEXAL" for a font size x: each letter laid out on its own, left to right,
// with a yellow dot after the last one.
class WordmarkLayout {
 public:
  explicit WordmarkLayout(double x);

  // The layout for size 72, measured once per process and shared by every splash.
  static const WordmarkLayout &splash();

  double size() const { return _x; }
  int letterCount() const { return _letters.size(); }
  const QStaticText &letter(int i) const { return _letters.at(i); }
  double letterOffset(int i) const { return _offsets.at(i); }
  double letterWidth(int i) const { return _widths.at(i); }
  double lettersWidth() const { return _lettersWidth; }
  double gap() const { return 0.06 * _x; }
  double dot() const { return 0.26 * _x; }
  double width() const { return _lettersWidth + gap() + dot(); }
  // From the top of a letter's box (line height 1.0, so x tall) to its alphabetic baseline.
  double baselineInLetter() const { return _baseline; }
  double letterHeight() const { return _x; }
  const QFont &font() const { return _font; }

  // Draws one letter with the top of its box at `topLeft`.
  void paintLetter(QPainter &painter, int i, const QPointF &topLeft) const;
  // The wordmark at rest: the letters at their offsets, the dot beside the last one.
  void paintAtRest(QPainter &painter, const QPointF &topLeft) const;
  QSizeF restSize() const { return {width(), letterHeight()}; }

  static QFont letterFont(double x);
  static constexpr QRgb dotColour = 0xFFFFDE59;

 private:
  double _x;
  QFont _font;
  QList<QStaticText> _letters;
  QList<double> _offsets;
  QList<double> _widths;
  double _lettersWidth = 0;
  double _baseline = 0;
};
