#include "dialogs/directory_picker.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dialogs_picker_fixture.h"
#include "tests/support/child_check.h"

namespace tova {
namespace {

using testing_support::AttrAt;
using testing_support::BecomeNobody;
using testing_support::ChildReport;
using testing_support::Field;
using testing_support::kBar;
using testing_support::kInstructionAttr;
using testing_support::kListAttr;
using testing_support::kMark;
using testing_support::PickerFixture;
using testing_support::RunInChild;
using testing_support::TextAt;

// The directory list's frame starts at row 5, column 5: items from row 6, text from column 7,
// the divider in column 72 and the mark in column 73 of each 67-character entry.
constexpr int kItemColumn = 7;
// The drive list holds A to D.
constexpr int kDriveC = 3;
constexpr int kDriveD = 4;

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return text;
}

// The directories below `host`, depth first in pre-order in the order readdir gives them, as
// DOS paths: what a scan must list when every name in the tree is a visible 8.3 name.
void WalkTree(const std::string& host, const std::string& dos, std::vector<std::string>& out) {
  out.push_back(dos.empty() ? "\\" : dos);
  DIR* dir = opendir(host.c_str());
  ASSERT_NE(dir, nullptr) << host;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_type == DT_DIR && entry->d_name[0] != '.') {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    WalkTree(host + "/" + name, dos + "\\" + Upper(name), out);
  }
}

class DirectoryPickerTest : public PickerFixture {
 protected:
  // C: the launcher's drive, started in \TOVA; D: the drive to scan.
  void SetUp() override {
    PickerFixture::SetUp();
    Dir("c/TOVA");
    Dir("d");
  }
  void Start() { Configure("C=c;D=d", "c/TOVA"); }

  // What a scan of D from its root lists.
  std::vector<std::string> ScanD() {
    const std::string launcher = Location();
    disk_.SelectDrive("D");
    disk_.ChangeDirectory("\\");
    std::vector<std::string> list;
    int count = 0;
    ScanDirectoryTree(disk_, list, count);
    EXPECT_EQ(list.size(), static_cast<std::size_t>(MaxDirectories) + 1);
    std::vector<std::string> listed(list.begin() + 1, list.begin() + 1 + count);
    EXPECT_TRUE(std::all_of(list.begin() + 1 + count, list.end(),
                            [](const std::string& entry) { return entry.empty(); }));
    disk_.SelectDrive("C");
    disk_.ChangeDirectory(launcher.substr(2));
    return listed;
  }

  // Script: D in the drive list, then `items` in the directory list.
  void PickOnD(const std::vector<int>& items) {
    Pick({kDriveD});
    Pick(items);
  }

  std::vector<std::string> Expected() {
    std::vector<std::string> expected;
    WalkTree(Path("d"), "", expected);
    return expected;
  }
};

