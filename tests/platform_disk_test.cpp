/*
 * Runs Disk, which shows host directories as DOS drives, against a real temporary directory tree.
 * A test first builds its files in tree_, then calls Start to map the drives and choose the
 * starting directory, and then checks what Disk reports. Operations leave their outcome in the
 * last disk error, so that has to be read before the next operation replaces it. Disk also moves
 * the working directory of the whole process, which is why the fixture saves it and puts it back.
 */
#include "platform/dos_view/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_check.h"
#include "tests/support/temp_tree.h"

namespace tova {

// Failures show the DOS number.
void PrintTo(DosError error, std::ostream* out) {
  *out << ErrorNumber(error);
}

namespace {

// The shared temporary tree, and what these tests do to it besides.
class DiskTree : public testing_support::TempTree {
 public:
  DiskTree() : TempTree("tova_disk_test") {}

  // Makes the whole tree someone else's.
  void GiveTo(unsigned user) const {
    // lchown changes a link itself and not what it points to, so nothing outside the tree changes
    // hands. Giving files to another user needs root.
    ASSERT_EQ(lchown(Root().c_str(), user, user), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
      ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
    }
  }
  // Dates the last change of a directory an hour back.
  void Age(const std::string& relative) const {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // With the stamp an hour old, an entry added later is sure to change the directory's
    // modification time, however coarse the file system's clock is.
    times[0].tv_sec -= 3600;
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, Path(relative).c_str(), times, 0), 0) << relative;
  }
  void Lock(const std::string& relative, mode_t mode) const { Mode(relative, mode); }
};

std::string Cwd() {
  char buffer[PATH_MAX];
  // getcwd returns a path with links resolved, so the comparisons with tree_.Path hold only while
  // the tree's own path contains no link. A failure gives "", which equals no path in the tree.
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool RunningAsRoot() {
  // The effective user is the one whose permissions the kernel checks.
  return geteuid() == 0;
}

class DiskTest : public testing::Test {
 protected:
  // The working directory belongs to the process and not to the test. Left inside one test's tree,
  // it would carry over into the next test.
  void SetUp() override { saved_cwd_ = Cwd(); }
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd_.c_str()), 0); }

  // Maps the drives and starts in `start` (relative to the tree).
  void Start(const std::string& drives, const std::string& start = "c") {
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test goes on with a Disk that is not
    // configured. The second argument is the home directory, which matters when no drive list is
    // given.
    ASSERT_TRUE(disk_.Configure(drives.c_str(), "/nonexistent", tree_.Path(start), error)) << error;
  }
  // "C=<tree>/c;E=<tree>/e" from "C=c;E=e".
  std::string Drives(const std::string& spec) const {
    std::string result;
    size_t start = 0;
    while (start < spec.size()) {
      size_t end = spec.find(';', start);
      // The last entry has no ';' after it. Without this step, end + 1 would wrap to 0 and the
      // loop would start over for ever.
      if (end == std::string::npos) {
        end = spec.size();
      }
      const std::string entry = spec.substr(start, end - start);
      // For "C=c", the first two characters "C=" are kept and "c" becomes a path in the tree. An
      // entry shorter than two characters would make substr throw.
      result += (result.empty() ? "" : ";") + entry.substr(0, 2) + tree_.Path(entry.substr(2));
      start = end + 1;
    }
    return result;
  }

  // What a file picker shows: counted, read into 15-blank slots, sorted, blanks trimmed.
  std::vector<std::string> Files(const std::string& spec) {
    const int count = disk_.CountMatchingFiles(spec);
    // Slot 0 carries the spec and the names start at slot 1, hence one more string than there are
    // names.
    std::vector<std::string> list(static_cast<size_t>(count) + 1, std::string(15, ' '));
    list[0] = spec;
    // Reading with no match sets "file not found". Skipping it keeps the error that the count
    // left, which callers check after this returns.
    if (count > 0) {
      disk_.ReadMatchingFileNames(list);
      EXPECT_EQ(disk_.LastDiskError(), DosError::kNone) << spec;
    }
    return Trimmed(list, count);
  }
  std::vector<std::string> Subdirectories(const std::string& spec) {
    const int count = disk_.CountSubdirectories(spec);
    // Twelve blanks are the least a slot may have: 8 characters, a period and 3 more. Slot 0 stays
    // unused, as the spec is passed by itself.
    std::vector<std::string> list(static_cast<size_t>(count) + 1, std::string(12, ' '));
    if (count > 0) {
      disk_.ReadSubdirectoryNames(spec, list);
      EXPECT_EQ(disk_.LastDiskError(), DosError::kNone) << spec;
    }
    return Trimmed(list, count);
  }
  static std::vector<std::string> Trimmed(std::vector<std::string> list, int count) {
    // A directory hands out its names in no fixed order, so they are sorted before they are
    // compared with a written list.
    SortStringRange(list, 1, count, false);
    std::vector<std::string> names;
    for (size_t i = 1; i < list.size(); ++i) {
      // In a slot that is all blanks find_last_not_of gives npos, and npos + 1 is 0, so an
      // unfilled slot becomes "".
      names.push_back(list[i].substr(0, list[i].find_last_not_of(' ') + 1));
    }
    return names;
  }

  // TearDown runs before the members are destroyed, so the process has already left the tree when
  // tree_ goes away.
  DiskTree tree_;
  Disk disk_;
  std::string saved_cwd_;
};

using Names = std::vector<std::string>;

