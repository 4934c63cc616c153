#include "platform/string_list.h"

#include <algorithm>
#include <functional>

namespace tova {

void SortStringRange(std::vector<std::string>& list, int first, int count, bool descending) {
  if (count < 1 || first < 0) {
    return;
  }
  const size_t begin = static_cast<size_t>(first);
  if (begin >= list.size()) {
    return;
  }
  const size_t end = std::min(list.size(), begin + static_cast<size_t>(count));
  // std::string compares as unsigned characters, a prefix before the longer string.
  if (descending) {
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(begin),
              list.begin() + static_cast<std::ptrdiff_t>(end), std::greater<>());
  } else {
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(begin),
              list.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

int LastNonEmptyIndex(const std::vector<std::string>& list, int last, int count) {
  // Item of position p is last - count + p; only positions whose item exists are looked at.
  const long long offset = static_cast<long long>(last) - count;
  const long long highest =
      std::min<long long>(count, static_cast<long long>(list.size()) - 1 - offset);
  const long long lowest = std::max<long long>(1, -offset);
  for (long long position = highest; position >= lowest; --position) {
    if (!list[static_cast<size_t>(offset + position)].empty()) {
      return static_cast<int>(position);
    }
  }
  return 0;
}

int SmallerOf(int a, int b) {
  return std::min(a, b);
}

}  // namespace tova