TEST_F(DirectoryPickerTest, ADriveWithoutSubdirectoriesListsItsRootAndStoresLetterColonBackslash) {
  File("d/README.TXT");
  Start();
  for (int row = 1; row <= kScreenRows; ++row) {
    console_.WriteTextAt(std::string(kScreenCols, static_cast<char>('a' + row)), row, 1, 0x1F);
  }
  const VideoMemory before = console_.Video();
  Field<64> field("C:\\OLD");
  PickOnD({1});
  PickerContext context = Context();
  PickDirectory(context, field.chars);

  EXPECT_EQ(field.Text(), "D:\\" + std::string(61, ' '));
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(picked_drive_, "D");
  EXPECT_EQ(Location(), "C:\\TOVA");
  EXPECT_EQ(std::filesystem::current_path(), Path("c/TOVA"));
  EXPECT_EQ(window_.OpenCount(), 0);

  // The directory list, as it was when Esc was read: one entry, marked.
  const VideoMemory& list = ShownAtLastKey();
  const std::string prompt = "Use the space bar or enter key to mark the directory you want.";
  EXPECT_EQ(TextAt(list, 2, 2 + (77 - static_cast<int>(prompt.size())) / 2,
                   static_cast<int>(prompt.size())),
            prompt);
  EXPECT_EQ(TextAt(list, 3, 25, 31), "Press the escape key when done.");
  EXPECT_EQ(AttrAt(list, 2, 3, 76), kInstructionAttr);
  EXPECT_EQ(list.At(5, 5), MakeCell(201, kListAttr));
  EXPECT_EQ(list.At(5, 75), MakeCell(187, kListAttr));
  EXPECT_EQ(TextAt(list, 6, kItemColumn, 65), "\\" + std::string(64, ' '));
  EXPECT_EQ(CellChar(list.At(6, 72)), kBar);
  EXPECT_EQ(CellChar(list.At(6, 73)), kMark);
  EXPECT_EQ(list.At(6, 75), MakeCell(186, kListAttr));
  EXPECT_EQ(list.At(7, 5), MakeCell(200, kListAttr));

  // The scan window was shown between the two lists.
  const auto scan =
      std::find_if(backend_.frames.begin(), backend_.frames.end(), [](const VideoMemory& frame) {
        return TextAt(frame, 9, 29, 22) == "Reading directories...";
      });
  ASSERT_NE(scan, backend_.frames.end());
  EXPECT_EQ(scan->At(8, 20), MakeCell(201, 0x5F));
  EXPECT_EQ(scan->At(10, 60), MakeCell(188, 0x5F));
  EXPECT_EQ(AttrAt(*scan, 9, 21, 39), 0x5F);
  EXPECT_EQ(CellAttr(scan->At(9, 61)), 8);
  EXPECT_EQ(CellAttr(scan->At(11, 62)), 8);
  EXPECT_EQ(CellAttr(scan->At(11, 22)), 8);
  EXPECT_NE(CellAttr(scan->At(8, 61)), 8);
  // Every window and list is gone, and what lay under them is back.
  EXPECT_EQ(console_.Video().cells, before.cells);
}

TEST_F(DirectoryPickerTest, SubdirectoriesFollowTheirParentInTheFileSystemsOwnOrder) {
  for (const char* name : {"MID", "ZED", "ALPHA", "KAPPA", "BETA", "OMEGA", "DELTA", "NU"}) {
    Dir(std::string("d/") + name);
  }
  Dir("d/KAPPA/INNER/INNERMST");
  Dir("d/KAPPA/SECOND");
  Dir("d/ZED/Q");
  Start();
  const std::vector<std::string> expected = Expected();
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_NE(sorted, expected) << "this file system lists names sorted; the test shows nothing";
  EXPECT_EQ(ScanD(), expected);
}

TEST_F(DirectoryPickerTest, HiddenPeriodLinkedAndNonDosDirectoriesAreSkippedUnwritableOnesListed) {
  Dir("d/.HIDDEN/VISIBLE");
  Dir("d/.secret/VISIBLE");
  Dir("d/toolongname");
  Dir("d/SPACE IN");
  Dir("d/TARGET/BELOW");
  std::filesystem::create_directory_symlink(Path("d/TARGET"), Path("d/LINK"));
  Dir("d/LOCKED");
  chmod(Path("d/LOCKED").c_str(), 0555);
  Dir("d/OK/.GIT");
  File("d/FILE.TXT");
  File("d/OK/NOTADIR");
  Start();
  std::vector<std::string> listed = ScanD();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"\\", "\\LOCKED", "\\OK", "\\TARGET", "\\TARGET\\BELOW"}));
}

// Spellings of one DOS name are one directory, listed once, and what is listed below it is what
// changing into it reaches: the name in capitals, else in small letters, else the spelling that
// comes first in the directory.
struct SpellingCase {
  const char* name;
  std::vector<std::string> spellings;  // the ith with the subdirectory Si
  int reached;                         // the spelling "\\GAMES" leads to; -1: the first listed
};

