#pragma once

#include <QString>

// The user's well-known folders. Each answer is an absolute path; the folder may not exist yet.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;

  virtual QString downloads() const = 0;
  virtual QString documents() const = 0;
  virtual QString temporary() const = 0;
  // Per-user application data (the place of the studio's data folder).
  virtual QString applicationSupport() const = 0;
  // The per-user local data root (on Windows %LOCALAPPDATA%).
  virtual QString localAppData() const = 0;
};
