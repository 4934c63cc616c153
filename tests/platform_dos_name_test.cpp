/*
 * Checks how host file names look under DOS rules: which ones have an 8.3 form, when two names
 * share a key, which masks match them, and how a typed path is cut into drive, components and
 * mask. The larger tests walk a table of literal inputs with the expected answers and print the
 * input of a failing row. No state passes from one test to another, so their order does not
 * matter.
 */
#include "platform/dos_view/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tova {
namespace {

// The start field is the index at which the DOS name begins inside the host name: 0 for the whole
// name, 1 when a leading dot is left out (".profile" becomes "PROFILE"), and -1 for a name DOS
// cannot show.
struct NameCase {
  const char* host_name;
  int start;  // what DosNameStart answers
  const char* dos_form;
};

TEST(DosName, VisibleNamesAndTheirDosForm) {
  const NameCase cases[] = {
      {"GAME.BAS", 0, "GAME.BAS"},
      {"game.bas", 0, "GAME.BAS"},
      {"Tetris.Bas", 0, "TETRIS.BAS"},
      {"README", 0, "README"},
      {"12345678.123", 0, "12345678.123"},
      {"A", 0, "A"},
      {"~$!#%&'(.)-@", 0, "~$!#%&'(.)-@"},
      {"{X}_^`.~", 0, "{X}_^`.~"},
      {".secret.bas", 1, "SECRET.BAS"},
      {".profile", 1, "PROFILE"},
      {"123456789", -1, "123456789"},
      {"NAME.BASX", -1, "NAME.BASX"},
      {"NAME.", -1, "NAME."},
      {".BAS", 1, "BAS"},
      {"TWO.DOT.S", -1, "TWO.DOT.S"},
      {"SP ACE", -1, "SP ACE"},
      {"PLUS+.BAS", -1, "PLUS+.BAS"},
      {"\xC3\xBC"
       "BER.BAS",
       -1,
       "\xC3\xBC"
       "BER.BAS"},                           // UTF-8: DOS could not show it
      {"\xFF\xFE.BAS", -1, "\xFF\xFE.BAS"},  // not UTF-8 at all
      {".", -1, "."},
      {"..", -1, ".."},
      {"...", -1, "..."},
      {"..X", -1, "..X"},
      {"", -1, ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(DosNameStart(c.host_name), c.start) << "host name \"" << c.host_name << "\"";
    // Rows with start -1 end here, so their dos_form is not compared.
    if (c.start >= 0) {
      EXPECT_EQ(DosFormOf(c.host_name), c.dos_form) << "host name \"" << c.host_name << "\"";
    }
  }
}

TEST(DosName, StartDirectoryNamesKeepEveryByteInCapitals) {
  EXPECT_EQ(DosFormOf("My Projects"), "MY PROJECTS");
  // Only ASCII letters change: the two bytes C3 BC pass through as they are. The literal is split
  // because the "b" after \xBC would otherwise be read as one more hex digit.
  EXPECT_EQ(DosFormOf("\xC3\xBC"
                      "bung"),
            "\xC3\xBC"
            "BUNG");
}

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(DosName, KeysAreEqualExactlyForTheSameName) {
  EXPECT_EQ(DosNameKey("game.bas"), DosNameKey("GAME.BAS"));
  EXPECT_EQ(DosNameKey("Tetris.Bas"), DosNameKey("TETRIS.BAS"));
  // Every character of every position counts, the last punctuation and the padding included.
  const std::vector<std::string> different = {
      "A",    "B",        "AA",           "A.A",          "AA.", "A0", "A~",  "A}",
      "~",    "~~~~~~~~", "~~~~~~~~.~~~", "ZZZZZZZZ.ZZZ", "0",   "9",  "A.B", "AB",
      "A.BC", "AB.C",     "12345678.123", "1234567.8123",
  };
  // Starting j at i + 1 takes each pair once and never compares a name with itself; 20 names give
  // 190 pairs before the validity check.
  for (std::size_t i = 0; i < different.size(); ++i) {
    for (std::size_t j = i + 1; j < different.size(); ++j) {
      if (IsValidDosName(different[i]) && IsValidDosName(different[j])) {
        EXPECT_NE(DosNameKey(different[i]), DosNameKey(different[j]))
            << different[i] << " " << different[j];
      }
    }
  }
}

// The rows fit a mask laid out as eight name places and three extension places, where a star turns
// the rest of its part into question marks. "A*.B?S" then needs an S in the third extension place:
// "AXIS.BUS" has one, while "A.BS" has padding there and fails.
TEST(FileMask, MatchesWithDosRules) {
  const MaskCase cases[] = {
      {"*.BAS", "GAME.BAS", true},
      {"*.BAS", "game.bas", true},
      {"*.bas", "GAME.BAS", true},
      {"*.BAS", "GAME.BA", false},
      {"*.BAS", "GAME", false},
      {"*.*", "GAME.BAS", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "GAME.BAS", false},  // "*" is only the name part: no extension
      {"?", "X", true},
      {"?", "XY", false},
      {"?", "X.B", false},
      {"??", "X", true},  // "?" matches the padding too
      {"A*.B?S", "ABS.BAS", true},
      {"A*.B?S", "AXIS.BUS", true},
      {"A*.B?S", "A.BS", false},
      {"A*.B?S", "BASIC.BAS", false},
      {"*A.BAS", "GAME.BAS", true},  // what follows a star in its part is ignored
      {"*.B*S", "X.BAT", true},
      {"*.", "README", true},
      {"*.", "GAME.BAS", false},
      {"GAME.BAS", "GAME.BAS", true},
      {"GAME.BAS", "GAMES.BAS", false},
      {"LONGERNAME.BAS", "LONGERNA.BAS", true},  // truncated to eight, as DOS does
      {"????????.???", "12345678.123", true},
      {".BAS", "GAME.BAS", false},
  };
  for (const MaskCase& c : cases) {
    const std::optional<FileMask> mask = FileMask::Parse(c.mask);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(mask.has_value()) << "mask \"" << c.mask << "\"";
    EXPECT_EQ(mask->Matches(c.name), c.matches) << "mask \"" << c.mask << "\", name " << c.name;
  }
}

TEST(FileMask, RefusesWhatDosCannotHold) {
  for (const char* mask : {"A.B.C", "SP ACE", "A+B", "A;B", "A[1]", "\xC3\xBC.BAS"}) {
    EXPECT_FALSE(FileMask::Parse(mask).has_value()) << "mask \"" << mask << "\"";
  }
  EXPECT_FALSE(FileMask::Parse("GAME.BAS")->HasWildcards());
  EXPECT_TRUE(FileMask::Parse("GAME.?AS")->HasWildcards());
}

TEST(DosPathParse, DriveRootAndComponents) {
  // One input covers several rules: the drive letter is raised to a capital, both slashes
  // separate, and the doubled and the trailing separator add no empty component. Components keep
  // their case.
  std::optional<DosPath> path = ParseDosPath("d:\\Tools/bin\\\\x\\");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->drive, 'D');
  EXPECT_TRUE(path->absolute);
  EXPECT_EQ(path->components, (std::vector<std::string>{"Tools", "bin", "x"}));

  // Without a separator after the colon the path is relative even though it names a drive, and
  // ".." stays a component instead of being resolved.
  path = ParseDosPath("C:..\\SUB");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->drive, 'C');
  EXPECT_FALSE(path->absolute);
  EXPECT_EQ(path->components, (std::vector<std::string>{"..", "SUB"}));

