#include "platform/dos_view/drive_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tova {
namespace {

TEST(DriveTable, ParsesEntriesInEitherCaseAndSkipsEmptyOnes) {
  DriveTable table;
  std::string error;
  // The two empty entries between the semicolons are skipped, and trailing slashes or a final "/."
  // are removed from the roots.
  ASSERT_TRUE(table.Parse("c=/nonexistent/dos//;;E=/nonexistent/cd/.;", "/home/me", error))
      << error;
  EXPECT_TRUE(table.IsMapped('C' - 'A'));
  EXPECT_FALSE(table.IsMapped('D' - 'A'));
  EXPECT_TRUE(table.IsMapped('E' - 'A'));
  EXPECT_EQ(table.RootOf('C' - 'A'), "/nonexistent/dos");
  EXPECT_EQ(table.RootOf('E' - 'A'), "/nonexistent/cd");
}

TEST(DriveTable, UnsetMeansHomeAndRoot) {
  DriveTable table;
  std::string error;
  // A null value selects the defaults: C is the home directory passed in and D is the host root.
  // An empty home leaves C without a root, so the same call fails below.
  ASSERT_TRUE(table.Parse(nullptr, "/", error)) << error;
  EXPECT_EQ(table.RootOf('C' - 'A'), "/");
  EXPECT_EQ(table.RootOf('D' - 'A'), "/");
  EXPECT_FALSE(table.IsMapped('E' - 'A'));

  EXPECT_FALSE(table.Parse(nullptr, "", error));
  EXPECT_NE(error.find("TOVA_DRIVES"), std::string::npos) << error;
}

TEST(DriveTable, MalformedEntryIsNamedInTheMessage) {
  // Each row holds the whole value and the entry the message must quote. In "C=/a;c=/b" that is
  // the second one, since letter case does not make it another drive. Blanks are not trimmed and
  // relative roots are refused.
  const char* const cases[][2] = {
      {"C=/a;C:/x", "C:/x"}, {"CC=/x", "CC=/x"}, {"1=/x", "1=/x"},
      {"C=dos", "C=dos"},    {"C=", "C="},       {"=/x", "=/x"},
      {"C=/a;c=/b", "c=/b"}, {" C=/x", " C=/x"}, {"C", "C"},
  };
  for (const auto& c : cases) {
    DriveTable table;
    std::string error;
    EXPECT_FALSE(table.Parse(c[0], "/home/me", error)) << c[0];
    EXPECT_NE(error.find("TOVA_DRIVES"), std::string::npos) << error;
    // Searching with the quotes included keeps a short entry such as C from matching a letter
    // elsewhere in the message.
    EXPECT_NE(error.find(std::string("\"") + c[1] + "\""), std::string::npos) << error;
  }
}

TEST(DriveTable, EmptyValueMapsNoDrive) {
  DriveTable table;
  std::string error;
  // Unlike a null value, a value with only empty entries does not fall back to the defaults.
  EXPECT_FALSE(table.Parse(";", "/home/me", error));
  EXPECT_NE(error.find("TOVA_DRIVES"), std::string::npos) << error;
}

TEST(DriveTable, CurrentDriveIsTheClosestContainingDirectory) {
  DriveTable table;
  std::string error;
  ASSERT_TRUE(table.Parse("D=/;C=/nonexistent/home;E=/nonexistent/home/me", "", error)) << error;
  // The longest root that contains the path wins. It must end at a component boundary: "meat"
  // begins with "me" but lies only under C's root.
  EXPECT_EQ(table.DriveContaining("/nonexistent/home/me/x"), 'E' - 'A');
  EXPECT_EQ(table.DriveContaining("/nonexistent/home/me"), 'E' - 'A');
  EXPECT_EQ(table.DriveContaining("/nonexistent/home/meat"), 'C' - 'A');
  EXPECT_EQ(table.DriveContaining("/usr"), 'D' - 'A');

  // Parsing again replaces the earlier mapping; if D=/ had remained, the lookup would answer D
  // instead of -1.
  ASSERT_TRUE(table.Parse("C=/nonexistent/a", "", error)) << error;
  EXPECT_EQ(table.DriveContaining("/nonexistent/ab"), -1);
}

// A directory DOS cannot reach gets the first free letter from C: up: never A: or B:, never Z:
// (DOSBox's own), and none at all when DOS reaches it through a drive already or every letter is
// taken. On a drive but below a name that is not 8.3, or deeper than a DOS path may go, counts
// as on none.
TEST(DriveTable, ADirectoryDosCannotReachGetsADriveOfItsOwn) {
  std::string all_but_z;
  for (char letter = 'A'; letter < 'Z'; ++letter) {
    all_but_z += std::string(1, letter) + "=/nonexistent/" + letter + ";";
  }
  // "C:\" and six names of eight: 56 characters; a seventh name of seven makes 64, of eight 65.
  const std::string deep = "/home/me/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/";
  const std::string deep_64 = deep + "ggggggg";
  const std::string deep_65 = deep + "gggggggg";
  struct Case {
    const char* drives;
    const char* directory;
    int own;  // the letter given, or 0 for none
  } cases[] = {
      {"C=/nonexistent/dos", "/home/me/tova", 'D'},
      {"A=/nonexistent/a;D=/nonexistent/cd", "/home/me/tova", 'C'},
      {"C=/nonexistent/c;D=/nonexistent/d;E=/nonexistent/e", "/opt/tova", 'F'},
      {"C=/nonexistent/dos;D=/", "/home/me/tova", 0},
      {"C=/home/me", "/home/me/tova", 0},
      {all_but_z.c_str(), "/home/me/tova", 0},
      {"C=/home/me", "/home/me/.local/lib/tova", 'D'},
      {"C=/home/me;D=/", "/home/me/.local/lib/tova", 'E'},
      {"C=/home/me", "/home/me/tova launcher", 'D'},
      {"C=/home/me", "/home/me/dos/qb45.dir", 0},
      {"C=/home/me", deep_64.c_str(), 0},
      {"C=/home/me", deep_65.c_str(), 'D'},
  };
  for (const Case& c : cases) {
    DriveTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(c.drives, "/home/me", error)) << error;
    const int before = table.DriveContaining(c.directory);
    const int own = table.MapOwnDrive(c.directory);
    EXPECT_EQ(own, c.own == 0 ? -1 : c.own - 'A') << c.drives;
    EXPECT_EQ(table.OwnDrive(), own) << c.drives;
    EXPECT_EQ(table.DriveContaining(c.directory), c.own == 0 ? before : own) << c.drives;
    if (own >= 0) {
      EXPECT_EQ(table.RootOf(own), c.directory);
    }
    EXPECT_FALSE(table.IsMapped('Z' - 'A')) << c.drives;
  }
}

}  // namespace
}  // namespace tova
