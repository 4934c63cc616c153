// Walks the tree below a directory as the directory picker lists it, the least way there is
// (directory_walker.h), prints the directories it lists and the time the walk took.
//
//   directory_walker DIRECTORY [LIMIT]     (LIMIT: 150)
#include "directory_walker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY [LIMIT]\n", argv[0]);
    return 2;
  }
  const std::size_t limit = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 150;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> listed = walker::Walk(argv[1], limit);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  for (const std::string& path : listed) {
    std::printf("%s\n", path.c_str());
  }
  std::fprintf(stderr, "%zu directories in %.3f ms\n", listed.size(), took.count());
  return 0;
}
