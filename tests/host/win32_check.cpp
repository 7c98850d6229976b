// The Windows host's pieces built for Windows: the decisions they share with the Linux host, and
// the Win32 calls that need no window. Built with mingw-w64 on Linux; run under Wine where it is
// installed. Prints "N passed, N failed" and exits non-zero on a failure.

#include "host/host_rules.h"
#include "host/windows/win32_host.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const char *what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL: %s\n", what);
  }
}

}  // namespace

int main() {
  using namespace hostrules;
  // The fixed buffer: a value that fits is read whole, a longer one not at all.
  const std::wstring fits(environmentBufferUnits - 1, L'a');
  const std::wstring tooLong(environmentBufferUnits, L'a');
  ::SetEnvironmentVariableW(L"VEXAL_CHECK_FITS", fits.c_str());
  ::SetEnvironmentVariableW(L"VEXAL_CHECK_LONG", tooLong.c_str());
  ::SetEnvironmentVariableW(L"VEXAL_CHECK_EMPTY", L"");
  const EnvValue readFits = win32host::readEnvironment(u"VEXAL_CHECK_FITS");
  check(readFits && readFits->size() == fits.size(), "a value that fits is read whole");
  check(!win32host::readEnvironment(u"VEXAL_CHECK_LONG"), "a too-long value is not read");
  check(!isSet(win32host::readEnvironment(u"VEXAL_CHECK_EMPTY")), "an empty value counts as unset");
  check(!win32host::readEnvironment(u"VEXAL_CHECK_MISSING"), "a missing value is none");

  // Which value wins.
  const EnvValue fallback = std::u16string(u"C:\\Users\\u\\AppData\\Local\\VexalStudio");
  check(dataFolderForEngine(std::nullopt, std::u16string(u"D:\\data"), fallback) ==
            std::u16string(u"D:\\data"),
        "VEXAL_DATA_DIR wins");
  check(!dataFolderForEngine(std::u16string(u"E:\\mine"), std::u16string(u"D:\\data"), fallback),
        "the user's engine folder stands");
  check(!switchesToSet(std::u16string(u"--x")), "the user's switches stand");

  // Light or dark, and the display's scale.
  check(darkFromAppsUseLightTheme(0) == true && darkFromAppsUseLightTheme(1) == false,
        "AppsUseLightTheme 0 is dark");
  const WindowRect at150 = scaleForDpi(WindowRect{}, 144);
  check(at150 == WindowRect{15, 15, 2160, 1350}, "150 % scale");
  const WindowRect scaled = win32host::scaledWindowRect();
  check(scaled.width >= 1440 && scaled.height >= 900, "the first window is at least 1440 x 900");
  {
    win32host::ComApartment com;
    check(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)),
          "COM is ready on this thread");
    ::CoUninitialize();
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