TEST_F(DiskTest, MaskTable) {
  tree_.Dir("c/SUB");
  tree_.Dir("c/BASDIR.BAS");  // a directory never matches a file search
  for (const char* name : {"GAME.BAS", "Tetris.Bas", "abs.bas", "AXIS.BUS", "README", "X",
                           "NOTES.TXT", "DATA.B", "SUB/INNER.TXT", "SUB/deep.txt"}) {
    tree_.File(std::string("c/") + name);
  }
  // Invisible to DOS: too long, two periods, a blank, not UTF-8, UTF-8 beyond ASCII.
  for (const char* name : {"longfilename.bas", "two.dots.bas", "sp ace.bas", "\xFF\xFE.bas",
                           "\xC3\xBC"
                           "ber.bas",
                           "GAME.BASIC"}) {
    tree_.File(std::string("c/") + name);
  }
  Start(Drives("C=c"));

  struct Case {
    const char* spec;
    Names names;
  };
  // Name and extension are matched separately. "*" finds only names without an extension, "*.B"
  // finds DATA.B but not GAME.BAS, and "*.*" also finds README, which has no period. "C:*.TXT" has
  // no slash after the colon and so means the current directory of C:.
  const Case cases[] = {
      {"*.BAS", {"ABS.BAS", "GAME.BAS", "TETRIS.BAS"}},
      {"*.bas", {"ABS.BAS", "GAME.BAS", "TETRIS.BAS"}},
      {"*.*",
       {"ABS.BAS", "AXIS.BUS", "DATA.B", "GAME.BAS", "NOTES.TXT", "README", "TETRIS.BAS", "X"}},
      {"*", {"README", "X"}},
      {"?", {"X"}},
      {"A*.B?S", {"ABS.BAS", "AXIS.BUS"}},
      {"*.B", {"DATA.B"}},
      {"tetris.BAS", {"TETRIS.BAS"}},
      {"SUB\\*.TXT", {"DEEP.TXT", "INNER.TXT"}},
      {"sub/*.txt", {"DEEP.TXT", "INNER.TXT"}},
      {"C:\\SUB\\I*.*", {"INNER.TXT"}},
      {"C:*.TXT", {"NOTES.TXT"}},
      {"BASDIR.BAS", {}},
      {"*.EXE", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Files(c.spec), c.names) << "spec " << c.spec;
    // Counting nothing is not an error, unlike reading nothing.
    EXPECT_EQ(disk_.LastDiskError(), DosError::kNone) << "spec " << c.spec;
    // FileExists takes wildcards too and answers -1 for found and 0 for not found.
    EXPECT_EQ(disk_.FileExists(c.spec), c.names.empty() ? 0 : -1) << "spec " << c.spec;
  }
}

TEST_F(DiskTest, BadSpecsGiveZeroAndTheirError) {
  tree_.Dir("c/SUB");
  tree_.File("c/GAME.BAS");
  Start(Drives("C=c"));
  // The last spec has 7 * 8 + 6 + 4 = 66 characters. None of its directories exist, yet the answer
  // is a bad name and not a missing path, so the length is judged before any lookup. Wildcards are
  // refused in the directory part: "S?B" does not find SUB.
  const struct {
    const char* spec;
    DosError error;
  } cases[] = {
      {"", DosError::kBadFileName},
      {"SUB\\", DosError::kBadFileName},
      {"A.B.C", DosError::kBadFileName},
      {"SP ACE.BAS", DosError::kBadFileName},
      {"NOWHERE\\*.*", DosError::kPathNotFound},
      {"GAME.BAS\\*.*", DosError::kPathNotFound},  // a file is not a directory
      {"S?B\\*.*", DosError::kPathNotFound},
      {"Q:*.*", DosError::kInvalidDrive},
      {"\\A234567\\B234567\\C234567\\D234567\\E234567\\F234567\\G234567\\H2345\\*.*",
       DosError::kBadFileName},
  };
  for (const auto& c : cases) {
    // The error is read after each of the two calls, because the second one sets it anew.
    EXPECT_EQ(disk_.CountMatchingFiles(c.spec), 0) << c.spec;
    EXPECT_EQ(disk_.LastDiskError(), c.error) << c.spec;
    EXPECT_EQ(disk_.FileExists(c.spec), 0) << c.spec;
    EXPECT_EQ(disk_.LastDiskError(), c.error) << c.spec;
  }
  // Every operation starts with the error number reset.
  EXPECT_EQ(disk_.CountMatchingFiles("*.BAS"), 1);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
}

