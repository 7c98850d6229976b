#pragma once

#include <QString>

// The browser engine's environment, settled before the toolkit and the engine start:
// - the engine's profile folder: the user's own choice in VEXAL_BROWSER_DATA_DIR stands as it is;
//   otherwise "browser" inside the studio data folder (VEXAL_DATA_DIR, else the per-user data
//   root's VexalStudio), which is created here, one level deep;
// - the engine's extra switches in QTWEBENGINE_CHROMIUM_FLAGS, only when the user set none.
class HostEnvironment {
 public:
  enum class ProfileSource { user, dataFolder, engineDefault };

  // Reads the variables, creates the data folder and sets the switch variable.
  static HostEnvironment prepare();

  // Creates the profile folder and gives it to the engine, which uses it from its first start on
  // (with the first browser view). Needs the application object.
  void applyToEngine() const;

  // Where the data folder keeps how this display composes browser views; empty without one.
  QString compositionMemoryFile() const;

  // One console line saying what was decided.
  QString describe() const;

  QString dataFolder;     // empty when none was decided
  QString profileFolder;  // empty: the engine's own default
  ProfileSource profileSource = ProfileSource::engineDefault;
  bool switchesFromUser = false;
};
