// The disk services' error numbers, as DOS numbers them. DiskErrorText gives their messages.
#pragma once

namespace tova {

enum class DosError : int {
  kNone = 0,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kWriteProtected = 70,
  kDriveNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccess = 75,
  kPathNotFound = 76,
  kInvalidDrive = 77,
  kNoDriveSpecified = 82,
  kStringTooShort = 83,
  kLockingConflict = 85,
  kSharingConflict = 86,
  // A host failure that none of the others describes.
  kUndefinedError = 127,
};

constexpr int ErrorNumber(DosError error) {
  return static_cast<int>(error);
}

}  // namespace tova
