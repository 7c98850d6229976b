// The Windows host's pieces built for Windows: the decisions they share with the Linux host, the
// Win32 calls that need no window, and the program's resources (linked into this check program
// as into the program). Built with mingw-w64 on Linux; run under Wine where it is installed.
// Prints "N passed, N failed" and exits non-zero on a failure.

#include "host/host_rules.h"
#include "host/windows/win32_host.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// The program's version as its build gave it: VEXAL_VERSION_PARTS is "major,minor,patch,build".
constexpr unsigned versionParts[] = {VEXAL_VERSION_PARTS};

// A text value of the version block's U.S. English table, or empty.
std::wstring versionString(const std::vector<char> &block, const wchar_t *name) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  void *value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

void checkResources() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const DWORD size = ::GetFileVersionInfoSizeW(self, nullptr);
  std::vector<char> block(size);
  check(size > 0 && ::GetFileVersionInfoW(self, 0, size, block.data()), "a version block");
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT fixedLength = 0;
  if (size > 0 &&
      ::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedLength) &&
      fixed) {
    check(fixed->dwFileVersionMS == MAKELONG(versionParts[1], versionParts[0]) &&
              fixed->dwFileVersionLS == MAKELONG(versionParts[3], versionParts[2]) &&
              fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
              fixed->dwProductVersionLS == fixed->dwFileVersionLS,
          "the file and product versions are the build's");
    check(fixed->dwFileType == VFT_APP, "the version block names a program");
  } else {
    check(false, "the version block's fixed part");
  }
  check(versionString(block, L"ProductName") == L"VEXAL Studio", "the product name");
  check(versionString(block, L"FileDescription") == L"VEXAL Studio", "the file description");

  HRSRC manifest = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  std::string_view text;
  if (manifest) {
    const HGLOBAL loaded = ::LoadResource(nullptr, manifest);
    text = std::string_view(static_cast<const char *>(::LockResource(loaded)),
                            ::SizeofResource(nullptr, manifest));
  }
  check(text.find("level=\"asInvoker\"") != std::string_view::npos,
        "the manifest runs the program with the user's rights");
  check(text.find(">PerMonitorV2<") != std::string_view::npos,
        "the manifest is aware of each monitor's scale");
  check(::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr,
        "the program's icon group");
  check(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0) !=
            nullptr,
        "the icon has a 256 pixel image");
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
  checkResources();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
