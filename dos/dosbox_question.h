// A question put to DOSBox on its command line (-version, -printconf), answered on its output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tova {

// What `dosbox option` prints within a second (a few kilobytes at most), started with
// `environment` and SDL's dummy video and sound drivers, so that it touches no display and no
// sound device. It is stopped once answered or late, and goes with us however we end.
std::string AskDosbox(const std::string& dosbox,
                      std::string_view option,
                      std::vector<std::string> environment);

}  // namespace tova
