/*
 * Gives the root view of Platform, or null when rootView throws FacilityMissing.
 */
#include "platform/dialog_parent.h"

#include "platform/platform.h"

QWidget *dialogParent() {
  try {
    return &Platform::rootView();
  } catch (const FacilityMissing &) {
    return nullptr;
  }
}
