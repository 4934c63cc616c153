/*
 * Checks what is left on disk, screen and keyboard once the launcher's key loop is over: leaving
 * removes the generated scripts, while handing over writes one and stuffs its name as typed keys.
 * The fixture tests either send keys through EndWith, which runs the loop and then takes the road,
 * or call RemoveLeftOverScripts directly. The removal takes no directory argument, so the tests
 * make the planted directory the current one first. The last suite removes scripts in a child
 * process as an ordinary user, and the parent judges the text the child sends back.
 */
#include "core/exit_road.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/launch_settings.h"
#include "tests/core_launcher_fixture.h"
#include "tests/support/child_check.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::BecomeNobody;
using testing_support::ChildReport;
using testing_support::kNobodyId;
using testing_support::LauncherFixture;
using testing_support::QbxSettings;
using testing_support::ReadText;
using testing_support::RunInChild;

// The stream is a temporary, so the file is written and closed when the statement ends and is
// there for the next call.
void Touch(const fs::path& path) {
  std::ofstream(path) << "echo off\r\n";
}

class ExitRoadTest : public LauncherFixture {
 protected:
  // The key loop ends with `keys`; then the road is taken in the launcher's directory.
  bool EndWith(std::initializer_list<int> keys, ExitRoad& road, std::string& error) {
    RunKeys(keys);
    // TakeExitRoad is handed the launcher, not the fixture's loop_state_, so the state the keys
    // left has to be copied over first.
    launcher().LoopState = loop_state_;
    // The scripts are written and looked for in the current directory, while the tests check them
    // under dir_.
    fs::current_path(dir_);
    return TakeExitRoad(launcher(), road, error);
  }
};

TEST_F(ExitRoadTest, LeavingDeletesBothScriptsAndNothingElse) {
  StartWith(ShippedSettings());
  Touch(dir_ / "QBBAT.BAT");
  Touch(dir_ / "QBXBAT.BAT");
  // Shares the script's base name but not its extension, so a removal that matched "QBBAT" alone
  // would fail the test.
  Touch(dir_ / "QBBAT.TXT");
  fs::current_path(dir_);
  std::string error;
  EXPECT_TRUE(RemoveLeftOverScripts(error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / "QBBAT.BAT"));
  EXPECT_FALSE(fs::exists(dir_ / "QBXBAT.BAT"));
  EXPECT_TRUE(fs::exists(dir_ / "QBBAT.TXT"));
  EXPECT_TRUE(fs::exists(exe_));
}

TEST_F(ExitRoadTest, LeavingWithoutScriptsDeletesNothing) {
  StartWith(ShippedSettings());
  Touch(dir_ / "QBXBAT.BAT");
  fs::current_path(dir_);
  std::string error;
  EXPECT_TRUE(RemoveLeftOverScripts(error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / "QBXBAT.BAT"));
  // The second call finds no script, and having nothing to delete counts as success.
  EXPECT_TRUE(RemoveLeftOverScripts(error)) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// DOS names a file alike in any case, so the command interpreter would run any of these.
TEST_F(ExitRoadTest, LeavingDeletesTheScriptsInEveryCaseButNotADirectoryOfTheirName) {
  StartWith(ShippedSettings());
  // These names differ just in capitals, so the test needs a file system that tells case apart.
  Touch(dir_ / "qbbat.bat");
  Touch(dir_ / "QbBat.BAT");
  Touch(dir_ / "qBXbAt.bAt");
  // The link shows that the entry itself is unlinked; the directory below shows that a matching
  // name is not enough to be deleted.
  fs::create_symlink(exe_, dir_ / "QBXBAT.BAT");
  fs::create_directory(dir_ / "QBBAT.bat");
  // Starts at the other road, so the check for kEnd passes just when TakeExitRoad has set it.
  ExitRoad road = ExitRoad::kHandOver;
  std::string error;
  EXPECT_TRUE(EndWith({key::kF10}, road, error)) << error;
  EXPECT_EQ(road, ExitRoad::kEnd);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("TOVA.EXE", "QBBAT.bat"));
  EXPECT_TRUE(fs::is_regular_file(exe_)) << "a link is removed, not what it points at";
}

