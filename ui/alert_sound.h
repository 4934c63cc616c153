// The alert: the two short tones that sound with every message box.
#pragma once

#include <string_view>

#include "platform/console/console.h"

namespace tova {

inline constexpr std::string_view kAlertTune = "L16O3EC";

void AlertSound(Console& console);

}  // namespace tova
