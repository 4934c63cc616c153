#include "platform/process/process_tree.h"

#include <dirent.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// Each process's parent: (pid, parent).
std::vector<std::pair<pid_t, pid_t>> ParentsOfAll() {
  std::vector<std::pair<pid_t, pid_t>> parents;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return parents;
  }
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) {
      continue;
    }
    // One line of numbers and a name of at most 16 characters.
    constexpr std::size_t kStatLimit = 4096;
    std::string stat;
    std::string reason;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", kStatLimit, stat, reason)) {
      continue;
    }
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) {
      continue;
    }
    parents.emplace_back(pid, static_cast<pid_t>(std::atoi(stat.c_str() + close + 4)));
  }
  closedir(proc);
  return parents;
}

}  // namespace

std::vector<pid_t> Descendants(pid_t root) {
  const std::vector<std::pair<pid_t, pid_t>> parents = ParentsOfAll();
  std::vector<pid_t> found;
  std::vector<pid_t> queue = {root};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    for (const auto& [pid, parent] : parents) {
      if (parent == queue[next]) {
        found.push_back(pid);
        queue.push_back(pid);
      }
    }
  }
  return found;
}

}  // namespace tova
