#pragma once

#include <QString>

// The outside sites the studio knows by origin ("scheme://host[:port]"): the Gemini web app and
// Google's and YouTube's account services. Deployment constants by default; tests point them at
// their own loopback servers.
struct StudioHosts {
  QString geminiOrigin;
  QString googleAccountsOrigin;
  QString googleMyAccountOrigin;
  QString youtubeAccountsOrigin;

  static const StudioHosts &current();
  static void setForTesting(const StudioHosts &hosts);
  static StudioHosts deployment();
};
