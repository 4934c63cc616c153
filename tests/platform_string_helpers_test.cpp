/*
 * Checks helpers that work on parts of string lists: sorting a range given by first index and
 * count, and finding the last filled item of a range given by last index and count. The sort is
 * held against fixed lists and against std::sort on a generated one. Ranges that reach outside the
 * list are tried with both.
 */
#include "platform/host/string_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tova {
namespace {

// A name may have at most 15 characters: with more, the unsigned subtraction wraps and the string
// constructor throws.
std::string Slot(const std::string& name) {
  return name + std::string(15 - name.size(), ' ');
}

TEST(SortStringRange, ShorterNameBeforeTheLongerItBegins) {
  // As the file pickers hold them: blank-padded 15-character slots.
  std::vector<std::string> list = {"*.*",        Slot("GAMES.BAS"), Slot("GAME.BAS"), Slot("AB"),
                                   Slot("GAME"), Slot("A.B"),       Slot("A1")};
  // Blank (0x20) sorts below '.' (0x2E), which sorts below 'S', so padded GAME comes before
  // GAME.BAS and that before GAMES.BAS.
  SortStringRange(list, 1, 6, false);
  EXPECT_EQ(list, (std::vector<std::string>{"*.*", Slot("A.B"), Slot("A1"), Slot("AB"),
                                            Slot("GAME"), Slot("GAME.BAS"), Slot("GAMES.BAS")}));

  // Without padding the end of the shorter string decides: AB before AB.C. 0xC4 after Z shows that
  // bytes compare as unsigned.
  std::vector<std::string> bare = {"", "ABC", "AB.C", "AB", "\xC4", "Z"};
  SortStringRange(bare, 1, 5, false);
  EXPECT_EQ(bare, (std::vector<std::string>{"", "AB", "AB.C", "ABC", "Z", "\xC4"}));
  SortStringRange(bare, 1, 5, true);
  EXPECT_EQ(bare, (std::vector<std::string>{"", "\xC4", "Z", "ABC", "AB.C", "AB"}));
}

TEST(SortStringRange, AgreesWithPlainByteOrderOnSharedPrefixes) {
  // Long shared prefixes, bytes above 127, embedded zero bytes and empty strings.
  std::vector<std::string> list = {"x"};
  // A fixed seed and wrapping unsigned arithmetic give the same list on each run, so a failure can
  // be repeated.
  unsigned seed = 7;
  const char alphabet[] = {'A', 'B', '.', ' ', '\0', '\xE9'};
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string text = (seed >> 8) % 3 == 0 ? "ABCDEFGH" : "";
    const unsigned length = (seed >> 16) % 12;
    for (unsigned j = 0; j < length; ++j) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % sizeof alphabet];
    }
    list.push_back(text);
  }
  std::vector<std::string> expected = list;
  std::sort(expected.begin() + 1, expected.end());
  SortStringRange(list, 1, 3000, false);
  EXPECT_EQ(list, expected);
  // The descending sort starts from the ascending result of the call above, not from the generated
  // order.
  std::sort(expected.begin() + 1, expected.end(), std::greater<>());
  SortStringRange(list, 1, 3000, true);
  EXPECT_EQ(list, expected);
}

TEST(SortStringRange, TouchesOnlyTheRange) {
  std::vector<std::string> list = {"Z", "D", "C", "B", "A"};
  SortStringRange(list, 2, 2, false);
  EXPECT_EQ(list, (std::vector<std::string>{"Z", "D", "B", "C", "A"}));
  SortStringRange(list, 1, 0, false);
  SortStringRange(list, 1, -3, false);
  EXPECT_EQ(list, (std::vector<std::string>{"Z", "D", "B", "C", "A"}));
  SortStringRange(list, 3, 100, false);  // cut at the end of the list
  EXPECT_EQ(list, (std::vector<std::string>{"Z", "D", "B", "A", "C"}));
  // A start behind the end or below zero leaves the list as it is, even where the count would
  // reach real items.
  SortStringRange(list, 9, 2, false);
  SortStringRange(list, -1, 2, false);
  EXPECT_EQ(list, (std::vector<std::string>{"Z", "D", "B", "A", "C"}));
}

TEST(LastNonEmptyIndex, CountsFromTheFirstOfTheItems) {
  const std::vector<std::string> list = {"x", "A", "", "C", "", ""};
  EXPECT_EQ(LastNonEmptyIndex(list, 5, 5), 3);  // items 1..5: "C" is item 3
  EXPECT_EQ(LastNonEmptyIndex(list, 5, 3), 1);  // items 3..5: "C" is the first of them
  EXPECT_EQ(LastNonEmptyIndex(list, 2, 2), 1);
  EXPECT_EQ(LastNonEmptyIndex(list, 5, 2), 0);
  EXPECT_EQ(LastNonEmptyIndex(list, 5, 0), 0);
  EXPECT_EQ(LastNonEmptyIndex({"", " "}, 1, 1), 1);  // a blank is not empty
  // Items outside the list count as empty instead of being read.
  EXPECT_EQ(LastNonEmptyIndex(list, 30000, 30000), 3);
  // The range is 2 - 10 + 1 = -7 to 2, so "A" at index 1 is item 1 + 7 + 1 = 9.
  EXPECT_EQ(LastNonEmptyIndex(list, 2, 10), 9);
  EXPECT_EQ(LastNonEmptyIndex({}, 5, 5), 0);
}

TEST(SmallerOf, Smaller) {
  EXPECT_EQ(SmallerOf(3, -4), -4);
  EXPECT_EQ(SmallerOf(7, 7), 7);
}

}  // namespace
}  // namespace tova
