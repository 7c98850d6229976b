#pragma once

// Registers the library, inbox and account drawer with ScreenRoutes, so the bottom bar, the bell
// and the avatar open them. The module's entry calls it once before the first screen.
class AccountRoutes {
 public:
  static void registerAll();
};
