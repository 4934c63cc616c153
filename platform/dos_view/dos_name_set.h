// A set of DOS names, for telling whether a search has found a name before. Open addressing over
// the names' keys, so that a directory of 100,000 names costs no allocation per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tova {

class DosNameSet {
 public:
  // `name` is a valid 8.3 name in either case. False when the set held it already.
  bool Insert(std::string_view name);

 private:
  bool InsertKey(std::uint64_t key);
  void Grow();

  // 0 marks a free slot; no valid name has key 0. Kept at most half full.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace tova
