/*
 * Tests where the DOS drives come from: TOVA_DRIVES if set, otherwise the mounts in the user's
 * DOSBox configuration, otherwise built-in defaults. The first test parses configuration text
 * directly; the others work on a temporary home directory whose configuration file they write,
 * replace or remove before making the choice. ChooseDriveTable is given just the drives and the
 * home, while ChooseDosWorld also asks the DOSBox in use for its configuration and fills in the
 * search path. The last test rereads the settings of a world that has already been built.
 */
#include "dos/drive_table_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dosbox_config.h"
#include "platform/dos_view/disk.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// The expected pairs hold an upper-case drive letter and a host directory, in the order in which
// the reader returns them.
struct MountCase {
  const char* name;
  std::string config;
  std::vector<std::pair<char, std::string>> expected;
};

TEST(DosboxConfig, ReadsThePlainMountsOfTheAutoexecSection) {
  // In OtherLinesArePassedOver one mount survives, C on /x/c. Relative paths, a path with a
  // percent sign, an unclosed quote, a two-letter drive, a missing path and drive Z are skipped
  // without an error, and the later mount of C does not replace the first.
  const MountCase cases[] = {
      {"Plain", "[autoexec]\nmount c /x/dos\nmount D /x/cd\n", {{'C', "/x/dos"}, {'D', "/x/cd"}}},
      {"QuotedPathWithBlanks",
       "[autoexec]\nmount c \"/x/my dos\" -freesize 100\n",
       {{'C', "/x/my dos"}}},
      {"OptionsAfterThePath",
       "[autoexec]\nmount d /media/cdrom -t cdrom -label CD\n",
       {{'D', "/media/cdrom"}}},
      {"ColonCaseHomeAndLineEnds",
       "[AutoExec]\r\n  MOUNT e: /x/e\r\n@mount f ~/games\r\nmount g ~\r\n",
       {{'E', "/x/e"}, {'F', "/home/me/games"}, {'G', "/home/me"}}},
      {"OtherLinesArePassedOver",
       "[autoexec]\n# mount c /commented\nmount -u c\nimgmount d /x/cd.iso -t iso\n"
       "mount g relative/dir\nmount z /x/z\nmount h /x/100%\nmount i \"/x/unterminated\n"
       "mount jj /x/j\nmount k\nmount c /x/c\nmount c /x/second\nc:\n",
       {{'C', "/x/c"}}},
      {"OnlyTheAutoexecSection",
       "[dosbox]\nmount c /x/not\n[autoexec]\nmount d /x/yes\n[sdl]\nmount e /x/not\n",
       {{'D', "/x/yes"}}},
      {"NoAutoexecSection", "[sdl]\nfullscreen=false\n[cpu]\ncycles=auto\n", {}},
  };
  for (const MountCase& c : cases) {
    std::vector<std::pair<char, std::string>> got;
    for (const DosboxMount& mount : ReadDosboxMounts(c.config, "/home/me")) {
      // The reader numbers drives from 0 for A, so 2 becomes 'C' here.
      got.emplace_back(static_cast<char>('A' + mount.drive), mount.directory);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Gives each test its own home directory and a DOS root with a blank in its name, so that quoted
// mount paths are exercised too. No configuration exists until a test writes one.
class DriveTableChoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = base_ / "home";
    fs::create_directories(home_ / ".dosbox");
    fs::create_directories(base_ / "dos c/progs");
    config_ = DosboxUserConfigPath(home_.string());
    EXPECT_EQ(config_, (home_ / ".dosbox/dosbox-0.74-3.conf").string());
  }

  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the code under test reads it.
  void WriteConfig(const std::string& text) { std::ofstream(config_) << text; }

  testing_support::TempTree tree_{"tova_drivechoice"};
  // Must stay below tree_: members are initialised in the order of declaration, and this one asks
  // tree_ for its root.
  fs::path base_ = tree_.Root();
  fs::path home_;
  std::string config_;
};

TEST_F(DriveTableChoiceTest, DosboxMountsStandInForUnsetTovaDrives) {
  WriteConfig("[sdl]\nfullscreen=true\n[autoexec]\nmount c \"" + (base_ / "dos c").string() +
              "\"\nmount d /nonexistent/cd -t cdrom\n");
  DriveTableChoice choice;
  std::string error;
  ASSERT_TRUE(ChooseDriveTable(nullptr, home_.string(), choice, error)) << error;
  EXPECT_EQ(choice.table.Origin(), "the mounts in " + config_);
  EXPECT_EQ(choice.table.RootOf('C' - 'A'), (base_ / "dos c").string());
  // The directory does not exist, yet the drive is mapped: choosing a table does not require its
  // roots to be present.
  EXPECT_EQ(choice.table.RootOf('D' - 'A'), "/nonexistent/cd");
  EXPECT_FALSE(choice.table.IsMapped('E' - 'A'));

  // TOVA_DRIVES set wins over the configuration.
  const std::string drives = "E=" + base_.string();
  ASSERT_TRUE(ChooseDriveTable(drives.c_str(), home_.string(), choice, error)) << error;
  EXPECT_EQ(choice.table.Origin(), "TOVA_DRIVES");
  // The same choice object held C and D a moment ago, so this also shows that a new choice
  // replaces the old table instead of adding to it.
  EXPECT_FALSE(choice.table.IsMapped('C' - 'A'));
  EXPECT_EQ(choice.table.RootOf('E' - 'A'), base_.string());

  // The disk names the table's origin when the current directory lies on none of its drives.
  Disk disk;
  ASSERT_TRUE(ChooseDriveTable(nullptr, home_.string(), choice, error)) << error;
  const fs::path old_directory = fs::current_path();
  // The home lies beside "dos c", not under it, and D's root does not exist, so no drive covers
  // this directory.
  fs::current_path(home_);
  EXPECT_FALSE(disk.Configure(choice.table, error));
  EXPECT_NE(error.find("is on no drive of the mounts in " + config_), std::string::npos) << error;
  fs::current_path(base_ / "dos c/progs");
  EXPECT_TRUE(disk.Configure(choice.table, error)) << error;
  // The path is given from the drive's root and in DOS capitals: progs under "dos c" is \PROGS on
  // C.
  EXPECT_EQ(disk.CurrentDirectoryOf("C"), "\\PROGS");
  // The current directory belongs to the whole process, so it is put back before the temporary
  // tree goes and other tests run.
  fs::current_path(old_directory);
}

TEST_F(DriveTableChoiceTest, WithoutMountsTheDefaultsStand) {
  DriveTableChoice choice;
  std::string error;
  // An empty file, an [autoexec] section that mounts nothing, and a file without that section all
  // count as having no mounts.
  for (const char* config : {"", "[autoexec]\nmount -u c\n", "[sdl]\noutput=surface\n"}) {
    WriteConfig(config);
    ASSERT_TRUE(ChooseDriveTable(nullptr, home_.string(), choice, error)) << error;
    EXPECT_EQ(choice.table.Origin(), "the defaults") << config;
    EXPECT_EQ(choice.table.RootOf('C' - 'A'), home_.string());
    EXPECT_EQ(choice.table.RootOf('D' - 'A'), "/");
  }
  // A missing file is not an error either; contrast the next test, where the path exists but
  // cannot be read.
  fs::remove(config_);
  ASSERT_TRUE(ChooseDriveTable(nullptr, home_.string(), choice, error)) << error;
  EXPECT_EQ(choice.table.Origin(), "the defaults");
}

TEST_F(DriveTableChoiceTest, AnUnreadableConfigurationIsNamedWithTheReason) {
  // A directory in the file's place makes reading fail with EISDIR even for root, whom permission
  // bits would not stop.
  fs::create_directory(config_);
  DriveTableChoice choice;
  std::string error;
  EXPECT_FALSE(ChooseDriveTable(nullptr, home_.string(), choice, error));
  EXPECT_NE(error.find(config_ + ": " + std::strerror(EISDIR)), std::string::npos) << error;
  EXPECT_NE(error.find("TOVA_DRIVES"), std::string::npos) << error;
}

// A FIFO hung the start with a blank terminal, and a link to /dev/zero ended it out of memory.
TEST_F(DriveTableChoiceTest, AConfigurationThatIsNoRegularFileIsNamed) {
  for (const char* kind : {"fifo", "device", "huge"}) {
    // Removes the previous kind, and on the first pass does nothing. For the symbolic link it
    // removes the link, not the device it points to.
    fs::remove(config_);
    if (kind == std::string("fifo")) {
      ASSERT_EQ(mkfifo(config_.c_str(), 0600), 0);
    } else if (kind == std::string("device")) {
      fs::create_symlink("/dev/zero", config_);
    } else {
      // One byte over the limit, the smallest size that must be refused.
      std::ofstream(config_) << std::string(kDosboxConfigLimit + 1, '#');
    }
    DriveTableChoice choice;
    std::string error;
    EXPECT_FALSE(ChooseDriveTable(nullptr, home_.string(), choice, error)) << kind;
    const std::string reason =
        kind == std::string("huge")
            ? "it is larger than " + std::to_string(kDosboxConfigLimit) + " bytes"
            : "it is not a regular file";
    EXPECT_NE(error.find("Cannot read the DOSBox configuration " + config_ + ": " + reason),
              std::string::npos)
        << error;
  }
}

// The configuration read is the one the DOSBox in use names with -printconf; one that does not
// answer in time, or answers no path, leaves the default file of HOME.
TEST_F(DriveTableChoiceTest, TheConfigurationIsTheOneTheDosboxInUseReads) {
  // The two configurations mount the same directory under different letters, so the mapped letter
  // tells which file was read: E for this one, C for the default in the home.
  const fs::path elsewhere = base_ / "elsewhere.conf";
  std::ofstream(elsewhere) << "[autoexec] # mine\nmount e \"" << (base_ / "dos c").string()
                           << "\"\nPATH E:\\PROGS;Z:\\\nSET LIB=E:\\LIB\n";
  WriteConfig("[autoexec]\nmount c \"" + (base_ / "dos c").string() + "\"\n");
  struct Case {
    std::string answer;  // the fake DOSBox's script for -printconf
    char drive;
    // Empty where the default file is read, since that one has no PATH line.
    std::string search_path;
  } cases[] = {
      {"echo 'CONFIG:Loading' >&2; echo \"" + elsewhere.string() + "\"", 'E', "E:\\PROGS;Z:\\"},
      {"echo no path here", 'C', ""},
      {"exec sleep 30", 'C', ""},
  };
  for (const Case& c : cases) {
    const fs::path fake = base_ / "fake-dosbox";
    // Fails unless -printconf is the first argument. The first answer also writes a line to
    // standard error, which must not be taken for the path.
    std::ofstream(fake) << "#!/bin/sh\n[ \"$1\" = -printconf ] || exit 1\n" << c.answer << "\n";
    fs::permissions(fake, fs::perms(0755));
    DosboxEnvironment environment;
    environment.tova_dosbox = fake.string();
    environment.home = home_.string();
    DriveTableChoice choice;
    std::string error;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(ChooseDosWorld(environment, home_.string(), choice, error)) << error;
    // The third script sleeps for 30 seconds, so finishing within 5 shows that the wait for an
    // answer is cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << c.answer;
    EXPECT_TRUE(choice.table.IsMapped(c.drive - 'A')) << c.answer << ": " << choice.table.Origin();
    EXPECT_EQ(choice.world.search_path, c.search_path) << c.answer;
    EXPECT_TRUE(choice.world.known);
  }
  // Given, TOVA_DOS_PATH stands for the configuration's PATH; TOVA_DRIVES leaves the world to
  // be read when it is needed.
  DosboxEnvironment environment;
  // The script left here is the last case's, which does not answer in time.
  environment.tova_dosbox = (base_ / "fake-dosbox").string();
  environment.tova_dos_path_set = true;
  environment.tova_dos_path = "C:\\QB45";
  DriveTableChoice choice;
  std::string error;
  ASSERT_TRUE(ChooseDosWorld(environment, home_.string(), choice, error)) << error;
  EXPECT_EQ(choice.world.search_path, "C:\\QB45");
  environment.tova_drives_set = true;
  environment.tova_drives = "C=" + base_.string();
  ASSERT_TRUE(ChooseDosWorld(environment, home_.string(), choice, error)) << error;
  EXPECT_EQ(choice.table.Origin(), "TOVA_DRIVES");
  // With the drives given there was no need to consult the configuration, and known records that
  // the world is still unread.
  EXPECT_FALSE(choice.world.known);
}

TEST_F(DriveTableChoiceTest, AChangedSettingIsTakenUpForTheNextRunAndTheDrivesStay) {
  const std::string mount = "[autoexec]\nmount c \"" + (base_ / "dos c").string() + "\"\n";
  WriteConfig("[cpu]\ncycles=auto\n" + mount);
  // The world is built from the text passed in, but keeps the path as well, since
  // RefreshUserSettings gets nothing else to find the file by.
  DosWorld world = DosWorldOf(DosboxEnvironment(), config_, "[cpu]\ncycles=auto\n" + mount);
  WriteConfig("[cpu]\ncycles=fixed 3000\n" + mount + "SET LIB=C:\\LIB\n");
  RefreshUserSettings(world);
  // The settings are the text without its [autoexec] section, so neither the mount nor the new SET
  // line appears.
  EXPECT_EQ(world.user_settings, "[cpu]\ncycles=fixed 3000\n");
  // The rewritten file sets LIB, but a refresh takes up settings alone; the variables stay as
  // first read, which was none.
  EXPECT_TRUE(world.variables.empty());
  // Gone or unreadable now: the settings read before stand.
  fs::remove(config_);
  RefreshUserSettings(world);
  EXPECT_EQ(world.user_settings, "[cpu]\ncycles=fixed 3000\n");
}

}  // namespace
}  // namespace tova
