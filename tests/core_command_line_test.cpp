/*
 * Checks how the launcher's command line is read and what text it answers with, without starting
 * the launcher. The rows of a table pass through one parameterized body: a row's words and
 * NO_COLOR value go to ParseCommandLine, and the expected action decides what is compared next.
 * For a bad usage the parsed result goes on to BadUsageText, so parser and message are checked as
 * a pair. Two plain tests cover the help and version texts. The tests share no mutable state and
 * can run in any order.
 */
#include "core/command_line.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tova {
namespace {

using Action = CommandLine::Action;
using ::testing::HasSubstr;

// The rows fill this by position, so a field added or moved here must be matched in the table. A
// row for help or version still gives `monochrome` and `complaint`, but neither is compared.
struct ParseCase {
  const char* name;
  // The words without the program's name: "Nothing" is an empty list. They are views, so a row
  // must use literals or other text that outlives the test run.
  std::vector<std::string_view> words;
  // Null is an unset variable and "" an empty one; both leave the colours on, while "1" and "no"
  // alike turn them off.
  const char* no_color;
  Action action;
  bool monochrome;
  // What a bad usage prints on standard error.
  std::string_view complaint;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failure would show the row as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, ActionColoursAndComplaint) {
  const ParseCase& c = GetParam();
  const CommandLine parsed = ParseCommandLine(c.words, c.no_color);
  EXPECT_EQ(parsed.action, c.action);
  if (c.action == Action::kRun) {
    EXPECT_EQ(parsed.monochrome, c.monochrome);
  }
  // The whole message is compared, line ends included. For {"-xh"} it names 'x' alone, as the bad
  // letter settles the outcome before the 'h'.
  if (c.action == Action::kBadUsage) {
    EXPECT_EQ(BadUsageText(parsed), c.complaint);
  }
}

constexpr const char* kUnset = nullptr;

// The first option that decides wins, and "--" ends the options but not the search for /B: {"--",
// "/B"} is still monochrome. That search looks inside a word ("x/bw") but not across two ("/",
// "B"). Row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Words,
    CommandLineParse,
    ::testing::Values(
        ParseCase{"Nothing", {}, kUnset, Action::kRun, false, ""},
        ParseCase{"ShortHelp", {"-h"}, kUnset, Action::kHelp, false, ""},
        ParseCase{"LongHelp", {"--help"}, kUnset, Action::kHelp, false, ""},
        ParseCase{"DosHelp", {"/?"}, kUnset, Action::kHelp, false, ""},
        ParseCase{"HelpAfterWords", {"/B", "game", "--help"}, kUnset, Action::kHelp, false, ""},
        ParseCase{"ShortVersion", {"-V"}, kUnset, Action::kVersion, false, ""},
        ParseCase{"LongVersion", {"--version"}, kUnset, Action::kVersion, false, ""},
        ParseCase{"LongOptionCutShort", {"--vers"}, kUnset, Action::kVersion, false, ""},
        ParseCase{"FirstOptionDecides",
                  {"--version", "--help"},
                  kUnset,
                  Action::kVersion,
                  false,
                  ""},
        ParseCase{"FirstLetterOfAClusterDecides", {"-hV"}, kUnset, Action::kHelp, false, ""},
        ParseCase{"LowerCaseVIsNoVersion",
                  {"-v"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: invalid option -- 'v'\nTry 'tova --help' for more information.\n"},
        ParseCase{"UnknownShort",
                  {"-x"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: invalid option -- 'x'\nTry 'tova --help' for more information.\n"},
        ParseCase{"UnknownBeforeHelp",
                  {"-xh"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: invalid option -- 'x'\nTry 'tova --help' for more information.\n"},
        ParseCase{"UnknownLong",
                  {"--xyz", "--help"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: unrecognized option '--xyz'\nTry 'tova --help' for more information.\n"},
        ParseCase{"LongOptionWithAValue",
                  {"--help=all"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: option '--help' doesn't allow an argument\n"
                  "Try 'tova --help' for more information.\n"},
        ParseCase{"EmptyLongName",
                  {"--=x"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: unrecognized option '--=x'\nTry 'tova --help' for more information.\n"},
        // In the C locale of the tests, a control character is shown as an ASCII stand-in.
        ParseCase{"ControlCharactersAreNotEchoed",
                  {"--\x1b]2;owned\x07"},
                  kUnset,
                  Action::kBadUsage,
                  false,
                  "tova: unrecognized option '--<]2;ownedo'\n"
                  "Try 'tova --help' for more information.\n"},
        ParseCase{"DoubleDashEndsTheOptions",
                  {"--", "--xyz", "-h"},
                  kUnset,
                  Action::kRun,
                  false,
                  ""},
        ParseCase{"LoneDashIsAWord", {"-"}, kUnset, Action::kRun, false, ""},
        ParseCase{"DosWordsArePassedOver",
                  {"/X", "GAME.BAS", "/RUN"},
                  kUnset,
                  Action::kRun,
                  false,
                  ""},
        ParseCase{"SlashB", {"/B"}, kUnset, Action::kRun, true, ""},
        ParseCase{"SlashBInLowerCase", {"/b"}, kUnset, Action::kRun, true, ""},
        ParseCase{"SlashBInsideAWord", {"x/bw"}, kUnset, Action::kRun, true, ""},
        ParseCase{"SlashBAfterDoubleDash", {"--", "/B"}, kUnset, Action::kRun, true, ""},
        ParseCase{"SlashAndBInTwoWordsIsNot", {"/", "B"}, kUnset, Action::kRun, false, ""},
        ParseCase{"NoColor", {}, "1", Action::kRun, true, ""},
        ParseCase{"NoColorAnyValue", {"game"}, "no", Action::kRun, true, ""},
        ParseCase{"NoColorEmptyIsUnset", {}, "", Action::kRun, false, ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CommandLineText, UsageNamesEveryOptionTheKeysAndTheEnvironment) {
  const std::string_view usage = UsageText();
  EXPECT_TRUE(usage.starts_with("Usage: tova [OPTION]... [/B]\n"));
  // Fragments leave the wording around them free but pin their own spacing: "\n  --  " needs the
  // bare "--" on a line of its own, which "--help" cannot satisfy.
  for (std::string_view wanted :
       {"-h, --help", "-V, --version", "\n  --  ", "/?", "/B", "F1 About", "F10 leave", "Alt-C",
        "Esc  done", "TOVA_DRIVES", "TOVA_DOSBOX", "TOVA_DOS_PATH", "NO_COLOR", "Exit status"}) {
    EXPECT_THAT(std::string(usage), HasSubstr(std::string(wanted)));
  }
  // Walks the text line by line; `start` reaches the size exactly when the last character is a
  // line feed.
  for (std::size_t start = 0; start < usage.size();) {
    const std::size_t end = usage.find('\n', start);
    // This must be an ASSERT: going on with npos, `end + 1` would wrap to 0 and the loop would
    // start over without end.
    ASSERT_NE(end, std::string_view::npos) << "the usage ends with a line end";
    // The line feed is not counted, so 80 characters pass and 81 fail.
    EXPECT_LE(end - start, 80U) << usage.substr(start, end - start);
    start = end + 1;
  }
}

// Compares the text as a whole, so a change to the version number or the wording has to be made
// here too.
TEST(CommandLineText, VersionInGnuForm) {
  EXPECT_EQ(VersionText(),
            "tova (Tova Task Launch Desk) 1.0\n"
            "Copyright (C) 2026 The TOVA developers.\n"
            "License MIT: <https://opensource.org/license/mit>, in the file LICENSE.\n"
            "This is free software: you are free to copy, share and change it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

}  // namespace
}  // namespace tova
