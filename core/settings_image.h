// The settings image as the tova binary carries it: the record followed by a fixed trailer, in
// an ELF section of its own so that it can be found and rewritten in the file.
#pragma once

#include <cstddef>

#include "core/launch_settings.h"

namespace tova {

struct SettingsImage {
  LaunchSettings settings;
  char trailer[3];  // carriage return, line feed, 0x1A; never read or written
};
static_assert(sizeof(SettingsImage) == kSettingsSize + 3);

// Name of the section that holds the image. Referring to it also links the image into the
// binary: an object of a static library is linked only when one of its symbols is used.
extern const char kSettingsSectionName[];

}  // namespace tova