TEST_F(DiskTest, AttributesOfFiles) {
  tree_.Dir("c/LINKED");
  tree_.Dir("c/.hidedir");
  tree_.File("c/PLAIN.BAS");
  tree_.File("c/.secret.bas");  // hidden
  tree_.File("c/RO.BAS");
  tree_.Lock("c/RO.BAS", 0444);                                  // read-only
  // Opening a FIFO for reading waits for a writer, and here there is none, so a search that opened
  // the files it finds would hang.
  ASSERT_EQ(mkfifo(tree_.Path("c/PIPE.BAS").c_str(), 0644), 0);  // system
  tree_.Link("PLAIN.BAS", "c/TOFILE.BAS");
  tree_.Link("LINKED", "c/TODIR.BAS");
  tree_.Link("MISSING.BAS", "c/DANGLE.BAS");
  // This link points to itself, so following it fails; such an entry has to be passed over and
  // must not turn the search into an error.
  tree_.Link("LOOP.BAS", "c/LOOP.BAS");
  Start(Drives("C=c"));

  // A link counts as what it leads to: TOFILE is listed, while TODIR, DANGLE and LOOP are not. The
  // hidden file appears without its leading period.
  EXPECT_EQ(Files("*.BAS"), (Names{"PIPE.BAS", "PLAIN.BAS", "RO.BAS", "SECRET.BAS", "TOFILE.BAS"}));
  EXPECT_EQ(disk_.FileExists("secret.bas"), -1);
  EXPECT_EQ(disk_.FileExists("LOOP.BAS"), 0);
  EXPECT_EQ(disk_.FileExists("TODIR.BAS"), 0);
  EXPECT_EQ(disk_.FileExists("HIDEDIR"), 0);
  // A link to a directory is no subdirectory either, and cannot be entered.
  EXPECT_EQ(Subdirectories("*.*"), (Names{"LINKED"}));
  disk_.ChangeDirectory("TODIR.BAS");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kPathNotFound);
  // A hidden directory can be entered by its DOS name.
  disk_.ChangeDirectory("HIDEDIR");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\HIDEDIR");
  // DOS sees the name without the period, but the host directory keeps its real spelling.
  EXPECT_EQ(Cwd(), tree_.Path("c/.hidedir"));
}

// Entries can be missing from the listings for different reasons: .git is hidden, "Long Name" is
// no DOS name, LINKDIR is a link, FILE.TXT is a file, and INNER lies one level deeper.
TEST_F(DiskTest, SubdirectoriesHaveTheDirectoryAttributeAlone) {
  for (const char* name :
       {"c/SRC", "c/docs", "c/.git", "c/RO", "c/Long Name", "c/TARGET", "c/SRC/INNER", "c/X.DIR"}) {
    tree_.Dir(name);
  }
  tree_.File("c/FILE.TXT");
  tree_.Link("TARGET", "c/LINKDIR");
  tree_.Lock("c/RO", 0555);
  Start(Drives("C=c"));

  // A directory that cannot be written into (RO) is still a subdirectory.
  EXPECT_EQ(Subdirectories("*.*"), (Names{"DOCS", "RO", "SRC", "TARGET", "X.DIR"}));
  // "*": only names without a period.
  EXPECT_EQ(Subdirectories("*"), (Names{"DOCS", "RO", "SRC", "TARGET"}));
  EXPECT_EQ(Subdirectories("S*"), (Names{"SRC"}));
  EXPECT_EQ(Subdirectories("SRC\\*.*"), (Names{"INNER"}));
  EXPECT_EQ(Subdirectories("SRC\\INNER\\*.*"), Names{});

  // None found is an error; so are slots too short for a name.
  std::vector<std::string> slots(3, std::string(12, ' '));
  // Called directly, because the Subdirectories helper does not read after a count of 0.
  disk_.ReadSubdirectoryNames("SRC\\INNER\\*.*", slots);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kFileNotFound);
  // Slot 2 has 11 characters. It is refused although every name here would fit, so the limit is
  // the longest possible name and not the one at hand. Slot 0 may be empty since no name goes
  // there.
  std::vector<std::string> short_slots = {"", std::string(12, ' '), std::string(11, ' '), ""};
  disk_.ReadSubdirectoryNames("*.*", short_slots);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kStringTooShort);
  EXPECT_NE(short_slots[1], std::string(12, ' '));  // the first slot was filled
  EXPECT_EQ(short_slots[2], std::string(11, ' '));  // the short one was not touched
  EXPECT_EQ(short_slots[3], "");
}

TEST_F(DiskTest, SpellingsOfOneNameAreOneEntry) {
  // This needs a host file system that tells upper from lower case; otherwise these directories
  // would merge into one.
  for (const char* name : {"c/GAMES/B", "c/games/A", "c/.Games", "c/Data"}) {
    tree_.Dir(name);
  }
  for (const char* name : {"c/GAME.BAS", "c/game.bas", "c/.game.bas", "c/Game.Bas", "c/DATA"}) {
    tree_.File(name);
  }
  Start(Drives("C=c"));
  // DATA exists both as a file and as a directory, and each search reports its own kind. The four
  // spellings of GAME.BAS count once.
  EXPECT_EQ(Files("*.*"), (Names{"DATA", "GAME.BAS"}));
  EXPECT_EQ(disk_.CountMatchingFiles("GAME.BAS"), 1);
  // GAMES is listed although one of its spellings is hidden. When the name is used in a path, the
  // exact spelling GAMES is taken before games, so the search below it finds B and not A.
  EXPECT_EQ(Subdirectories("*.*"), (Names{"DATA", "GAMES"}));
  // The one GAMES leads where its name resolves.
  EXPECT_EQ(Subdirectories("GAMES\\*.*"), Names{"B"});
}

