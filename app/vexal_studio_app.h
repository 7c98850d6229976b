#pragma once

#include <QColor>
#include <QLocale>
#include <QString>

#include <functional>

class QWidget;

// The application shell: theme, locale and the first screen inside the host's window.
class VexalStudioApp {
 public:
  struct Settings {
    QString applicationTitle = QStringLiteral("Vexal Studio");
    QColor seedColor = QColor::fromRgba(0xFF4A6CF7);
    bool darkScheme = false;
    int themeAnimationMs = 200;
    QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates);
    bool debugBanner = false;
  };

  static const Settings &settings();

  // Builds the first screen inside `window`. Screens that exist register the first screen's
  // factory; without one the shell shows its empty themed background.
  static void run(QWidget &window);

  using ScreenFactory = std::function<QWidget *(QWidget *parent)>;
  static void setFirstScreenFactory(ScreenFactory factory);
  static bool hasFirstScreenFactory();
};
