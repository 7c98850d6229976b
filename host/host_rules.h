#pragma once

// The host's start-up decisions, free of any toolkit or operating-system call so that the Linux
// and the Windows host share them and plain tests cover them on any machine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostrules {

// Window of a new process, in logical units (scaled for the display on Windows).
inline constexpr std::u16string_view windowTitle = u"VEXAL Studio";
struct WindowRect {
  int x = 10;
  int y = 10;
  int width = 1440;
  int height = 900;
  friend bool operator==(const WindowRect &, const WindowRect &) = default;
};

// The browser engine's extra switches: cross-site frames of a page stay in the page's own
// renderer process.
inline constexpr std::u16string_view engineSwitches =
    u"--disable-site-isolation-trials --disable-features=IsolateOrigins,site-per-process";

// An environment value is read into a buffer of this many UTF-16 units, terminator included.
inline constexpr std::size_t environmentBufferUnits = 520;

// What a variable holds: none when it is not there. Environments cannot tell an empty value from
// a missing one everywhere (Windows answers both alike), so an empty value counts as missing.
using EnvValue = std::optional<std::u16string>;

bool isSet(const EnvValue &value);
bool fitsEnvironmentBuffer(std::u16string_view value);

// The studio data folder the browser engine's profile goes into, or none (the engine then keeps
// its own default):
// - the user already chose the engine's folder (`userEngineFolder` set, whatever its length): none,
//   that choice stands;
// - else `VEXAL_DATA_DIR`, else `defaultFolder` (the per-user data root joined with VexalStudio;
//   none when that root is unknown);
// - a value that does not fit the environment buffer is never used, not even in part: none.
std::optional<std::u16string> dataFolderForEngine(const EnvValue &userEngineFolder,
                                                  const EnvValue &vexalDataDir,
                                                  const EnvValue &defaultFolder);

// The engine switches to set, or none when the user already set the switch variable.
std::optional<std::u16string> switchesToSet(const EnvValue &userSwitches);

// Title bar from Windows' AppsUseLightTheme number: 0 is dark, anything else light; an unreadable
// value changes nothing (none).
std::optional<bool> darkFromAppsUseLightTheme(std::optional<std::uint32_t> value);

// Title bar from the desktop's colour-scheme preference (org.freedesktop.appearance
// color-scheme): 1 prefers dark, 0 (no preference) and 2 light; an unreadable or unknown value
// changes nothing (none).
std::optional<bool> darkFromColorScheme(std::optional<std::uint32_t> value);

// Logical units to pixels of a display with `dpi` dots per inch (96 is 100 %), rounded.
WindowRect scaleForDpi(WindowRect logical, unsigned dpi);

}  // namespace hostrules
