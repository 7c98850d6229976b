/*
 * Gives ScreenRoutes three factories, and each call of one builds a new library screen,
 * notifications screen or account drawer for the given name.
 */
#include "screens/account_routes.h"

#include "screens/account/account_drawer.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/screen_routes.h"

void AccountRoutes::registerAll() {
  ScreenRoutes::setLibrary([]() -> Screen * { return new LibraryScreen; });
  ScreenRoutes::setNotifications([]() -> Screen * { return new NotificationsScreen; });
  ScreenRoutes::setAccountDrawer(
      [](const QString &name) -> QWidget * { return new AccountDrawer(name); });
}
