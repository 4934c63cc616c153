/*
 * Remembers DOS names as 64-bit keys in a linear-probing hash table: Insert makes room first, then
 * InsertKey finds the key or the free slot that ends its probe run.
 */
#include "platform/dos_view/dos_name_set.h"

#include <utility>

#include "platform/dos_view/dos_name.h"

namespace tova {
namespace {

// Must be a power of two, since InsertKey masks with the size minus one.
constexpr std::size_t kFirstSize = 64;

// The keys of similar names differ in their low digits only; mixing spreads them over the table.
std::size_t Mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDULL;
  key ^= key >> 33;
  return static_cast<std::size_t>(key);
}

}  // namespace

bool DosNameSet::Insert(std::string_view name) {
  // With 64 slots, the 33rd name triggers growth; the free half ends InsertKey's loop.
  if ((count_ + 1) * 2 > slots_.size()) {
    Grow();
  }
  return InsertKey(DosNameKey(name));
}

bool DosNameSet::InsertKey(std::uint64_t key) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) {
      return false;
    }
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++count_;
      return true;
    }
  }
}

void DosNameSet::Grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSize : old.size() * 2, 0);
  count_ = 0;
  for (const std::uint64_t key : old) {
    if (key != 0) {
      InsertKey(key);
    }
  }
}

}  // namespace tova
