#include "platform/platform.h"

#include "platform/app_info.h"
#include "platform/app_lifecycle.h"
#include "platform/known_folders.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "platform/window_manager.h"

#include <QPointer>
#include <QWidget>

namespace {

struct Registry {
  std::unique_ptr<WindowManager> windowManager;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<SecretStore> secretStore;
  std::unique_ptr<KnownFolders> knownFolders;
  std::unique_ptr<AppInfo> appInfo;
  std::unique_ptr<AppLifecycle> lifecycle;
  QPointer<QWidget> rootView;
};

Registry &registry() {
  static Registry r;
  return r;
}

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

QWidget &Platform::rootView() {
  if (!registry().rootView) throw FacilityMissing("platform facility not registered: root view");
  return *registry().rootView;
}
void Platform::registerRootView(QWidget *view) { registry().rootView = view; }

void Platform::reset() { registry() = Registry{}; }