TEST_F(DiskTest, ReadMatchingFileNamesFillsSlotsInPlace) {
  tree_.File("c/ONE.BAS");
  tree_.File("c/TWO.BAS");
  tree_.File("c/THREE.BAS");
  Start(Drives("C=c"));

  // Slots keep their length; a longer slot is padded over its whole length.
  std::vector<std::string> list = {"*.BAS", std::string(15, ' '), std::string(20, 'x'),
                                   std::string(12, '-')};
  // Slots 2 and 3 start with other text, so a character left over from it shows that the padding
  // stopped early.
  disk_.ReadMatchingFileNames(list);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(list[0], "*.BAS");
  ASSERT_EQ(list[1].size(), 15u);
  ASSERT_EQ(list[2].size(), 20u);
  ASSERT_EQ(list[3].size(), 12u);
  Names names;
  for (size_t i = 1; i < 4; ++i) {
    // The name ends at the first blank, and from there on only blanks may follow. For "ONE.BAS"
    // the check starts at index 7.
    names.push_back(list[i].substr(0, list[i].find(' ')));
    EXPECT_EQ(list[i].find_first_not_of(' ', names.back().size()), std::string::npos) << list[i];
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"ONE.BAS", "THREE.BAS", "TWO.BAS"}));

  // Fewer slots than names: the slots there are get filled, and nothing more.
  std::vector<std::string> small = {"*.BAS", std::string(15, ' ')};
  disk_.ReadMatchingFileNames(small);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(small.size(), 2u);
  EXPECT_NE(small[1], std::string(15, ' '));

  // Eleven characters would hold any of the three names, but a slot must have room for a full 8.3
  // name, so nothing is written.
  std::vector<std::string> too_short = {"*.BAS", std::string(11, ' ')};
  disk_.ReadMatchingFileNames(too_short);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kStringTooShort);
  EXPECT_EQ(too_short[1], std::string(11, ' '));

  std::vector<std::string> none = {"*.EXE", std::string(15, ' ')};
  disk_.ReadMatchingFileNames(none);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kFileNotFound);
  // With no slot 0 there is no spec at all, which counts as a bad file name.
  std::vector<std::string> empty;
  disk_.ReadMatchingFileNames(empty);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kBadFileName);
}

TEST_F(DiskTest, ReadAfterCountSeesTheDirectoryAsItIsThen) {
  tree_.File("c/ONE.BAS");
  tree_.File("c/SUB/INNER.BAS");
  // Both directories get an old date before the first count, so that the files added or removed
  // later change it.
  tree_.Age("c");
  tree_.Age("c/SUB");
  Start(Drives("C=c"));
  ASSERT_EQ(disk_.CountMatchingFiles("*.BAS"), 1);
  tree_.File("c/TWO.BAS");
  std::vector<std::string> list = {"*.BAS", std::string(15, ' '), std::string(15, ' ')};
  // The file was added between count and read. A listing kept from the count would miss TWO.BAS.
  disk_.ReadMatchingFileNames(list);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(Trimmed(list, 2), (Names{"ONE.BAS", "TWO.BAS"}));

  // The same spec after a change of directory means another directory.
  tree_.Age("c");
  ASSERT_EQ(disk_.CountMatchingFiles("*.BAS"), 2);
  disk_.ChangeDirectory("SUB");
  std::vector<std::string> sub = {"*.BAS", std::string(15, ' '), std::string(15, ' ')};
  // The spec text is the same as in the count before, but it now means SUB. Only one file is
  // there, so the second slot stays blank and sorts first as "".
  disk_.ReadMatchingFileNames(sub);
  EXPECT_EQ(Trimmed(sub, 2), (Names{"", "INNER.BAS"}));

  tree_.Age("c");
  ASSERT_EQ(disk_.CountSubdirectories("\\*.*"), 1);
  // The file has to go first, since remove does not delete a directory that still has entries.
  std::filesystem::remove(tree_.Path("c/SUB/INNER.BAS"));
  std::filesystem::remove(tree_.Path("c/SUB"));
  std::vector<std::string> slots(2, std::string(12, ' '));
  // The process still stands in the removed SUB. The spec starts at the root, so it does not
  // depend on that directory.
  disk_.ReadSubdirectoryNames("\\*.*", slots);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kFileNotFound);
}

TEST_F(DiskTest, NamesResolveWithoutRegardToCase) {
  tree_.Dir("c/Src/deep");
  tree_.File("c/Src/deep/File.txt");
  tree_.Dir("c/Long Name");
  Start(Drives("C=c"));

  disk_.ChangeDirectory("src\\DEEP");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  // The DOS side reports upper case, while the host path in the next check keeps the spelling on
  // disk.
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\SRC\\DEEP");
  EXPECT_EQ(Cwd(), tree_.Path("c/Src/deep"));
  EXPECT_EQ(disk_.HostPathOf("FILE.TXT"), tree_.Path("c/Src/deep/File.txt"));
  EXPECT_EQ(disk_.HostPathOf("\\sRc\\Deep\\file.TXT"), tree_.Path("c/Src/deep/File.txt"));
  // A path that ends in a separator names the directory itself.
  EXPECT_EQ(disk_.HostPathOf("..\\"), tree_.Path("c/Src"));
  // A file that does not exist yet keeps the name as given, in the resolved directory.
  EXPECT_EQ(disk_.HostPathOf("\\SRC\\NEW.BAT"), tree_.Path("c/Src/NEW.BAT"));
  EXPECT_EQ(disk_.HostPathOf("\\NOWHERE\\NEW.BAT"), std::nullopt);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kPathNotFound);
  // Wildcards cannot name one host file, so there is no path to return.
  EXPECT_EQ(disk_.HostPathOf("*.BAT"), std::nullopt);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kBadFileName);

  // Names DOS cannot hold cannot be reached.
  disk_.ChangeDirectory("\\Long Name");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kPathNotFound);
  // No short alias is made up for a long name: the LONGNA~1 form finds nothing.
  disk_.ChangeDirectory("\\LONGNA~1");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kPathNotFound);
  // The failed changes above have left the current directory as it was.
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\SRC\\DEEP");
}

