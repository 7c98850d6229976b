#pragma once

#include "platform/web/browser_settings.h"

// The settings every browser view of the studio shares (main view, sign-in popup, side panel).
// Only the side panel (`panel`) navigates by gesture and shows a horizontal scroll bar.
web::BrowserSettings studioWebSettings(bool panel = false);