  path = ParseDosPath("/");
  ASSERT_TRUE(path.has_value());
  // A drive of 0 means that the path named none.
  EXPECT_EQ(path->drive, 0);
  EXPECT_TRUE(path->absolute);
  EXPECT_TRUE(path->components.empty());

  EXPECT_FALSE(ParseDosPath("\\A:B").has_value());
}

TEST(DosPathParse, SplitSpecSeparatesTheMask) {
  struct {
    const char* spec;
    const char* directory;
    const char* mask;
  } const cases[] = {
      {"*.BAS", "", "*.BAS"},         {"C:*.BAS", "C:", "*.BAS"},
      {"C:\\*.BAS", "C:\\", "*.BAS"}, {"SUB\\DEEP\\A?.*", "SUB\\DEEP\\", "A?.*"},
      {"SUB/X.TXT", "SUB/", "X.TXT"}, {"SUB\\", "SUB\\", ""},
  };
  for (const auto& c : cases) {
    std::string_view directory;
    std::string_view mask;
    // The cut falls after the last separator or colon, so directory and mask joined give the spec
    // back. Both views can outlive the call because the specs are string literals.
    SplitSpec(c.spec, directory, mask);
    EXPECT_EQ(directory, c.directory) << c.spec;
    EXPECT_EQ(mask, c.mask) << c.spec;
  }
}

}  // namespace
}  // namespace tova
