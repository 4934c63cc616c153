#include "platform/host/string_helpers.h"

#include <algorithm>
#include <cstdint>

namespace tova {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view NextWord(std::string_view& text) {
  text = TrimBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) {
    ++end;
  }
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

namespace {

// The first eight bytes of `text`, zero-padded, as one number that orders like the bytes do.
std::uint64_t PrefixKey(const std::string& text) {
  std::uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return key;
}

}  // namespace

void SortStringRange(std::vector<std::string>& list, int first, int count, bool descending) {
  if (count < 1 || first < 0 || static_cast<size_t>(first) >= list.size()) {
    return;
  }
  const auto begin = list.begin() + first;
  const size_t length =
      std::min(list.size() - static_cast<size_t>(first), static_cast<size_t>(count));
  // Sorting small keys and moving each string once is several times faster than sorting the
  // strings themselves; equal prefixes fall back to comparing the whole strings.
  struct Entry {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Entry> entries(length);
  for (size_t i = 0; i < length; ++i) {
    entries[i] = {PrefixKey(begin[static_cast<std::ptrdiff_t>(i)]), static_cast<std::uint32_t>(i)};
  }
  const auto before = [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return begin[a.index] < begin[b.index];
  };
  if (descending) {
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& a, const Entry& b) { return before(b, a); });
  } else {
    std::sort(entries.begin(), entries.end(), before);
  }
  std::vector<std::string> sorted;
  sorted.reserve(length);
  for (const Entry& entry : entries) {
    sorted.push_back(std::move(begin[entry.index]));
  }
  std::move(sorted.begin(), sorted.end(), begin);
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
