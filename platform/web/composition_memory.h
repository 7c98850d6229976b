#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace web {

// What an earlier start found about how this display composes browser views, kept in a small file
// so the next start can prepare before the application object exists. Only software composition
// is kept: that is where preparing pays (the toolkit then starts without OpenGL, whose software
// rasteriser takes a tenth of a second and more to load before the first frame). It holds for the
// same display and for a week; then the display is asked again.
class CompositionMemory {
 public:
  static constexpr std::chrono::hours maxAge{24 * 7};

  explicit CompositionMemory(QString file) : _file(std::move(file)) {}

  // The display this process shows on, as its environment names it.
  static QString currentDisplay();

  // True when an earlier start on `display`, at most maxAge before `now`, found software
  // composition.
  bool remembersSoftware(const QString &display, const QDateTime &now) const;
  void rememberSoftware(const QString &display, const QDateTime &now);
  void forget();

 private:
  QString _file;
};

}  // namespace web