TEST_F(DiskTest, ClimbingAboveTheRootStaysAtTheRoot) {
  tree_.Dir("c/SUB");
  tree_.File("OUTSIDE.TXT");
  Start(Drives("C=c"), "c/SUB");
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\SUB");

  // SUB is one level deep, so two of the three steps up have nowhere to go. They are ignored
  // without an error.
  disk_.ChangeDirectory("..\\..\\..");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\");
  EXPECT_EQ(Cwd(), tree_.Path("c"));
  // OUTSIDE.TXT lies one level above the drive. The step up stays at the root, where no such file
  // exists.
  EXPECT_EQ(disk_.FileExists("..\\OUTSIDE.TXT"), 0);
  // The extra steps fall away, and the name is placed in the drive's root as for a file still to
  // be created.
  EXPECT_EQ(disk_.HostPathOf("\\..\\..\\OUTSIDE.TXT"), tree_.Path("c/OUTSIDE.TXT"));
  disk_.ChangeDirectory("C:/SUB/../SUB/./");
  EXPECT_EQ(disk_.CurrentDirectoryOf("c"), "\\SUB");
}

TEST_F(DiskTest, EachDriveKeepsItsOwnDirectory) {
  tree_.Dir("c/CSUB");
  tree_.Dir("e/ESUB/DEEPER");
  tree_.File("e/ESUB/DEEPER/E.TXT");
  // C: starts in CSUB because the start directory lies there; E: starts at its root.
  Start(Drives("C=c;E=e"), "c/CSUB");
  EXPECT_EQ(disk_.CurrentDriveCode(), 'C');

  // Changing to a path on another drive changes that drive's directory only.
  disk_.ChangeDirectory("E:\\ESUB");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(disk_.CurrentDriveCode(), 'C');
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\CSUB");
  EXPECT_EQ(disk_.CurrentDirectoryOf("e"), "\\ESUB");
  EXPECT_EQ(Cwd(), tree_.Path("c/CSUB"));
  disk_.ChangeDirectory("e:deeper");  // relative to E:'s own directory
  EXPECT_EQ(disk_.CurrentDirectoryOf("E:"), "\\ESUB\\DEEPER");
  EXPECT_EQ(disk_.FileExists("E:E.TXT"), -1);
  // A name without a drive is looked up on C:, the current drive, where E.TXT does not exist.
  EXPECT_EQ(disk_.FileExists("E.TXT"), 0);

  disk_.SelectDrive("e:");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(disk_.CurrentDriveCode(), 'E');
  EXPECT_EQ(Cwd(), tree_.Path("e/ESUB/DEEPER"));
  EXPECT_EQ(disk_.HostCurrentDirectory(), tree_.Path("e/ESUB/DEEPER"));
  disk_.ChangeDirectory("/");
  EXPECT_EQ(Cwd(), tree_.Path("e"));
  // Coming back to C: also brings back the directory it had, and the process moves there.
  disk_.SelectDrive("C");
  EXPECT_EQ(Cwd(), tree_.Path("c/CSUB"));

  disk_.ChangeDirectory("E:\\NOWHERE");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kPathNotFound);
  // E: was left at its root by the change to "/" above, and the failed change does not move it.
  EXPECT_EQ(disk_.CurrentDirectoryOf("E"), "\\");
}

TEST_F(DiskTest, DrivesThatAreMissingOrNotMapped) {
  tree_.Dir("c");
  tree_.Dir("d");
  tree_.Dir("f");
  // E has no entry, which leaves a gap after D. G has an entry, but its directory does not exist
  // yet.
  Start(Drives("C=c;D=d;F=f;G=missing"));

  // Probing goes upward from the current drive and stops at the gap.
  EXPECT_EQ(disk_.HighestDriveCode(), 'D');
  EXPECT_EQ(disk_.CurrentDriveCode(), 'C');
  disk_.SelectDrive("F");
  // From F the search reaches G and stops at H. G counts although its directory is missing: being
  // mapped is enough.
  EXPECT_EQ(disk_.HighestDriveCode(), 'G');
  EXPECT_EQ(disk_.CurrentDriveCode(), 'F');

  EXPECT_EQ(disk_.DriveIsReady("c"), -1);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  // A mapped drive without its directory is "not ready", while a letter with no mapping, such as E
  // below, is an invalid drive.
  EXPECT_EQ(disk_.DriveIsReady("G"), 0);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kDriveNotReady);
  EXPECT_EQ(Disk::DiskErrorText(disk_.LastDiskErrorNumber()), "Drive not ready");
  EXPECT_EQ(disk_.DriveIsReady("E"), 0);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kInvalidDrive);
  EXPECT_EQ(Disk::DiskErrorText(ErrorNumber(DosError::kInvalidDrive)), "Invalid drive spec");

  disk_.SelectDrive("E");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kInvalidDrive);
  EXPECT_EQ(disk_.CurrentDriveCode(), 'F');
  disk_.SelectDrive("");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNoDriveSpecified);
  // An unmapped drive gives "", which cannot be mistaken for a root, since that is "\".
  EXPECT_EQ(disk_.CurrentDirectoryOf("e"), "");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kInvalidDrive);

  // A drive without its directory can be made current; reading it fails as "Drive not ready".
  disk_.SelectDrive("g");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(disk_.CurrentDriveCode(), 'G');
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\");
  EXPECT_EQ(disk_.CountMatchingFiles("*.*"), 0);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kDriveNotReady);
  disk_.ChangeDirectory("\\");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kDriveNotReady);

  // The directory appears: the drive becomes ready.
  tree_.Dir("missing");
  // An empty text means the current drive, here G. Configure is not called again, so readiness has
  // to be looked up anew each time.
  EXPECT_EQ(disk_.DriveIsReady(""), -1);
}

