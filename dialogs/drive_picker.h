// The drive picker: the drives from A up to the highest, one to be marked; a drive that cannot
// be read is reported in the drive error box and the list comes back.
#pragma once

#include "dialogs/picker_context.h"

namespace tova {

// Results of PickDrive.
inline constexpr int kDrivePicked = 0;
inline constexpr int kDrivePickCancelled = -1;

// Runs the drive list until one readable drive is marked (kDrivePicked: it is now the current
// drive, at its root) or the list is closed with nothing marked (kDrivePickCancelled: no drive
// or directory changed). context.PickedDrive takes the letter as soon as exactly one drive is
// marked, readable or not. Several marks show message 12 and the list again.
int PickDrive(PickerContext& context);

}  // namespace tova
