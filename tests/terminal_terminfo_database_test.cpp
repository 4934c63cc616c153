// Compiled terminfo entries read without the terminal library: an entry compiled here (with an
// absent and a cancelled capability and extended ones), the directories searched, and damaged
// files.
#include "platform/terminal/terminfo_database.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace tova {
namespace {

class TerminfoDatabaseTest : public ::testing::Test {
 protected:
  // Compiles `source` with tic into `into` (a directory of entries).
  void Compile(const std::string& source, const std::string& into) {
    const std::string file = dir_ + "/entry.src";
    std::ofstream(file) << source;
    std::filesystem::create_directories(into);
    const std::string command = "tic -x -o '" + into + "' '" + file + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  testing_support::TempTree tree_{"tova-terminfo"};
  std::string dir_ = tree_.Root();
  // Where entries are looked for: only the system's directories until a case says more.
  TerminfoEnvironment environment_;
};

const char* const kFixture =
    "tova-fixture|a terminal made for the test,\n"
    "\tam, bce,\n"
    "\tcolors#16,\n"
    "\tclear=\\E[H\\E[J, cup=\\E[%i%p1%d;%p2%dH, kf1=\\E[11~, khome@, smkx=\\E[?1h,\n"
    "\tSs=\\E[%p1%d q, kLFT5=\\E[1;5D, XT, Tc@,\n";

TEST_F(TerminfoDatabaseTest, EntryCompiledHereIsReadWhole) {
  Compile(kFixture, dir_ + "/own");
  environment_.terminfo = dir_ + "/own";
  TerminalDescription d;
  std::string error;
  ASSERT_TRUE(ReadTerminalDescription("tova-fixture", environment_, d, error)) << error;
  EXPECT_EQ(d.name, "tova-fixture");
  EXPECT_TRUE(d.Flag("am"));
  EXPECT_TRUE(d.Flag("bce"));
  EXPECT_FALSE(d.Flag("xenl"));
  EXPECT_EQ(d.Number("colors"), 16);
  EXPECT_EQ(d.String("clear"), "\x1b[H\x1b[J");
  EXPECT_EQ(d.String("cup"), "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(d.String("kf1"), "\x1b[11~");
  EXPECT_EQ(d.String("smkx"), "\x1b[?1h");
  EXPECT_EQ(d.String("khome"), "");           // cancelled
  EXPECT_EQ(d.String("kend"), "");            // absent
  EXPECT_EQ(d.String("Ss"), "\x1b[%p1%d q");  // extended
}

TEST_F(TerminfoDatabaseTest, DirectoriesAreSearchedInOrder) {
  Compile(kFixture, dir_ + "/second");
  // The entry lies in the second directory of TERMINFO_DIRS; an empty entry stands for the
  // system's directories, where xterm-256color is found.
  environment_.terminfo_dirs = dir_ + "/first:" + dir_ + "/second:";
  const std::vector<std::string> dirs = TerminfoDirectories(environment_);
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], dir_ + "/first");
  EXPECT_EQ(dirs[1], dir_ + "/second");
  TerminalDescription d;
  std::string error;
  EXPECT_TRUE(ReadTerminalDescription("tova-fixture", environment_, d, error)) << error;
  EXPECT_TRUE(ReadTerminalDescription("xterm-256color", environment_, d, error)) << error;
  // Under HOME's own .terminfo, before TERMINFO_DIRS.
  environment_.home = dir_;
  environment_.terminfo_dirs.clear();
  Compile(kFixture, dir_ + "/.terminfo");
  EXPECT_EQ(TerminfoDirectories(environment_).front(), dir_ + "/.terminfo");
  EXPECT_TRUE(ReadTerminalDescription("tova-fixture", environment_, d, error)) << error;
}

TEST_F(TerminfoDatabaseTest, DamagedEntriesAndPathsAreRefused) {
  Compile(kFixture, dir_ + "/own");
  environment_.terminfo = dir_ + "/own";
  std::string file;
  {
    std::ifstream in(dir_ + "/own/t/tova-fixture", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(file.size(), 40u);
  TerminalDescription d;
  // Every cut of the file short of its standard part is refused, never read past its end.
  for (std::size_t length = 0; length < file.size(); ++length) {
    TerminalDescription cut;
    const bool parsed = ParseTerminfo(std::string_view(file).substr(0, length), cut);
    if (length < 12) {
      EXPECT_FALSE(parsed) << length;
    }
  }
  EXPECT_FALSE(ParseTerminfo("not an entry at all", d));
  std::ofstream(dir_ + "/own/t/tova-fixture", std::ios::binary | std::ios::trunc)
      << file.substr(0, 30);
  std::string error;
  EXPECT_FALSE(ReadTerminalDescription("tova-fixture", environment_, d, error));
  EXPECT_NE(error.find(dir_ + "/own/t/tova-fixture"), std::string::npos) << error;
  // A name is no path.
  for (const char* name : {"../t/tova-fixture", "x/../../etc", "..", ""}) {
    EXPECT_FALSE(ReadTerminalDescription(name, environment_, d, error)) << name;
  }
}

// An entry that is a FIFO hung the start; one linked to /dev/zero ended it out of memory.
TEST_F(TerminfoDatabaseTest, AnEntryThatIsNoRegularFileIsNamed) {
  const std::string entry = dir_ + "/own/t/tova-fixture";
  std::filesystem::create_directories(dir_ + "/own/t");
  environment_.terminfo = dir_ + "/own";
  for (const char* kind : {"fifo", "device", "huge"}) {
    std::filesystem::remove(entry);
    if (kind == std::string("fifo")) {
      ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    } else if (kind == std::string("device")) {
      std::filesystem::create_symlink("/dev/zero", entry);
    } else {
      std::ofstream(entry) << std::string(40000, 'x');
    }
    TerminalDescription d;
    std::string error;
    EXPECT_FALSE(ReadTerminalDescription("tova-fixture", environment_, d, error)) << kind;
    EXPECT_NE(error.find("cannot read " + entry + ": it is "), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tova