TEST_F(DiskTest, RemovedCurrentDirectoryLeavesTheDriveReady) {
  tree_.Dir("c");
  tree_.Dir("e/GONE");
  Start(Drives("C=c;E=e"));
  disk_.ChangeDirectory("E:\\GONE");
  ASSERT_EQ(disk_.LastDiskError(), DosError::kNone);
  std::filesystem::remove(tree_.Path("e/GONE"));
  // Readiness depends on the directory the drive is mapped to, not on the current directory below
  // it.
  EXPECT_EQ(disk_.DriveIsReady("E"), -1);
  disk_.SelectDrive("E");
  // The way back to the root has to work even though the directory the drive remembers no longer
  // exists.
  disk_.ChangeDirectory("/");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(Cwd(), tree_.Path("e"));
}

TEST_F(DiskTest, UnreadableDirectories) {
  tree_.Dir("c/LOCKED");
  tree_.Dir("c/LISTLESS/INNER");
  tree_.Dir("c/RO");
  tree_.File("c/LOCKED/A.TXT");
  tree_.Dir("e");
  // Permissions do not bind root: then the checks run in a child that is "nobody".
  const bool as_nobody = RunningAsRoot();
  if (as_nobody) {
    // The child runs as "nobody" and has to own the tree, so that the owner bits set below apply
    // to it.
    tree_.GiveTo(testing_support::kNobodyId);
  }
  tree_.Lock("c/LOCKED", 0000);
  tree_.Lock("c/LISTLESS", 0311);  // can be entered, not listed
  tree_.Lock("c/RO", 0555);
  tree_.Lock("e", 0000);

  // Start is called inside the lambda, so Disk is configured by the same process and user that run
  // the checks.
  const auto checks = [&] {
    Start(Drives("C=c;E=e"));
    EXPECT_EQ(disk_.CountMatchingFiles("LOCKED\\*.*"), 0);
    EXPECT_EQ(disk_.LastDiskError(), DosError::kPathFileAccess);
    disk_.ChangeDirectory("LOCKED");
    EXPECT_EQ(disk_.LastDiskError(), DosError::kPathFileAccess);
    EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\");
    // Directories that cannot be written, entered or listed are subdirectories all the same.
    EXPECT_EQ(Subdirectories("*.*"), (Names{"LISTLESS", "LOCKED", "RO"}));

    disk_.ChangeDirectory("LISTLESS\\INNER");  // found without listing the directory
    EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
    disk_.ChangeDirectory("\\");
    // Listing needs read permission, which 0311 withholds, although the change into INNER above
    // succeeded with search permission alone.
    EXPECT_EQ(disk_.CountSubdirectories("LISTLESS\\*.*"), 0);
    EXPECT_EQ(disk_.LastDiskError(), DosError::kPathFileAccess);

    // A drive whose own directory cannot be entered is reported as not ready and not as an access
    // error.
    EXPECT_EQ(disk_.DriveIsReady("E"), 0);
    EXPECT_EQ(disk_.LastDiskError(), DosError::kDriveNotReady);
  };
  if (!as_nobody) {
    checks();
    return;
  }
  testing_support::ExpectPassesAsNobody(checks);
}

TEST_F(DiskTest, PathLengthLimit) {
  // "\" plus 63 characters is the longest current directory DOS holds.
  const std::string a(8, 'A');
  std::string path;
  for (int i = 0; i < 7; ++i) {
    path += "/" + a;
  }
  tree_.Dir("c" + path + "/ABCDEFG/B");  // "\AAAAAAAA" x 7 = 63, then "\ABCDEFG" is 71
  Start(Drives("C=c"));

  std::string dos;
  for (int i = 0; i < 7; ++i) {
    dos += "\\" + a;
  }
  disk_.ChangeDirectory(dos);
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), dos);
  // The text is short and the directory exists; it is the resulting path of 71 characters that is
  // refused, as a path not found.
  disk_.ChangeDirectory("ABCDEFG");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kPathNotFound);
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), dos);

  // The count is 3 + 60 + 2. Here the text itself is too long, which gives a different error from
  // a result that is too long.
  disk_.ChangeDirectory("C:\\" + std::string(60, '.') + "\\X");  // 65 characters
  EXPECT_EQ(disk_.LastDiskError(), DosError::kBadFileName);
  disk_.ChangeDirectory("");
  EXPECT_EQ(disk_.LastDiskError(), DosError::kBadFileName);
}

