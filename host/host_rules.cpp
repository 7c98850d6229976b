/*
 * Implements the start-up rules in pure code: whether an environment value counts as set, which
 * data folder and engine switches to use, how theme numbers map to dark or light, and how logical
 * window units scale to a display's dpi.
 */
#include "host/host_rules.h"

namespace hostrules {
namespace {

int scaled(int value, unsigned dpi) {
  // Rounded half away from zero, as the system's own MulDiv does.
  const long long product = static_cast<long long>(value) * dpi;
  // Adding half of 96 before integer division rounds halves away from zero. For example, 2 at 120
  // dpi is 240, and (240 + 48) / 96 gives 3; -2 gives -3.
  const long long half = product >= 0 ? 48 : -48;
  return static_cast<int>((product + half) / 96);
}

}  // namespace

bool isSet(const EnvValue &value) { return value.has_value() && !value->empty(); }

bool fitsEnvironmentBuffer(std::u16string_view value) {
  // Strictly less, because the terminator also needs a unit: 519 units fit, 520 do not.
  return value.size() < environmentBufferUnits;
}

std::optional<std::u16string> dataFolderForEngine(const EnvValue &userEngineFolder,
                                                  const EnvValue &vexalDataDir,
                                                  const EnvValue &defaultFolder) {
  // A folder the user chose for the engine wins whatever its length, and no data folder is used
  // then.
  if (isSet(userEngineFolder)) return std::nullopt;
  const EnvValue &chosen = isSet(vexalDataDir) ? vexalDataDir : defaultFolder;
  if (!isSet(chosen) || !fitsEnvironmentBuffer(*chosen)) return std::nullopt;
  return *chosen;
}

std::optional<std::u16string> switchesToSet(const EnvValue &userSwitches) {
  if (isSet(userSwitches)) return std::nullopt;
  return std::u16string(engineSwitches);
}

std::optional<bool> darkFromAppsUseLightTheme(std::optional<std::uint32_t> value) {
  if (!value) return std::nullopt;
  return *value == 0;
}

std::optional<bool> darkFromColorScheme(std::optional<std::uint32_t> value) {
  // Values above 2 are unknown and change nothing.
  if (!value || *value > 2) return std::nullopt;
  return *value == 1;
}

WindowRect scaleForDpi(WindowRect logical, unsigned dpi) {
  // A dpi of 0 is taken as 96, which leaves the values unscaled.
  if (dpi == 0) dpi = 96;
  return {scaled(logical.x, dpi), scaled(logical.y, dpi), scaled(logical.width, dpi),
          scaled(logical.height, dpi)};
}

}  // namespace hostrules
