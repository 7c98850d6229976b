/*
 * Wires the Qt implementations of the platform facilities into Platform for one top-level window.
 * Two facilities borrow others: the image picker keeps a reference to the file picker, and the
 * share facility keeps one to the folder opener. Each borrowed object is created first, lent out,
 * and only then moved into Platform.
 */
#include "platform/qt_facilities.h"

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_app_info.h"
#include "platform/qt_app_lifecycle.h"
#include "platform/qt_camera_capture.h"
#include "platform/qt_file_picker.h"
#include "platform/qt_folder_opener.h"
#include "platform/qt_gallery_saver.h"
#include "platform/qt_image_picker.h"
#include "platform/qt_known_folders.h"
#include "platform/qt_permissions.h"
#include "platform/qt_preferences.h"
#include "platform/qt_screen_info.h"
#include "platform/qt_share.h"
#include "platform/qt_url_launcher.h"
#include "platform/qt_window_manager.h"

void registerQtFacilities(QWidget *window) {
  Platform::registerRootView(window);
  // The reference handed to the image picker stays valid after the move below, because moving a
  // unique_ptr moves ownership, not the object.
  auto files = std::make_unique<QtFilePicker>();
  Platform::registerImagePicker(
      std::make_unique<QtImagePicker>(*files, std::make_unique<QtCameraCapture>()));
  Platform::registerFilePicker(std::move(files));
  Platform::registerSecretStore(std::make_unique<KeychainSecretStore>());
  Platform::registerGallerySaver(std::make_unique<QtGallerySaver>());
  Platform::registerPermissions(std::make_unique<QtPermissions>());
  Platform::registerScreenInfo(std::make_unique<QtScreenInfo>());
  auto folders = std::make_unique<QtFolderOpener>();
  Platform::registerShare(std::make_unique<QtShare>(*folders));
  Platform::registerFolderOpener(std::move(folders));
  Platform::registerUrlLauncher(std::make_unique<QtUrlLauncher>());
  Platform::registerWindowManager(std::make_unique<QtWindowManager>(window));
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  Platform::registerAppInfo(std::make_unique<QtAppInfo>());
  // If window is null, the lifecycle falls back to the application state alone.
  Platform::registerLifecycle(std::make_unique<QtAppLifecycle>(window));
}
