/*
 * Declares the KnownFolders implementation that resolves user folders through the toolkit's
 * standard paths.
 */
#pragma once

#include "platform/known_folders.h"

class QtKnownFolders final : public KnownFolders {
 public:
  QString downloads() const override;
  QString documents() const override;
  QString temporary() const override;
  QString applicationSupport() const override;
  QString localAppData() const override;
};
