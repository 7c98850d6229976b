/*
 * Keeps one process-wide set of service origins, built on first use from deployment constants with
 * trailing slashes removed and lowercased; tests can replace it with the same normalization.
 */
#include "studio/config/studio_hosts.h"

#include "deployment.h"

namespace {
StudioHosts &instance() {
  // A function-local static, initialized once on first call.
  static StudioHosts hosts = StudioHosts::deployment();
  return hosts;
}
QString withoutSlash(QString origin) {
  while (origin.endsWith(u'/')) origin.chop(1);
  return origin.toLower();
}
}  // namespace

StudioHosts StudioHosts::deployment() {
  return {withoutSlash(QString(deployment::geminiOrigin)),
          withoutSlash(QString(deployment::googleAccountsOrigin)),
          withoutSlash(QString(deployment::googleMyAccountOrigin)),
          withoutSlash(QString(deployment::youtubeAccountsOrigin)),
          QString(deployment::defaultStudioUrl)};
}

const StudioHosts &StudioHosts::current() { return instance(); }

void StudioHosts::setForTesting(const StudioHosts &hosts) {
  instance() = {withoutSlash(hosts.geminiOrigin), withoutSlash(hosts.googleAccountsOrigin),
                withoutSlash(hosts.googleMyAccountOrigin),
                withoutSlash(hosts.youtubeAccountsOrigin),
                hosts.defaultStudioUrl.isEmpty() ? QString(deployment::defaultStudioUrl)
                                                 : hosts.defaultStudioUrl};
}

FetchLimits StudioHosts::pageFetchLimits() {
  FetchLimits limits;
  // Every other limit keeps its default.
  limits.allowLoopback = deployment::standInOnLoopback;
  return limits;
}
