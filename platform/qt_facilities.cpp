#include "platform/qt_facilities.h"

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_app_info.h"
#include "platform/qt_app_lifecycle.h"
#include "platform/qt_known_folders.h"
#include "platform/qt_preferences.h"
#include "platform/qt_window_manager.h"

void registerQtFacilities(QWidget *window) {
  Platform::registerRootView(window);
  Platform::registerWindowManager(std::make_unique<QtWindowManager>(window));
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  Platform::registerSecretStore(std::make_unique<KeychainSecretStore>());
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  Platform::registerAppInfo(std::make_unique<QtAppInfo>());
  Platform::registerLifecycle(std::make_unique<QtAppLifecycle>());
}
