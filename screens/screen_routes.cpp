/*
 * Keeps one factory per route in a single function-local static, written by the set functions and
 * read by the getters. Each getter calls its factory afresh and returns nullptr while none is set.
 */
#include "screens/screen_routes.h"

namespace {

struct Routes {
  ScreenRoutes::ScreenFactory library;
  ScreenRoutes::ScreenFactory notifications;
  ScreenRoutes::DrawerFactory drawer;
  ScreenRoutes::WebAppFactory webApp;
};

Routes &routes() {
  // A function-local static is built on first use, so a registration made during another static
  // initialiser still finds it constructed.
  static Routes r;
  return r;
}

}  // namespace

void ScreenRoutes::setLibrary(ScreenFactory factory) { routes().library = std::move(factory); }
void ScreenRoutes::setNotifications(ScreenFactory factory) {
  routes().notifications = std::move(factory);
}
void ScreenRoutes::setAccountDrawer(DrawerFactory factory) { routes().drawer = std::move(factory); }
void ScreenRoutes::setWebApp(WebAppFactory factory) { routes().webApp = std::move(factory); }

Screen *ScreenRoutes::library() { return routes().library ? routes().library() : nullptr; }
Screen *ScreenRoutes::notifications() {
  return routes().notifications ? routes().notifications() : nullptr;
}
QWidget *ScreenRoutes::accountDrawer(const QString &name) {
  return routes().drawer ? routes().drawer(name) : nullptr;
}
Screen *ScreenRoutes::webApp(const QString &url) {
  return routes().webApp ? routes().webApp(url) : nullptr;
}
