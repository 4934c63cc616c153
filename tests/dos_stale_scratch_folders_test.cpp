#include "dos/stale_scratch_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/scratch_folder.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

class StaleScratchFoldersTest : public testing::Test {
 protected:
  fs::path Folder(const std::string& name) {
    const fs::path folder = base_ / name;
    fs::create_directory(folder);
    std::ofstream(folder / "USER.CONF") << "[sdl]\n";
    return folder;
  }
  static void Age(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }

  testing_support::TempTree tree_{"tova_stale"};
  fs::path base_ = tree_.Root();
};

// A SIGKILL of the interpreter during a run left its folder for good, with a copy of the user's
// DOSBox configuration in it.
TEST_F(StaleScratchFoldersTest, OnlyTheUsersOwnFoldersThatNoRunHoldsGo) {
  // A run that was killed: its lock file is there, held by nobody.
  const fs::path killed = Folder("tova-dos-Kill01");
  std::ofstream(killed / std::string(kScratchLockName)) << "";
  // A run that lives: its lock held.
  const fs::path live = Folder("tova-dos-Live01");
  ScratchFolderLock held;
  ASSERT_TRUE(held.Take(live.string()));
  Age(live);
  // Without a lock file: one an older TOVA left long ago, and one that is being made.
  const fs::path old = Folder("tova-dos-Old001");
  Age(old);
  const fs::path young = Folder("tova-dos-Young1");
  // Not scratch folders, or not the user's to remove.
  const fs::path other_name = Folder("tova-dos-toolong");
  Age(other_name);
  const fs::path other_prefix = Folder("mine-dos-Kill02");
  Age(other_prefix);
  fs::create_directory_symlink(old, base_ / "tova-dos-Link01");
  std::ofstream(base_ / "tova-dos-File01") << "x";
  fs::path foreign;
  if (geteuid() == 0) {
    foreign = Folder("tova-dos-Other1");
    Age(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }

  EXPECT_EQ(RemoveStaleScratchFolders(base_.string()), 2);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(old));
  for (const fs::path& kept : {live, young, other_name, other_prefix}) {
    EXPECT_TRUE(fs::exists(kept / "USER.CONF")) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(base_ / "tova-dos-Link01"));
  EXPECT_TRUE(fs::exists(base_ / "tova-dos-File01"));
  if (!foreign.empty()) {
    EXPECT_TRUE(fs::exists(foreign / "USER.CONF"));
  }
  // Once the run has ended without removing it, its folder goes too.
  held.Release();
  EXPECT_EQ(RemoveStaleScratchFolders(base_.string()), 1);
  EXPECT_FALSE(fs::exists(live));
}

// A run killed outright, in one process tree: it made its folder and was killed; the next run's
// folder is the only one left, and it is the user's alone.
TEST_F(StaleScratchFoldersTest, TheNextRunRemovesTheFolderOfAKilledRun) {
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    ScratchFolder folder;
    std::string error;
    if (folder.Make(base_.string(), error)) {
      std::ofstream(folder.File("USER.CONF")) << "[sdl]\n";
      kill(getpid(), SIGKILL);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_EQ(std::distance(fs::directory_iterator(base_), fs::directory_iterator()), 1);

  ScratchFolder next;
  std::string error;
  ASSERT_TRUE(next.Make(base_.string(), error)) << error;
  const std::vector<fs::path> left{fs::directory_iterator(base_), fs::directory_iterator()};
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0], fs::path(next.Path()));
  EXPECT_EQ(fs::status(left[0]).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(left[0] / std::string(kScratchLockName)).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  next.Remove();
  EXPECT_TRUE(fs::is_empty(base_));
}

}  // namespace
}  // namespace tova
