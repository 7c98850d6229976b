#pragma once

// The tab a screen declares as its own in the bottom bar; `none` highlights no entry.
enum class AppNavTab { home, library, alerts, none };