TEST_F(DiskTest, StartDirectoryIsReachableWhateverItsNames) {
  // The literals are split because a hex escape takes in every hex digit after it: "\xBC" directly
  // before a 'b' would be read as one longer number.
  const std::string start =
      "c/My Projects/\xC3\xBC"
      "bung/a rather long directory name, longer than DOS allows";
  tree_.Dir(start);
  // With MY present, a text cut off at its first blank would lead to a real directory, and the
  // change would succeed in the wrong place.
  tree_.Dir("c/MY");
  Start(Drives("C=c"), start);

  const std::string dos = disk_.CurrentDirectoryOf("C");
  // Only the ASCII letters are raised; the two bytes of the umlaut stay as they are.
  EXPECT_EQ(dos,
            "\\MY PROJECTS\\\xC3\xBC"
            "BUNG\\A RATHER LONG DIRECTORY NAME, LONGER THAN DOS ALLOWS");
  disk_.ChangeDirectory("\\");
  EXPECT_EQ(Cwd(), tree_.Path("c"));
  // This text has 72 bytes and names DOS cannot hold, so the usual rules would refuse it. It is
  // accepted because it is the start directory exactly as reported.
  disk_.ChangeDirectory(dos);  // the batch file's CD line
  EXPECT_EQ(disk_.LastDiskError(), DosError::kNone);
  EXPECT_EQ(Cwd(), tree_.Path(start));
  EXPECT_EQ(disk_.HostPathOf("C:" + dos), tree_.Path(start));
  disk_.ChangeDirectory("..");
  EXPECT_EQ(disk_.CurrentDirectoryOf(""),
            "\\MY PROJECTS\\\xC3\xBC"
            "BUNG");
  // Names may hold what DOS takes for separators and drive colons; the whole text still leads
  // back, with its drive or without.
  const std::string odd = "c/odd\\name/with:colon";
  tree_.Dir(odd);
  // Both Disks move the one working directory of the process. Afterwards disk_ is asked only with
  // a spec from the root, so the directory left by odd_disk does not affect it.
  Disk odd_disk;
  std::string error;
  ASSERT_TRUE(odd_disk.Configure(Drives("C=c").c_str(), "/nonexistent", tree_.Path(odd), error));
  const std::string odd_dos = odd_disk.CurrentDirectoryOf("");
  // Two host directories read like three DOS ones, so splitting this text at its separators cannot
  // lead back; it has to be recognized as a whole.
  EXPECT_EQ(odd_dos, "\\ODD\\NAME\\WITH:COLON");
  odd_disk.ChangeDirectory("\\");
  odd_disk.ChangeDirectory("c:" + odd_dos);
  EXPECT_EQ(odd_disk.LastDiskError(), DosError::kNone);
  EXPECT_EQ(Cwd(), tree_.Path(odd));
  EXPECT_EQ(odd_disk.HostPathOf(odd_dos), tree_.Path(odd));

  // Other names DOS cannot hold stay out of reach.
  EXPECT_EQ(Subdirectories("\\*.*"), (Names{"MY"}));
}

TEST_F(DiskTest, StartsOnTheDriveThatHoldsTheDirectoryMostClosely) {
  tree_.Dir("outer/inner/SUB");
  // Both drives contain the start directory. D: wins because its mapped directory is the deeper
  // one, and C: is left at its root.
  Start(Drives("C=outer;D=outer/inner"), "outer/inner/SUB");
  EXPECT_EQ(disk_.CurrentDriveCode(), 'D');
  EXPECT_EQ(disk_.CurrentDirectoryOf(""), "\\SUB");
  EXPECT_EQ(disk_.CurrentDirectoryOf("C"), "\\");

  std::string error;
  Disk unset;  // no TOVA_DRIVES: C: is home, D: is "/"
  ASSERT_TRUE(unset.Configure(nullptr, tree_.Path("outer"), tree_.Path("outer/inner/SUB"), error))
      << error;
  // Without a drive list D: covers the whole file system, so it holds the directory too, but home
  // is closer.
  EXPECT_EQ(unset.CurrentDriveCode(), 'C');
  EXPECT_EQ(unset.CurrentDirectoryOf(""), "\\INNER\\SUB");
  EXPECT_EQ(unset.CurrentDirectoryOf("D"), "\\");
  EXPECT_EQ(unset.HighestDriveCode(), 'D');

  // A drive mapped through a link holds the directories below the link's target.
  tree_.Link("outer", "alias");
  Disk linked;
  ASSERT_TRUE(linked.Configure(Drives("C=alias/").c_str(), "/nonexistent",
                               tree_.Path("outer/inner"), error))
      << error;
  // The start is given by its real path and the drive through a link with a trailing slash. They
  // can be matched only once the link is resolved, and host paths then carry the real name as
  // well.
  EXPECT_EQ(linked.CurrentDirectoryOf(""), "\\INNER");
  EXPECT_EQ(linked.HostPathOf("\\INNER\\SUB"), tree_.Path("outer/inner/SUB"));

  Disk elsewhere;
  // The start directory lies above the only drive, so no DOS path could describe it and Configure
  // refuses.
  EXPECT_FALSE(elsewhere.Configure(Drives("C=outer/inner/SUB").c_str(), "/nonexistent",
                                   tree_.Path("outer"), error));
  EXPECT_NE(error.find("TOVA_DRIVES"), std::string::npos) << error;
  // "D:/x" has a colon where the '=' belongs; the message must quote the entry at fault.
  EXPECT_FALSE(elsewhere.Configure("C=/tmp;D:/x", "/nonexistent", tree_.Path("outer"), error));
  EXPECT_NE(error.find("\"D:/x\""), std::string::npos) << error;
}