void PrintTo(const SpellingCase& c, std::ostream* out) {
  *out << c.name;
}

class DirectoryPickerSpellings : public DirectoryPickerTest,
                                 public testing::WithParamInterface<SpellingCase> {};

TEST_P(DirectoryPickerSpellings, BelowTheNameIsWhatChangingIntoItReaches) {
  const std::vector<std::string>& spellings = GetParam().spellings;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    Dir("d/" + spellings[i] + "/S" + std::to_string(i));
  }
  Start();
  disk_.SelectDrive("D");
  disk_.ChangeDirectory("\\GAMES");
  ASSERT_EQ(disk_.LastDiskError(), DosError::kNone);
  const std::string reached = disk_.HostCurrentDirectory();
  std::vector<std::string> below;
  for (const auto& entry : std::filesystem::directory_iterator(reached)) {
    below.push_back("\\GAMES\\" + Upper(entry.path().filename().string()));
  }
  ASSERT_EQ(below.size(), 1u);
  if (GetParam().reached >= 0) {
    EXPECT_EQ(below[0], "\\GAMES\\S" + std::to_string(GetParam().reached));
  }
  disk_.SelectDrive("C");
  disk_.ChangeDirectory("\\TOVA");
  EXPECT_EQ(ScanD(), (std::vector<std::string>{"\\", "\\GAMES", below[0]}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    DirectoryPickerSpellings,
    testing::Values(SpellingCase{"CapitalsFirst", {"Games", "GAMES", "gAmes", "games"}, 1},
                    SpellingCase{"SmallLettersBeforeMixed", {"Games", "games", "gAMES"}, 1},
                    SpellingCase{"MixedOnly", {"Games", "gAMES", "GaMeS"}, -1}),
    [](const testing::TestParamInfo<SpellingCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST_F(DirectoryPickerTest, SubdirectoriesThatCannotBeEnteredAreSkippedAndTheScanGoesOn) {
  // 54 characters: a name of eight below it still fits DOS's 64, one of twelve does not, and
  // nothing fits below the name of eight.
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
  Dir("d/" + deep + "/GGGGGGGG/H");
  Dir("d/" + deep + "/LONGNAME.EXT");
  Dir("d/LAST");
  Start();
  std::vector<std::string> listed = ScanD();
  EXPECT_EQ(listed.size(), 9u);
  EXPECT_EQ(std::count(listed.begin(), listed.end(),
                       "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG"),
            1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "\\LAST"), 1);
  for (const std::string& path : listed) {
    EXPECT_LE(path.size(), 64u) << path;
    EXPECT_EQ(path.find("LONGNAME"), std::string::npos);
  }
}

TEST_F(DirectoryPickerTest, SkippedSubdirectoriesLeaveRoomForTheirSiblingsUpToTheLimit) {
  // Seven directories down to a path of 54 characters, below it 143 names that can be entered
  // and as many that are too long to be: exactly 150 directories can be listed.
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
  char name[16];
  for (int i = 0; i < 143; ++i) {
    std::snprintf(name, sizeof name, "/N%07d", i);
    Dir("d/" + deep + name);
    std::snprintf(name, sizeof name, "/L%07d.EXT", i);
    Dir("d/" + deep + name);
  }
  std::vector<std::string> order;
  DIR* dir = opendir(Path("d/" + deep).c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') {
      order.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  ASSERT_TRUE(std::any_of(order.begin(), order.begin() + 143, [](const std::string& n) {
    return n.size() > 8;
  })) << "this file system lists the long names last; the test shows nothing";
  Start();
  const std::vector<std::string> listed = ScanD();
  ASSERT_EQ(listed.size(), 150u);
  EXPECT_EQ(listed[6], "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF");
  for (const std::string& path : listed) {
    EXPECT_EQ(path.find(".EXT"), std::string::npos) << path;
  }
}

TEST_F(DirectoryPickerTest, ADirectoryTheUserCannotEnterIsSkipped) {
  Dir("d/SHUT/BELOW");
  Dir("d/OPEN/INNER");
  chmod(Path("d/SHUT").c_str(), 0);
  chmod(root_.c_str(), 0755);
  Start();
  std::vector<std::string> listed;
  if (geteuid() != 0) {
    listed = ScanD();
  } else {
    // Permissions do not hold for root: the scan runs in a child as an ordinary user.
    ChildReport child;
    ASSERT_NO_FATAL_FAILURE(RunInChild(
        [&](std::string& text) {
          if (!BecomeNobody()) {
            _exit(2);
          }
          for (const std::string& path : ScanD()) {
            text += path + "\n";
          }
        },
        child));
    const std::string& text = child.text;
    const int status = child.status;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
      listed.push_back(text.substr(begin, end - begin));
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"\\", "\\OPEN", "\\OPEN\\INNER"}));
}

TEST_F(DirectoryPickerTest, DirectoriesAboveADeepStartAreListedOnlyWhereDosCouldHoldThem) {
  // Started in \AAAAAAAA\...\IIIIIIII\TOVA on C: (86 characters), which is reachable, as
  // are the directories above it, although only the first seven levels fit DOS's 64.
  std::string start = "c";
  std::string fits;
  for (int i = 0; i < 9; ++i) {
    const std::string name(8, static_cast<char>('A' + i));
    start += "/" + name;
    if (i < 7) {
      fits += "\\" + name;
    }
  }
  Dir(start + "/TOVA");
  Configure("C=c;D=d", start + "/TOVA");
  const std::string launcher = Location();
  ASSERT_GT(launcher.size(), 64u);

  disk_.ChangeDirectory("\\");
  std::vector<std::string> list;
  int count = 0;
  ScanDirectoryTree(disk_, list, count);
  const std::vector<std::string> listed(list.begin() + 1, list.begin() + 1 + count);
  std::vector<std::string> expected = {"\\", "\\TOVA"};
  for (std::size_t end = 9; end <= fits.size(); end += 9) {
    expected.push_back(fits.substr(0, end));
  }
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  disk_.SelectDrive("C");
  disk_.ChangeDirectory(launcher.substr(2));
  EXPECT_EQ(Location(), launcher);
}

TEST_F(DirectoryPickerTest, ADirectoryThatStaysIsListedWhileItsSiblingComesAndGoes) {
  Dir("d/STEADY");
  Dir("d/CHURN");
  Start();
  // Between a scan's count and its read the sibling may vanish and come back, and then be read
  // before the directory that stayed.
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    std::error_code ignored;
    while (!stop) {
      std::filesystem::remove(Path("d/CHURN"), ignored);
      std::filesystem::create_directory(Path("d/CHURN"), ignored);
    }
  });
  int missed = 0;
  for (int scan = 0; scan < 2000; ++scan) {
    const std::vector<std::string> listed = ScanD();
    missed += std::count(listed.begin(), listed.end(), "\\STEADY") == 1 ? 0 : 1;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(missed, 0);
}

