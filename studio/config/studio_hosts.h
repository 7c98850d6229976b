#pragma once

#include "platform/screened_fetch.h"

#include <QString>

// The outside sites the studio knows by origin ("scheme://host[:port]"): the Gemini web app and
// Google's and YouTube's account services, and the default studio page. Deployment constants by
// default; tests point them at their own loopback servers.
struct StudioHosts {
  QString geminiOrigin;
  QString googleAccountsOrigin;
  QString googleMyAccountOrigin;
  QString youtubeAccountsOrigin;
  // The studio page the standalone studio starts with (a whole URL); the deployment's when empty.
  QString defaultStudioUrl;

  static const StudioHosts &current();
  static void setForTesting(const StudioHosts &hosts);
  static StudioHosts deployment();

  // The limits of what the host fetches on a page's behalf: loopback is reachable only where the
  // deployment's services are the stand-in on this machine.
  static FetchLimits pageFetchLimits();
};
