#pragma once

#include <QColor>
#include <QList>

// System chrome of mobile platforms: orientations, edge-to-edge mode and bar styles. A desktop
// window has none of these, so the calls keep what was asked and change nothing on screen.
class SystemChrome {
 public:
  enum class Orientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };
  enum class UiMode { edgeToEdge };
  enum class Brightness { light, dark };

  struct OverlayStyle {
    QColor statusBarColor;
    QColor systemNavigationBarColor;
    QColor systemNavigationBarDividerColor;
    Brightness statusBarIconBrightness = Brightness::dark;
    Brightness systemNavigationBarIconBrightness = Brightness::dark;
  };

  static void setPreferredOrientations(const QList<Orientation> &orientations);
  static void setEnabledSystemUiMode(UiMode mode);
  static void setSystemUiOverlayStyle(const OverlayStyle &style);

  static QList<Orientation> preferredOrientations();
};