TEST_F(DirectoryPickerTest, APathOf63CharactersIsStoredCutToTheField) {
  // "\" and 63 characters.
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGG.GGG";
  Dir("d/" + deep);
  Start();
  const std::vector<std::string> listed = ScanD();
  ASSERT_EQ(listed.size(), 8u);
  const std::string path = listed.back();
  ASSERT_EQ(path.size(), 64u);

  Field<64> field;
  PickOnD({8});
  PickerContext context = Context();
  PickDirectory(context, field.chars);
  EXPECT_EQ(field.Text(), ("D:" + path).substr(0, 64));
  EXPECT_EQ(Location(), "C:\\TOVA");
}

TEST_F(DirectoryPickerTest, MoreThan150DirectoriesListTheFirst150InPreOrderAndEnterNoMore) {
  for (int top = 0; top < 12; ++top) {
    for (int sub = 0; sub < 15; ++sub) {
      Dir("d/T" + std::to_string(top) + "/S" + std::to_string(sub) + "/LEAF");
    }
  }
  Start();
  const std::vector<std::string> expected = Expected();
  ASSERT_GT(expected.size(), 300u);
  const std::vector<std::string> listed = ScanD();
  ASSERT_EQ(listed.size(), 150u);
  EXPECT_EQ(listed, std::vector<std::string>(expected.begin(), expected.begin() + 150));
  // The scan leaves D where it last entered: the 150th, so nothing after it was entered.
  EXPECT_EQ(disk_.CurrentDirectoryOf("D"), expected[149]);

  // Through the picker, End goes to the last entry, the 150th.
  Field<64> field;
  Pick({kDriveD});
  backend_.Key(key::kEnd).Key(key::kSpace).Key(key::kEsc);
  PickerContext context = Context();
  PickDirectory(context, field.chars);
  std::string stored = "D:" + expected[149];
  stored.resize(64, ' ');
  EXPECT_EQ(field.Text(), stored);
  EXPECT_EQ(Location(), "C:\\TOVA");
}

