/*
 * Keeps one process-wide table of the host's platform facilities and hands them out by reference.
 * Each register call moves a facility into its slot, destroying any earlier one there; each
 * accessor throws FacilityMissing naming the facility while its slot is empty. The root view alone
 * is only watched, not owned. Facilities must be registered before first use, and reset() empties
 * every slot.
 */
#include "platform/platform.h"

#include "platform/app_info.h"
#include "platform/app_lifecycle.h"
#include "platform/known_folders.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "platform/window_manager.h"
#include "platform/share.h"
#include "platform/gallery_saver.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"
#include "platform/folder_opener.h"
#include "platform/permissions.h"
#include "platform/screen_info.h"

#include <QPointer>
#include <QWidget>

namespace {

// Owns every registered facility; a slot stays empty until its register call and becomes empty
// again after reset().
struct Registry {
  std::unique_ptr<WindowManager> windowManager;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<SecretStore> secretStore;
  std::unique_ptr<KnownFolders> knownFolders;
  std::unique_ptr<AppInfo> appInfo;
  std::unique_ptr<AppLifecycle> lifecycle;
  std::unique_ptr<Share> share;
  std::unique_ptr<GallerySaver> gallerySaver;
  std::unique_ptr<FilePicker> filePicker;
  std::unique_ptr<ImagePicker> imagePicker;
  std::unique_ptr<UrlLauncher> urlLauncher;
  std::unique_ptr<FolderOpener> folderOpener;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<ScreenInfo> screenInfo;
  // A guarded pointer, not an owner: it turns null when the widget is deleted, so rootView() then
  // throws instead of handing out a dangling reference.
  QPointer<QWidget> rootView;
};

// A function-local static, built on the first call, so the table exists before any facility is
// registered or asked for, and is destroyed at process exit along with the facilities it still
// owns.
Registry &registry() {
  static Registry r;
  return r;
}

// The shared check behind the accessors dereferences the slot only when something is registered;
// `name` feeds just the message, e.g. an empty secretStore slot throws "platform facility not
// registered: secret store".
template <typename T>
T &required(const std::unique_ptr<T> &slot, const char *name) {
  if (!slot) throw FacilityMissing(std::string("platform facility not registered: ") + name);
  return *slot;
}

}  // namespace

WindowManager &Platform::windowManager() {
  return required(registry().windowManager, "window manager");
}
Preferences &Platform::preferences() { return required(registry().preferences, "preferences"); }
SecretStore &Platform::secretStore() { return required(registry().secretStore, "secret store"); }
KnownFolders &Platform::knownFolders() {
  return required(registry().knownFolders, "known folders");
}
AppInfo &Platform::appInfo() { return required(registry().appInfo, "app info"); }
AppLifecycle &Platform::lifecycle() { return required(registry().lifecycle, "lifecycle"); }
Share &Platform::share() { return required(registry().share, "share"); }
GallerySaver &Platform::gallerySaver() {
  return required(registry().gallerySaver, "gallery saver");
}
FilePicker &Platform::filePicker() { return required(registry().filePicker, "file picker"); }
ImagePicker &Platform::imagePicker() { return required(registry().imagePicker, "image picker"); }
UrlLauncher &Platform::urlLauncher() { return required(registry().urlLauncher, "URL launcher"); }
FolderOpener &Platform::folderOpener() {
  return required(registry().folderOpener, "folder opener");
}
Permissions &Platform::permissions() { return required(registry().permissions, "permissions"); }
ScreenInfo &Platform::screenInfo() { return required(registry().screenInfo, "screen info"); }

// Registering again replaces the earlier facility, which the unique_ptr assignment destroys;
// passing nullptr empties the slot.
void Platform::registerWindowManager(std::unique_ptr<WindowManager> f) {
  registry().windowManager = std::move(f);
}
void Platform::registerPreferences(std::unique_ptr<Preferences> f) {
  registry().preferences = std::move(f);
}
void Platform::registerSecretStore(std::unique_ptr<SecretStore> f) {
  registry().secretStore = std::move(f);
}
void Platform::registerKnownFolders(std::unique_ptr<KnownFolders> f) {
  registry().knownFolders = std::move(f);
}
void Platform::registerAppInfo(std::unique_ptr<AppInfo> f) { registry().appInfo = std::move(f); }
void Platform::registerLifecycle(std::unique_ptr<AppLifecycle> f) {
  registry().lifecycle = std::move(f);
}
void Platform::registerShare(std::unique_ptr<Share> f) { registry().share = std::move(f); }
void Platform::registerGallerySaver(std::unique_ptr<GallerySaver> f) {
  registry().gallerySaver = std::move(f);
}
void Platform::registerFilePicker(std::unique_ptr<FilePicker> f) {
  registry().filePicker = std::move(f);
}
void Platform::registerImagePicker(std::unique_ptr<ImagePicker> f) {
  registry().imagePicker = std::move(f);
}
void Platform::registerUrlLauncher(std::unique_ptr<UrlLauncher> f) {
  registry().urlLauncher = std::move(f);
}
void Platform::registerFolderOpener(std::unique_ptr<FolderOpener> f) {
  registry().folderOpener = std::move(f);
}
void Platform::registerPermissions(std::unique_ptr<Permissions> f) {
  registry().permissions = std::move(f);
}
void Platform::registerScreenInfo(std::unique_ptr<ScreenInfo> f) {
  registry().screenInfo = std::move(f);
}

QWidget &Platform::rootView() {
  if (!registry().rootView) throw FacilityMissing("platform facility not registered: root view");
  return *registry().rootView;
}
// Ownership stays outside the registry; passing nullptr clears the registration, so rootView()
// throws again.
void Platform::registerRootView(QWidget *view) { registry().rootView = view; }

// Move-assigns an empty Registry: the members are assigned in declaration order, so the old
// facilities are destroyed from windowManager down to screenInfo, and the root view is forgotten
// without being deleted.
void Platform::reset() { registry() = Registry{}; }
