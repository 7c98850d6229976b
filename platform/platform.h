#pragma once

#include <memory>
#include <stdexcept>

class AppInfo;
class AppLifecycle;
class KnownFolders;
class Preferences;
class SecretStore;
class WindowManager;
class Share;
class GallerySaver;
class FilePicker;
class ImagePicker;
class UrlLauncher;
class FolderOpener;
class Permissions;
class ScreenInfo;
class QWidget;

// Raised when a facility is asked for before the host registered it.
class FacilityMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform facilities the host registers for the module. Each accessor throws FacilityMissing
// when nothing was registered, so a missing facility stops the start-up that needs it.
class Platform {
 public:
  static WindowManager &windowManager();
  static Preferences &preferences();
  static SecretStore &secretStore();
  static KnownFolders &knownFolders();
  static AppInfo &appInfo();
  static AppLifecycle &lifecycle();
  static Share &share();
  static GallerySaver &gallerySaver();
  static FilePicker &filePicker();
  static ImagePicker &imagePicker();
  static UrlLauncher &urlLauncher();
  static FolderOpener &folderOpener();
  static Permissions &permissions();
  static ScreenInfo &screenInfo();
  // The host's top-level window, where the module puts its screens.
  static QWidget &rootView();

  static void registerWindowManager(std::unique_ptr<WindowManager> f);
  static void registerPreferences(std::unique_ptr<Preferences> f);
  static void registerSecretStore(std::unique_ptr<SecretStore> f);
  static void registerKnownFolders(std::unique_ptr<KnownFolders> f);
  static void registerAppInfo(std::unique_ptr<AppInfo> f);
  static void registerLifecycle(std::unique_ptr<AppLifecycle> f);
  static void registerShare(std::unique_ptr<Share> f);
  static void registerGallerySaver(std::unique_ptr<GallerySaver> f);
  static void registerFilePicker(std::unique_ptr<FilePicker> f);
  static void registerImagePicker(std::unique_ptr<ImagePicker> f);
  static void registerUrlLauncher(std::unique_ptr<UrlLauncher> f);
  static void registerFolderOpener(std::unique_ptr<FolderOpener> f);
  static void registerPermissions(std::unique_ptr<Permissions> f);
  static void registerScreenInfo(std::unique_ptr<ScreenInfo> f);
  static void registerRootView(QWidget *view);

  // Drops every registration (the host at exit, tests between cases).
  static void reset();
};