struct UnstoredCase {
  const char* name;
  std::vector<int> directory_marks;  // empty: Esc at once
  bool cancel_drive;
  std::vector<MessageNumber> messages;
};

// A failure names the case it was.
void PrintTo(const UnstoredCase& c, std::ostream* out) {
  *out << c.name;
}

class DirectoryPickerStoresNothing : public DirectoryPickerTest,
                                     public ::testing::WithParamInterface<UnstoredCase> {};

TEST_P(DirectoryPickerStoresNothing, TheFieldKeepsItsValue) {
  const UnstoredCase& c = GetParam();
  Dir("d/ONE");
  Dir("d/TWO");
  Start();
  if (c.cancel_drive) {
    backend_.Key(key::kEsc);
  } else {
    Pick({kDriveD});
    for (int item : c.directory_marks) {
      MarkItem(item);
    }
    backend_.Key(key::kEsc);
  }
  Field<64> field("C:\\OLD");
  PickerContext context = Context();
  PickDirectory(context, field.chars);
  EXPECT_EQ(field.Text(), Field<64>("C:\\OLD").Text());
  EXPECT_EQ(host_.messages, c.messages);
  EXPECT_EQ(picked_drive_, c.cancel_drive ? "" : "D");
  EXPECT_EQ(Location(), "C:\\TOVA");
  EXPECT_EQ(window_.OpenCount(), 0);
  EXPECT_EQ(backend_.PendingEvents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    DirectoryPickerStoresNothing,
    ::testing::Values(
        UnstoredCase{"TwoMarksGiveMessage7", {1, 3}, false, {kSeveralDirectoriesMessage}},
        UnstoredCase{"EscWithoutAMark", {}, false, {}},
        UnstoredCase{"DrivePickCancelled", {}, true, {}}),
    [](const ::testing::TestParamInfo<UnstoredCase>& case_info) { return case_info.param.name; });

TEST_F(DirectoryPickerTest, ScanningTheLaunchersOwnDriveBringsItsDirectoryBack) {
  Dir("c/TOVA/SUB");
  Dir("c/OTHER");
  Start();
  Field<64> field;
  Pick({kDriveC});
  backend_.Key(key::kEnd).Key(key::kSpace).Key(key::kEsc);
  PickerContext context = Context();
  PickDirectory(context, field.chars);
  EXPECT_EQ(field.Text().substr(0, 3), "C:\\");
  EXPECT_NE(field.Text()[3], ' ');
  EXPECT_EQ(Location(), "C:\\TOVA");
  EXPECT_EQ(std::filesystem::current_path(), Path("c/TOVA"));
}

}  // namespace
}  // namespace tova
