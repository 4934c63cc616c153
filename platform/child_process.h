// What a process started by the launcher needs between fork and exec.
#pragma once

#include <string>
#include <vector>

namespace tova {

// The argument (or environment) vector for exec: pointers into `strings`, ended by a null
// pointer. Valid while `strings` is unchanged.
std::vector<char*> ArgVector(const std::vector<std::string>& strings);

// A started program begins with the signal state a shell would give it: nothing ignored or
// blocked by the launcher's terminal handling.
void PrepareForExec();

}  // namespace tova
