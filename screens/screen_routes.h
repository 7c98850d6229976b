#pragma once

#include <QString>

#include <functional>

class QWidget;
class Screen;

// Screens that other rooms provide register how they are made here, so the bottom bar and the
// home header can open them without knowing their classes. Until a screen registers, its entry
// stays in place and does nothing.
class ScreenRoutes {
 public:
  using ScreenFactory = std::function<Screen *()>;
  // The account drawer: a panel for the right-hand edge, given the display name.
  using DrawerFactory = std::function<QWidget *(const QString &name)>;
  // The full-window web page screen, opened on `url` (the Google account connection).
  using WebAppFactory = std::function<Screen *(const QString &url)>;

  static void setLibrary(ScreenFactory factory);
  static void setNotifications(ScreenFactory factory);
  static void setAccountDrawer(DrawerFactory factory);
  static void setWebApp(WebAppFactory factory);

  // A new screen, or none while nothing is registered.
  static Screen *library();
  static Screen *notifications();
  static QWidget *accountDrawer(const QString &name);
  static Screen *webApp(const QString &url);
};
