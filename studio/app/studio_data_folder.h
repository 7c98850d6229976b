#pragma once

#include <QString>

class StudioDiagnostics;

// The studio's data folder: VEXAL_DATA_DIR, else "VexalStudio" in the per-user data folder,
// created one level deep. The browser profile is asked to live in its "browser" folder; when
// something touched the profile first, that is logged (the sign-ins live elsewhere). Throws when
// the folder cannot be made.
QString prepareStudioDataFolder(StudioDiagnostics *diagnostics);

// The same folder, made when missing, without a word to the browser profile. Throws when it cannot
// be made.
QString studioDataFolder();