struct LaunchCase {
  const char* name;
  bool qbx;
  const char* script;
  // The script's base name and a carriage return, as someone would type it at the DOS prompt.
  const char* stuffed;
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << c.name;
}

class ExitRoadLaunch : public ExitRoadTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(ExitRoadLaunch, F7WritesTheScriptOfTheModeAndStuffsItsCommandOnACleanScreen) {
  const LaunchCase& c = GetParam();
  StartWith(c.qbx ? QbxSettings() : ShippedSettings());
  ExitRoad road = ExitRoad::kEnd;
  std::string error;
  ASSERT_TRUE(EndWith({key::kF7}, road, error)) << error;
  EXPECT_EQ(road, ExitRoad::kHandOver);
  EXPECT_EQ(console_.StuffedKeystrokes(), c.stuffed);
  const std::string script = ReadText(dir_ / c.script);
  EXPECT_TRUE(script.starts_with("echo off\r\ncls\r\n")) << script;
  EXPECT_TRUE(script.ends_with("\r\nTOVA")) << script;
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(testing_support::TextAt(backend_.Screen(), row, 1, kScreenCols),
              std::string(kScreenCols, ' '))
        << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         ExitRoadLaunch,
                         ::testing::Values(LaunchCase{"Qb", false, "QBBAT.BAT", "QBBAT\r"},
                                           LaunchCase{"Qbx", true, "QBXBAT.BAT", "QBXBAT\r"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ExitRoadTest, AScriptThatCannotBeWrittenIsAnErrorAndNothingIsStuffed) {
  StartWith(ShippedSettings());
  fs::create_directory(dir_ / "QBBAT.BAT");
  // Keeps the directory from being removable as an empty one; finding the file afterwards shows
  // that the directory was left alone.
  Touch(dir_ / "QBBAT.BAT" / "KEEP");
  ExitRoad road = ExitRoad::kEnd;
  std::string error;
  EXPECT_FALSE(EndWith({key::kF7}, road, error));
  EXPECT_THAT(error, HasSubstr("QBBAT.BAT"));
  EXPECT_THAT(error, HasSubstr(std::strerror(EISDIR)));
  // Keys stuffed without a script would make the prompt run a name with no new batch file behind
  // it.
  EXPECT_EQ(console_.StuffedKeystrokes(), "");
  EXPECT_TRUE(fs::exists(dir_ / "QBBAT.BAT" / "KEEP"));
}

// Directories that cannot be listed, and one whose scripts cannot be removed: the removal runs in
// a child as an ordinary user (root may list and write any directory), from inside the
// directory, and reports its result and which of the scripts are left.

struct UnlistableCase {
  const char* name;
  // Levels of 200-character names above the launcher's directory: more than PATH_MAX in all.
  int depth;
  // With 0311 the owner may enter the directory and delete entries but not list them; 0111 takes
  // away the right to delete as well.
  mode_t mode;
  bool removable;
};

void PrintTo(const UnlistableCase& c, std::ostream* os) {
  *os << c.name;
}

class ExitRoadUnlistable : public ::testing::TestWithParam<UnlistableCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    old_cwd_ = fs::current_path();
  }

  void TearDown() override {
    // The deep tree is taken apart from inside, one level at a time: its paths are too long
    // to name whole.
    if (chdir(base_.c_str()) == 0) {
      for (int level = 0; level < GetParam().depth; ++level) {
        [[maybe_unused]] const int entered = chdir(kLevel.c_str());
      }
      // Gives back the write right the case's mode may have taken, without which an ordinary user
      // could not unlink the scripts.
      chmod(".", 0755);
      for (const char* name : kPlanted) {
        unlink(name);
      }
      for (int level = 0; level < GetParam().depth; ++level) {
        [[maybe_unused]] const int left = chdir("..");
        // rmdir needs an empty directory and a short name, so the loop steps up first and removes
        // the level it has just left.
        rmdir(kLevel.c_str());
      }
    }
    fs::current_path(old_cwd_);
  }

