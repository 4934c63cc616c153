// Which configuration file the DOSBox in use reads of its own, as it says itself.
#pragma once

#include <string>

#include "dos/dosbox_environment.h"

namespace tova {

// The configuration file that `dosbox` reads of its own, as `dosbox -printconf` names it (a
// DOSBox that does not answer within a second, or answers no absolute path, is taken to read
// HOME/.dosbox/dosbox-0.74-3.conf); empty when there is no HOME to fall back on. An answer is
// kept in the user's cache (dosbox_config_cache.h) and DOSBox asked again only once the program
// file, HOME or XDG_CONFIG_HOME changed.
std::string DosboxConfigInUse(const std::string& dosbox, const DosboxEnvironment& environment);

}  // namespace tova
