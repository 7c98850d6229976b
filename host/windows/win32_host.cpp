#include "host/windows/win32_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

namespace win32host {

bool attachConsole() {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!::IsDebuggerPresent() || !::AllocConsole()) return false;
  }
  FILE *unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) return false;
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) return false;
  // The C++ streams follow the reopened C streams.
  std::ios::sync_with_stdio();
  return true;
}

ComApartment::ComApartment() {
  const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  _initialised = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
  if (_initialised) ::CoUninitialize();
}

hostrules::EnvValue readEnvironment(const std::u16string &name) {
  wchar_t buffer[hostrules::environmentBufferUnits];
  const std::wstring wide(name.begin(), name.end());
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length =
      ::GetEnvironmentVariableW(wide.c_str(), buffer, static_cast<DWORD>(std::size(buffer)));
  if (length == 0) {
    // Missing, or present and empty: alike to every caller.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::u16string();
  }
  // Too long: the answer is the size it would need, and the buffer holds nothing usable.
  if (length >= std::size(buffer)) return std::nullopt;
  return std::u16string(buffer, buffer + length);
}

std::optional<std::uint32_t> readAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS status = ::RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void applyDarkTitleBar(void *window, bool dark) {
  // DWMWA_USE_IMMERSIVE_DARK_MODE; older SDKs do not name it.
  constexpr DWORD immersiveDarkMode = 20;
  const BOOL on = dark ? TRUE : FALSE;
  ::DwmSetWindowAttribute(static_cast<HWND>(window), immersiveDarkMode, &on, sizeof(on));
}

hostrules::WindowRect scaledWindowRect(hostrules::WindowRect logical) {
  const POINT origin{logical.x, logical.y};
  const HMONITOR monitor = ::MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
  UINT dpiX = 96;
  UINT dpiY = 96;
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) dpiX = 96;
  return hostrules::scaleForDpi(logical, dpiX);
}

void enableNonClientDpiScaling(void *window) {
  HMODULE user32 = ::GetModuleHandleW(L"User32.dll");
  if (!user32) return;
  using EnableFn = BOOL(WINAPI *)(HWND);
  // Through a generic function pointer: the looked-up address has no type of its own.
  const auto enable = reinterpret_cast<EnableFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(static_cast<HWND>(window));
}

}  // namespace win32host
