// The processes a process started, and those they started, as /proc shows them.
#pragma once

#include <sys/types.h>

#include <vector>

namespace tova {

// The processes below `root`, nearest first; none when /proc cannot be read.
std::vector<pid_t> Descendants(pid_t root);

}  // namespace tova