TEST_F(DiskTest, HundredThousandEntries) {
  tree_.Dir("c");
  const int directory_fd = open(tree_.Path("c").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory_fd, 0);
  char name[16];
  for (int i = 0; i < 100000; ++i) {
    // The name takes 1 + 7 + 4 = 12 characters and the closing zero, which fits in the 16.
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    const int fd = openat(directory_fd, name, O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    // Closing at once keeps the loop within the limit on open files.
    close(fd);
  }
  close(directory_fd);
  tree_.File("c/OTHER.TXT");
  Start(Drives("C=c"));

  const int count = disk_.CountMatchingFiles("*.DAT");
  // An ASSERT is needed here, as list[100000] is used below and would lie outside a shorter list.
  ASSERT_EQ(count, 100000);
  std::vector<std::string> list(static_cast<size_t>(count) + 1, std::string(15, ' '));
  list[0] = "*.DAT";
  disk_.ReadMatchingFileNames(list);
  ASSERT_EQ(disk_.LastDiskError(), DosError::kNone);
  SortStringRange(list, 1, count, false);
  // The numbers have leading zeros, so text order is also number order. Twelve characters in a
  // slot of 15 leave three blanks.
  EXPECT_EQ(list[1], "F0000000.DAT   ");
  EXPECT_EQ(list[100000], "F0099999.DAT   ");
  EXPECT_EQ(disk_.HostPathOf("f0054321.dat"), tree_.Path("c/F0054321.DAT"));
}

TEST_F(DiskTest, ArbitraryTextNeverLeavesTheDrives) {
  tree_.Dir("c/SUB/DEEP");
  tree_.Dir("e/X");
  tree_.File("c/SUB/A.BAS");
  tree_.File("SECRET.TXT");  // beside the drives, never reachable
  Start(Drives("C=c;E=e"), "c/SUB");
  // The letters can spell the directories and drives of the tree, and the rest are separators,
  // wildcards and bytes no DOS name holds. The array has no closing zero, so sizeof gives just the
  // number of choices.
  const char alphabet[] = {'\\', '/', ':', '.', '*',    '?',  'A', 'e', 'S', 'u',
                           'B',  ' ', 'C', 'E', '\xFF', '\0', 'x', 'D', 'P'};
  const DosError valid_errors[] = {
      DosError::kNone,          DosError::kFileNotFound,     DosError::kBadFileName,
      DosError::kDriveNotReady, DosError::kPathFileAccess,   DosError::kPathNotFound,
      DosError::kInvalidDrive,  DosError::kNoDriveSpecified, DosError::kStringTooShort};
  // A fixed seed makes every run try the same texts, so a failure can be repeated.
  unsigned seed = 1;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a few steps.
    // The length runs from 0 to 23.
    const unsigned length = (seed >> 16) % 24;
    for (unsigned j = 0; j < length; ++j) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % sizeof alphabet];
    }
    const auto check = [&](const char* operation) {
      const DosError error = disk_.LastDiskError();
      EXPECT_NE(std::find(std::begin(valid_errors), std::end(valid_errors), error),
                std::end(valid_errors))
          << operation << " \"" << text << "\" gave " << ErrorNumber(error);
    };
    if (std::optional<std::string> host = disk_.HostPathOf(text)) {
      // rfind with position 0 tests for a prefix. SECRET.TXT lies beside c and e, so its path
      // begins with neither.
      EXPECT_TRUE(host->rfind(tree_.Path("c"), 0) == 0 || host->rfind(tree_.Path("e"), 0) == 0)
          << "\"" << text << "\" -> " << *host;
    }
    check("HostPathOf");
    disk_.CountMatchingFiles(text);
    check("CountMatchingFiles");
    std::vector<std::string> slots(3, std::string(12, ' '));
    disk_.ReadSubdirectoryNames(text, slots);
    check("ReadSubdirectoryNames");
    // The directory and the drive carry over into the next round, so later texts are tried from
    // different places.
    disk_.ChangeDirectory(text);
    check("ChangeDirectory");
    const std::string host = disk_.HostCurrentDirectory();
    EXPECT_TRUE(host.rfind(tree_.Path("c"), 0) == 0 || host.rfind(tree_.Path("e"), 0) == 0)
        << "\"" << text << "\" -> " << host;
    disk_.SelectDrive(text);
    check("SelectDrive");
    disk_.DriveIsReady(text);
    check("DriveIsReady");
  }
}

TEST(DiskErrorText, TextsOfTheErrorNumbers) {
  const struct {
    DosError error;
    int number;  // as DOS numbers it
    const char* text;
  } cases[] = {
      {DosError::kDriveNotReady, 71, "Drive not ready"},
      {DosError::kWriteProtected, 70, "Write protect violation"},
      {DosError::kDeviceUnavailable, 68, "Device unavailable"},
      {DosError::kDiskMediaError, 72, "Disk media error"},
      {DosError::kOutOfPaper, 27, "Out of paper"},
      {DosError::kDeviceFault, 25, "Device fault"},
      {DosError::kDeviceIoError, 57, "Device I/O error"},
      {DosError::kSharingConflict, 86, "Sharing conflict"},
      {DosError::kLockingConflict, 85, "Locking conflict"},
      {DosError::kInvalidDrive, 77, "Invalid drive spec"},
      {DosError::kUndefinedError, 127, "Undefined error"},
      {DosError::kFileNotFound, 53, "File not found"},
      {DosError::kNoDriveSpecified, 82, "No drive specified"},
      {DosError::kStringTooShort, 83, "String too short"},
      {DosError::kPathNotFound, 76, "Path not found"},
      {DosError::kBadFileName, 64, "Bad file name"},
      {DosError::kPathFileAccess, 75, "Path/File access error"},
  };
  for (const auto& c : cases) {
    // Both directions are checked: from the error to its number, and from the number to its text.
    EXPECT_EQ(ErrorNumber(c.error), c.number) << c.text;
    EXPECT_EQ(Disk::DiskErrorText(c.number), c.text) << c.number;
  }
  // A number with no text of its own falls back to the text of error 127.
  EXPECT_EQ(Disk::DiskErrorText(9999), "Undefined error");
}

}  // namespace
}  // namespace tova
