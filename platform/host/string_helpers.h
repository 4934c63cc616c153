// Operations over strings and over lists of strings whose items are numbered from 1 (item 0 is
// the caller's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tova {

// `text` without the blanks at its end (fixed-width fields and name slots are blank-padded).
std::string_view WithoutTrailingBlanks(std::string_view text);

// A blank between words of a command or configuration line: a space or a tab.
bool IsBlank(char c);
// `text` without the blanks at either end.
std::string_view TrimBlanks(std::string_view text);
// The next blank-separated word of `text` (empty when none is left), removed from it.
std::string_view NextWord(std::string_view& text);
// The next line of `text`, without its line feed, removed from it with the line feed.
std::string_view NextLine(std::string_view& text);

// Sorts items first .. first + count - 1 in place by character codes (a string comes before any
// longer one it begins). count < 1 does nothing; items beyond the list's end are not touched.
void SortStringRange(std::vector<std::string>& list, int first, int count, bool descending);

// Looks at the count items ending at item `last` and returns the position, counted from the first
// of them (1 = item last - count + 1), of the last non-empty one; 0 if none. Items outside the
// list count as empty.
int LastNonEmptyIndex(const std::vector<std::string>& list, int last, int count);

int SmallerOf(int a, int b);

}  // namespace tova
