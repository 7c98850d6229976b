#pragma once

// The Windows pieces of the host: the console, COM, the user's app theme and the window's dark
// title bar, and the display's scale for the first window. Built only for Windows; the decisions
// they feed live in host/host_rules.h.

#include "host/host_rules.h"

#include <cstdint>
#include <optional>
#include <string>

namespace win32host {

// Started from a terminal: its console gets the output. Started from the desktop: a console is
// made only when a debugger is attached (for its output window); otherwise none pops up.
// Answers true when standard output now goes to a console.
bool attachConsole();

// COM for this thread as a single-threaded apartment, for as long as the scope lives.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment &) = delete;
  ComApartment &operator=(const ComApartment &) = delete;

 private:
  bool _initialised = false;
};

// A variable read through the fixed buffer (hostrules::environmentBufferUnits): none when it is
// missing or does not fit, so a value is never used in part.
hostrules::EnvValue readEnvironment(const std::u16string &name);

// The user's AppsUseLightTheme number, none when it cannot be read.
std::optional<std::uint32_t> readAppsUseLightTheme();

// Switches the window's immersive dark-mode attribute; `window` is an HWND.
void applyDarkTitleBar(void *window, bool dark);

// The first window's rectangle in pixels of the display that holds its origin.
hostrules::WindowRect scaledWindowRect(hostrules::WindowRect logical = {});

// Turns on the system's scaling of title bar and borders while a window is being created, where
// this Windows offers it (looked up at run time). `window` is an HWND.
void enableNonClientDpiScaling(void *window);

}  // namespace win32host