  // Makes the launcher's directory with the two scripts (the second in other capitals) and
  // leaves the process in it.
  void Plant(const UnlistableCase& c) {
    ASSERT_EQ(chdir(base_.c_str()), 0);
    for (int level = 0; level < c.depth; ++level) {
      ASSERT_EQ(mkdir(kLevel.c_str(), 0755), 0) << std::strerror(errno);
      ASSERT_EQ(chdir(kLevel.c_str()), 0) << std::strerror(errno);
    }
    for (const char* name : kPlanted) {
      Touch(name);
    }
    // The child gives up root for this user, and the owner bits of the mode apply to it just when
    // it owns the directory.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(".", kNobodyId, kNobodyId), 0) << std::strerror(errno);
    }
    // Comes after the scripts are made, because 0111 would keep an ordinary user from creating
    // them.
    ASSERT_EQ(chmod(".", c.mode), 0);
  }

  const std::string kLevel = std::string(200, 'd');
  static constexpr const char* kPlanted[] = {"QBBAT.BAT", "qbxbat.bat"};
  testing_support::TempTree tree_{"tova-exit"};
  std::string base_ = tree_.Root();
  fs::path old_cwd_;
};

TEST_P(ExitRoadUnlistable, ScriptsAreRemovedByNameOrTheFailureNamesTheFile) {
  const UnlistableCase& c = GetParam();
  Plant(c);
  if (c.depth > 0) {
    char buffer[PATH_MAX];
    // getcwd returns null when the path does not fit the buffer, which proves the tree is deep
    // enough for the case.
    ASSERT_EQ(getcwd(buffer, sizeof buffer), nullptr) << "the path is short enough to name";
  }
  ChildReport child;
  ASSERT_NO_FATAL_FAILURE(RunInChild(
      [&](std::string& out) {
        // Changing user inside the child leaves the test process its own rights, which TearDown
        // needs.
        if (geteuid() == 0 && !BecomeNobody()) {
          out = "skip";
        } else if (c.depth == 0 && opendir(".") != nullptr) {
          out = "listable";
        } else {
          std::string error;
          out = RemoveLeftOverScripts(error) ? "removed" : error;
          for (const char* name : kPlanted) {
            // lstat needs the search right but not the read right, so it can look for the scripts
            // in a directory that refuses listing.
            struct stat entry;
            if (lstat(name, &entry) == 0) {
              out += std::string(" left:") + name;
            }
          }
        }
      },
      child, 30));
  const std::string& text = child.text;
  const int status = child.status;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  if (text == "skip") {
    GTEST_SKIP() << "cannot become an ordinary user to take the right to list away";
  }
  ASSERT_NE(text, "listable") << "the directory could be listed: the case shows nothing";
  if (c.removable) {
    EXPECT_EQ(text, "removed");
  } else {
    // Both names appear, so a failure on the first script must not stop the attempt on the second,
    // and the messages are joined by "; ".
    EXPECT_EQ(text, "cannot delete QBBAT.BAT: " + std::string(std::strerror(EACCES)) +
                        "; cannot delete qbxbat.bat: " + std::strerror(EACCES) +
                        " left:QBBAT.BAT left:qbxbat.bat");
  }
}

INSTANTIATE_TEST_SUITE_P(Directories,
                         ExitRoadUnlistable,
                         ::testing::Values(UnlistableCase{"WithoutTheReadRight", 0, 0311, true},
                                           UnlistableCase{"LongerThanPathMax", 21, 0755, true},
                                           UnlistableCase{"NeitherReadNorWrite", 0, 0111, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tova
