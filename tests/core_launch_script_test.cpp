/*
 * Checks the launcher's batch scripts, from the command line up to the bytes on disk. The command
 * line suites start from a record with everything off, let a case change some fields and compare
 * the whole QB or QBX line. LaunchScriptText is then checked for the lines put around that
 * command. The file tests run in a temporary current directory, because the writers take no path,
 * and look at which entry the script replaces, what a failed write leaves behind and which values
 * are refused.
 */
#include "core/launch_script.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_check.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, and the stream closes on return, so the caller can link to
// the file or replace it at once.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The names in `dir`, sorted.
std::vector<std::string> EntriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, and the callers compare whole vectors.
  std::sort(names.begin(), names.end());
  return names;
}

// Every switch off, both buffer sizes "00000", every text blank.
LaunchSettings AllOff() {
  LaunchSettings s;
  // Blanks are the padding of the fixed-width fields, so a field filled with them reads as empty.
  // Filling the whole struct this way relies on its being plain character data.
  std::memset(&s, ' ', sizeof s);
  // The names decay to pointers to their first character, so one loop sets switches of both modes.
  // A switch left out of the list would stay blank, which also counts as off.
  for (char* f : {s.QbSwitchRun, s.QbSwitchB, s.QbSwitchG, s.QbSwitchH, s.QbSwitchNoHi, s.QbSwitchL,
                  s.QbSwitchMbf, s.QbSwitchAh, s.QbxSwitchAh, s.QbxSwitchB, s.QbxSwitchEa,
                  s.QbxSwitchEs, s.QbxSwitchG, s.QbxSwitchH, s.QbxSwitchL, s.QbxSwitchMbf,
                  s.QbxSwitchNoF, s.QbxSwitchNoHi, s.QbxSwitchRun}) {
    *f = '0';
  }
  // Five zeros mean "not set" for a buffer size, so no /C: appears. The /E: value stays blank
  // instead, because zeros there would be passed on.
  StoreField(s.QbBufferSize, "00000");
  StoreField(s.QbxBufferSize, "00000");
  StoreField(s.ModeFlag, "Q");
  return s;
}

// Pads a three-character command text to the full field width: 3 + 29 = 32.
const std::string k29Blanks(29, ' ');

struct CommandLineCase {
  const char* name;
  // Changes a record that comes from AllOff, so a case names just the fields it is about.
  std::function<void(LaunchSettings&)> set;
  // The complete line, compared exactly; a doubled or missing blank between items fails the case.
  std::string want;
};

// A failure names the case it was.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

// Supplies the last part of the test's name, which GoogleTest requires to be unique in the suite
// and made of letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<CommandLineCase>& case_info) {
  return case_info.param.name;
}

class QbCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(QbCommandLineTest, AssemblesItemsInOrder) {
  // A fresh record for each case keeps one case's fields from leaking into the next.
  LaunchSettings s = AllOff();
  GetParam().set(s);
  EXPECT_EQ(QbCommandLine(s), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Records,
    QbCommandLineTest,
    testing::Values(
        CommandLineCase{"AllOff", [](LaunchSettings&) {}, "QB"},
        CommandLineCase{"EveryItemOn",
                        [](LaunchSettings& s) {
                          // With everything on, the expected text fixes the order of the items:
                          // the program follows /RUN, /C: comes before /AH, and /CMD is last
                          // because its text runs to the end of the line.
                          for (char* f :
                               {s.QbSwitchRun, s.QbSwitchB, s.QbSwitchG, s.QbSwitchH,
                                s.QbSwitchNoHi, s.QbSwitchL, s.QbSwitchMbf, s.QbSwitchAh}) {
                            *f = '1';
                          }
                          StoreField(s.QbProgramDir, "C:\\PROGS");
                          StoreField(s.QbProgramName, "GAME.BAS");
                          StoreField(s.QbBufferSize, "512");
                          StoreField(s.QbQlbDir, "C:\\QB");
                          StoreField(s.QbLibraryName, "QB.QLB");
                          // "hello world" has 11 characters, so the 32-character field adds the 21
                          // blanks expected at the end of the line.
                          StoreField(s.QbCmdText, "hello world");
                        },
                        "QB /RUN C:\\PROGS\\GAME.BAS /B /G /H /NOHI /C:512 /AH /L C:\\QB\\QB.QLB "
                        "/MBF /CMD hello world" +
                            std::string(21, ' ')},
        // Only "1" is ON.
        CommandLineCase{"SwitchOtherThanOneIsOff",
                        [](LaunchSettings& s) {
                          // Neither "Y" nor a blank turns a switch on, so a damaged switch drops
                          // its item instead of adding it.
                          StoreField(s.QbSwitchB, "Y");
                          StoreField(s.QbSwitchRun, " ");
                        },
                        "QB"},
        CommandLineCase{"CmdKeepsAllThirtyTwoCharacters",
                        [](LaunchSettings& s) { StoreField(s.QbCmdText, "abc"); },
                        "QB /CMD abc" + k29Blanks},
        CommandLineCase{"ProgramWithEmptyDirectory",
                        [](LaunchSettings& s) { StoreField(s.QbProgramName, "GAME.BAS"); },
                        "QB \\GAME.BAS"},
        CommandLineCase{"DirectoryKeepsLeadingBlanks",
                        [](LaunchSettings& s) {
                          // Trimming is done at the right end only: the separating blank and the
                          // two leading ones give the three blanks after QB.
                          StoreField(s.QbProgramDir, "  C:\\X");
                          StoreField(s.QbProgramName, "GAME.BAS");
                        },
                        "QB   C:\\X\\GAME.BAS"},
        CommandLineCase{"ProgramDirectoryWithoutName",
                        [](LaunchSettings& s) { StoreField(s.QbProgramDir, "C:\\PROGS"); }, "QB"},
        CommandLineCase{"DriveRootsGetOneBackslash",
                        [](LaunchSettings& s) {
                          // A root already ends in the backslash the join would add, so "C:\" and
                          // "GAME.BAS" give "C:\GAME.BAS". The library directory below follows the
                          // same rule with a bare "\".
                          StoreField(s.QbProgramDir, "C:\\");
                          StoreField(s.QbProgramName, "GAME.BAS");
                          StoreField(s.QbSwitchL, "1");
                          StoreField(s.QbQlbDir, "\\");
                          StoreField(s.QbLibraryName, "QB.QLB");
                        },
                        "QB C:\\GAME.BAS /L \\QB.QLB"},
        CommandLineCase{"LibraryWithEmptyFields",
                        [](LaunchSettings& s) { StoreField(s.QbSwitchL, "1"); }, "QB /L \\"},
        CommandLineCase{"BufferSizeOtherThanZeros",
                        [](LaunchSettings& s) { StoreField(s.QbBufferSize, "00512"); },
                        "QB /C:00512"},
        // The other mode's fields stay out of it.
        CommandLineCase{"QbxFieldsIgnored",
                        [](LaunchSettings& s) {
                          // These three fields would each add an item to a QBX line, /E:00000
                          // included, so a mix-up of the modes shows up here.
                          StoreField(s.QbxSwitchB, "1");
                          StoreField(s.QbxCmdText, "x");
                          StoreField(s.QbxEValue, "00000");
                        },
                        "QB"}),
    CaseName);

class QbxCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(QbxCommandLineTest, AssemblesItemsInOrder) {
  LaunchSettings s = AllOff();
  // AllOff sets the mode to "Q"; "B" is the value that goes with QBX.
  StoreField(s.ModeFlag, "B");
  GetParam().set(s);
  EXPECT_EQ(QbxCommandLine(s), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Records,
    QbxCommandLineTest,
    testing::Values(
        CommandLineCase{"AllOff", [](LaunchSettings&) {}, "QBX"},
        CommandLineCase{"EveryItemOn",
                        [](LaunchSettings& s) {
                          // The QBX line has its own order: /K: comes right after the program, and
                          // /E: stands between /EA and /ES.
                          for (char* f :
                               {s.QbxSwitchRun, s.QbxSwitchB, s.QbxSwitchEa, s.QbxSwitchEs,
                                s.QbxSwitchG, s.QbxSwitchH, s.QbxSwitchNoHi, s.QbxSwitchAh,
                                s.QbxSwitchL, s.QbxSwitchMbf, s.QbxSwitchNoF}) {
                            *f = '1';
                          }
                          StoreField(s.QbxProgramDir, "D:\\SRC");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                          // Set although /K: carries the file name alone, so the expected line
                          // also shows that the directory stays out.
                          StoreField(s.QbxKeyDir, "D:\\KEYS");
                          StoreField(s.QbxKeyFile, "KEYS.KEY");
                          // Stored without leading zeros and passed as "4096"; the buffer size
                          // below keeps its zero as "01024". Neither value is turned into a number
                          // and back.
                          StoreField(s.QbxEValue, "4096");
                          StoreField(s.QbxBufferSize, "01024");
                          StoreField(s.QbxQlbDir, "D:\\QBX");
                          StoreField(s.QbxLibraryName, "QBX.QLB");
                          StoreField(s.QbxCmdText, "x y");
                        },
                        "QBX /RUN D:\\SRC\\MAIN.BAS /K:KEYS.KEY /B /EA /E:4096 /ES /G /H /NOHI "
                        "/C:01024 /AH /L D:\\QBX\\QBX.QLB /MBF /NOF /CMD x y" +
                            k29Blanks},
        CommandLineCase{"CmdKeepsAllThirtyTwoCharacters",
                        [](LaunchSettings& s) { StoreField(s.QbxCmdText, "abc"); },
                        "QBX /CMD abc" + k29Blanks},
        CommandLineCase{"KeyFileWithoutItsDirectory",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxKeyDir, "C:\\KEYS");
                          StoreField(s.QbxKeyFile, "MY.KEY");
                        },
                        "QBX /K:MY.KEY"},
        CommandLineCase{"KeyDirectoryAloneAddsNothing",
                        [](LaunchSettings& s) { StoreField(s.QbxKeyDir, "C:\\KEYS"); }, "QBX"},
        // "00000" is a real /E: value; for the buffer size it means "not set".
        CommandLineCase{"EValueOfZerosPassedBufferNot",
                        [](LaunchSettings& s) {
                          // The same five zeros in two fields: the first is passed on as /E:00000,
                          // the second adds no /C:.
                          StoreField(s.QbxEValue, "00000");
                          StoreField(s.QbxBufferSize, "00000");
                        },
                        "QBX /E:00000"},
        CommandLineCase{"EValueTrimmed", [](LaunchSettings& s) { StoreField(s.QbxEValue, "12"); },
                        "QBX /E:12"},
        CommandLineCase{"ProgramWithEmptyDirectory",
                        [](LaunchSettings& s) { StoreField(s.QbxProgramName, "MAIN.BAS"); },
                        "QBX \\MAIN.BAS"},
        // As shipped, the directories hold 60 blanks and "1234".
        CommandLineCase{"DirectoryKeepsLeadingBlanks",
                        [](LaunchSettings& s) {
                          // The 60 leading blanks survive in front of "1234" and follow the blank
                          // that separates the directory from QBX, so 61 blanks stand there in a
                          // row.
                          StoreField(s.QbxProgramDir, std::string(60, ' ') + "1234");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                        },
                        "QBX " + std::string(60, ' ') + "1234\\MAIN.BAS"},
        CommandLineCase{"DriveRootsGetOneBackslash",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxProgramDir, "d:\\");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                          StoreField(s.QbxSwitchL, "1");
                          StoreField(s.QbxQlbDir, "C:\\");
                          StoreField(s.QbxLibraryName, "QBX.QLB");
                        },
                        "QBX d:\\MAIN.BAS /L C:\\QBX.QLB"},
        // Only a root is spared the join's backslash.
        CommandLineCase{"OtherDirectoryEndingInBackslashKept",
                        [](LaunchSettings& s) {
                          // The trailing backslash stays and the join adds its own, giving
                          // "C:\SRC\\MAIN.BAS" with two in a row.
                          StoreField(s.QbxProgramDir, "C:\\SRC\\");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                        },
                        "QBX C:\\SRC\\\\MAIN.BAS"},
        CommandLineCase{"QbFieldsIgnored",
                        [](LaunchSettings& s) {
                          StoreField(s.QbSwitchB, "1");
                          StoreField(s.QbCmdText, "x");
                        },
                        "QBX"}),
    CaseName);

TEST(LaunchScriptText, SixLinesWithoutLineEndAfterTheLast) {
  // The drive comes in as a bare letter and gets its colon here, while the directory brings its
  // own leading backslash and is put straight after CD. A root therefore gives "CD\" in the second
  // check.
  EXPECT_EQ(LaunchScriptText("QB /RUN", "C", "\\TOOLS"),
            "echo off\r\ncls\r\nQB /RUN\r\nC:\r\nCD\\TOOLS\r\nTOVA");
  EXPECT_EQ(LaunchScriptText("QBX", "D", "\\"), "echo off\r\ncls\r\nQBX\r\nD:\r\nCD\\\r\nTOVA");
}

// Runs each test in a fresh temporary directory, the scripts' current directory.
class ScriptFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the change, so that TearDown can take the process out of the temporary
    // directory again.
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(old_dir_); }
  std::string Contents(const std::string& name) { return testing_support::ReadText(dir_ / name); }

  // Must stay declared before dir_, whose initializer asks it for the path; members are
  // initialized in the order of their declaration.
  testing_support::TempTree tree_{"tova_script"};
  std::filesystem::path dir_ = tree_.Root();
  std::filesystem::path old_dir_;
};

TEST_F(ScriptFileTest, QbScriptBytes) {
  LaunchSettings s = AllOff();
  StoreField(s.QbSwitchRun, "1");
  StoreField(s.QbProgramDir, "C:\\");
  StoreField(s.QbProgramName, "GAME.BAS");
  StoreField(s.QbCmdText, "abc");
  std::string error;
  ASSERT_TRUE(WriteQbScript(s, "C", "\\TOOLS\\TOVA", error)) << error;
  // The command text keeps its blanks up to the line end, so the 29 blanks stand before the CR LF
  // on disk too.
  EXPECT_EQ(Contents("QBBAT.BAT"), "echo off\r\ncls\r\nQB /RUN C:\\GAME.BAS /CMD abc" + k29Blanks +
                                       "\r\nC:\r\nCD\\TOOLS\\TOVA\r\nTOVA");
  // Writing one mode's script must not create the other's.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "QBXBAT.BAT"));
}

TEST_F(ScriptFileTest, QbxScriptBytesReplaceALongerFileOfAnyCase) {
  // DOS names ignore case: the old file is the one to replace, not one to leave beside it.
  {
    std::ofstream old(dir_ / "qbxbat.Bat", std::ios::binary);
    // Far longer than the new script, so a write over it without truncation would leave a tail of
    // x's. The inner block closes the stream before the script is written.
    old << std::string(1000, 'x');
  }
  LaunchSettings s = AllOff();
  StoreField(s.ModeFlag, "B");
  StoreField(s.QbxKeyFile, "MY.KEY");
  StoreField(s.QbxEValue, "00000");
  std::string error;
  ASSERT_TRUE(WriteQbxScript(s, "D", "\\", error)) << error;
  // The script is read under the old spelling: the replaced file's name is kept, and the shipped
  // spelling must not appear beside it.
  EXPECT_EQ(Contents("qbxbat.Bat"),
            "echo off\r\ncls\r\nQBX /K:MY.KEY /E:00000\r\nD:\r\nCD\\\r\nTOVA");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "QBXBAT.BAT"));
}

TEST_F(ScriptFileTest, FailureNamesTheFileAndTheReason) {
  // A directory in the script's place cannot be opened for writing, whoever runs the test.
  std::filesystem::create_directory(dir_ / "QBBAT.BAT");
  std::string error;
  // A directory is not a script to replace, so the write fails and the message has to hold both
  // the file name and the system's reason.
  EXPECT_FALSE(WriteQbScript(AllOff(), "C", "\\", error));
  EXPECT_NE(error.find("QBBAT.BAT"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
}

// The copy cannot be written in full (a file size limit stands in for a full disk): the failure
// is reported and no half-written script is left in the script's place.
TEST_F(ScriptFileTest, WriteFailureIsReported) {
  testing_support::ChildReport child;
  ASSERT_NO_FATAL_FAILURE(testing_support::RunInChild(
      [](std::string& report) {
        // Ten bytes hold no more than "echo off" and its line end, so the write breaks off inside
        // the script. The limit is set in the child and leaves the test process as it was.
        const rlimit file_size{10, 10};
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with EFBIG, and the writer can report it.
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &file_size);
        std::string error;
        const bool written = WriteQbxScript(AllOff(), "C", "\\", error);
        // The first character carries the result and the rest the message, because the child's
        // text is what the parent gets to examine.
        report = (written ? "1" : "0") + error;
      },
      child));
  const std::string& report = child.text;
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], '0');
  EXPECT_NE(report.find("QBXBAT.BAT"), std::string::npos) << report;
  EXPECT_NE(report.find(std::strerror(EFBIG)), std::string::npos) << report;
  // Checks the whole directory rather than the script's name, so a partial copy left under a
  // temporary name fails as well.
  EXPECT_TRUE(EntriesOf(dir_).empty());
}

// Whatever entry holds the script's name, the script replaces the entry itself: nothing the
// entry points at or shares its data with is written, and F7 does not wait on a FIFO.
struct EntryCase {
  const char* name;
  // Makes the entry `entry` in the script's directory; `outside` is a directory beside it.
  std::function<void(const fs::path& entry, const fs::path& outside)> make;
  // The name the script ends up under.
  const char* script_name;
};

void PrintTo(const EntryCase& entry_case, std::ostream* out) {
  *out << entry_case.name;
}

class ScriptEntryTest : public ScriptFileTest, public testing::WithParamInterface<EntryCase> {};

// Plants the entry, writes the QB script over it and then checks three things: the entry is now a
// plain file with the script in it, the neighbouring directory is unchanged, and no extra file was
// left behind.
TEST_P(ScriptEntryTest, ReplacesTheEntryAndTouchesNothingElse) {
  const EntryCase& c = GetParam();
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  WriteText(outside / "precious.txt", "precious");
  // Runs before the listing of `outside` is taken, so whatever the setup itself does there is not
  // counted as a change.
  c.make(dir_ / c.script_name, outside);
  // A reader on the FIFO, so that a write through it would not block but be seen.
  const int fifo_reader = fs::is_fifo(fs::symlink_status(dir_ / c.script_name))
                              ? open(c.script_name, O_RDONLY | O_NONBLOCK)
                              : -1;
  // For the dangling link the listing lacks created.txt; a write through the link would create
  // that file and show up in the comparison below.
  const std::vector<std::string> outside_before = EntriesOf(outside);

  LaunchSettings s = AllOff();
  StoreField(s.QbSwitchB, "1");
  std::string error;
  ASSERT_TRUE(WriteQbScript(s, "C", "\\TOVA", error)) << error;
  if (fifo_reader >= 0) {
    char byte;
    // The open descriptor still refers to the old FIFO after its name is replaced. With no writer,
    // read returns 0 at once; a positive count would mean script bytes went through it.
    EXPECT_LE(read(fifo_reader, &byte, 1), 0) << "the script went into the FIFO";
    close(fifo_reader);
  }

  // symlink_status looks at the entry without following it, so a link still in place fails here
  // even if it leads to a regular file.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / c.script_name)));
  EXPECT_EQ(Contents(c.script_name), "echo off\r\ncls\r\nQB /B\r\nC:\r\nCD\\TOVA\r\nTOVA");
  std::vector<std::string> expected{c.script_name, "outside"};
  // Capitals sort before small letters: "QBBAT.BAT" comes before "outside", but "qbbat.bat" comes
  // after it.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(EntriesOf(dir_), expected);
  EXPECT_EQ(EntriesOf(outside), outside_before);
  // Catches a write through the symbolic or hard link, which would leave the listing as it was but
  // change the contents.
  EXPECT_EQ(Contents("outside/precious.txt"), "precious");
  struct stat script {};
  ASSERT_EQ(stat(c.script_name, &script), 0);
  // A script written into the hard-linked file would still count two links; one link means a new
  // file has taken over the name.
  EXPECT_EQ(script.st_nlink, 1u);
  // umask can be read just by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // A temporary file made with private rights would show here. With a umask of 022 the script must
  // have 0644, with 077 it must have 0600.
  EXPECT_EQ(script.st_mode & 07777, 0644u & ~mask) << "as a file created anew";
}

INSTANTIATE_TEST_SUITE_P(
    Entries,
    ScriptEntryTest,
    testing::Values(EntryCase{"SymbolicLinkToAFile",
                              [](const fs::path& entry, const fs::path& outside) {
                                fs::create_symlink(outside / "precious.txt", entry);
                              },
                              "QBBAT.BAT"},
                    EntryCase{"DanglingSymbolicLink",
                              [](const fs::path& entry, const fs::path& outside) {
                                fs::create_symlink(outside / "created.txt", entry);
                              },
                              "QBBAT.BAT"},
                    EntryCase{"HardLink",
                              [](const fs::path& entry, const fs::path& outside) {
                                fs::create_hard_link(outside / "precious.txt", entry);
                              },
                              "QBBAT.BAT"},
                    EntryCase{"Fifo",
                              [](const fs::path& entry, const fs::path&) {
                                ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
                              },
                              "QBBAT.BAT"},
                    EntryCase{"LowerCaseName",
                              [](const fs::path& entry, const fs::path&) {
                                // Longer than the script, so leftovers of the old contents would
                                // show in the exact comparison.
                                WriteText(entry, std::string(1000, 'x'));
                              },
                              "qbbat.bat"},
                    EntryCase{"LowerCaseSymbolicLink",
                              [](const fs::path& entry, const fs::path& outside) {
                                fs::create_symlink(outside / "precious.txt", entry);
                              },
                              "qbbat.bat"}),
    [](const testing::TestParamInfo<EntryCase>& case_info) { return case_info.param.name; });

// A value the script would carry that holds a control character: the field and what must be on
// for the field to reach the command line.
struct ControlCase {
  const char* name;
  // 'Q' or 'B', stored in the mode flag; it also picks the writer and the script name expected in
  // the message.
  char mode;
  // Gets the record and the control character to plant, and also sets what the field needs to
  // reach the command line.
  std::function<void(LaunchSettings&, char)> set;
};

void PrintTo(const ControlCase& control_case, std::ostream* out) {
  *out << control_case.name;
}

// The control characters: line feed, carriage return and Ctrl-Z, which a batch file acts on,
// and the rest of them, NUL and DEL included.
const std::string kControlCharacters = std::string("\n\r\x1a\0\x01\x1b\x1f\x7f", 8);

// Places `c` inside a field, among ordinary characters, as a damaged record would hold it.
template <std::size_t N>
void Damage(char (&field)[N], std::string_view value, char c) {
  std::string text(value);
  // The middle is used so that trimming at an end cannot drop the character: "GAME.BAS" with a
  // line feed becomes "GAME", the line feed, ".BAS". The count and character form of insert also
  // takes NUL.
  text.insert(text.size() / 2, 1, c);
  StoreField(field, text);
}

class ControlCharacterTest : public ScriptFileTest,
                             public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCharacterTest, NoScriptIsWritten) {
  const ControlCase& c = GetParam();
  for (const char control : kControlCharacters) {
    // Traced as a number, since most of these characters would not be visible in a failure
    // message: 10 is the line feed, 127 is DEL.
    SCOPED_TRACE(static_cast<int>(control));
    LaunchSettings s = AllOff();
    StoreField(s.ModeFlag, std::string(1, c.mode));
    c.set(s, control);
    // The check and the writer are asked separately, so they must agree that the value is refused.
    EXPECT_FALSE(ScriptValuesArePrintable(s, "C", "\\TOVA"));
    std::string error;
    const bool written = c.mode == 'Q' ? WriteQbScript(s, "C", "\\TOVA", error)
                                       : WriteQbxScript(s, "C", "\\TOVA", error);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(c.mode == 'Q' ? "QBBAT.BAT" : "QBXBAT.BAT"), std::string::npos) << error;
    EXPECT_NE(error.find("control character"), std::string::npos) << error;
    // Looked at after each character, so neither a script nor a temporary file may be left by a
    // refusal.
    EXPECT_TRUE(EntriesOf(dir_).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryValueWritten,
    ControlCharacterTest,
    testing::Values(
        ControlCase{"QbProgramName", 'Q',
                    [](LaunchSettings& s, char c) { Damage(s.QbProgramName, "GAME.BAS", c); }},
        ControlCase{
            "QbProgramNameAlone", 'Q',
            [](LaunchSettings& s, char c) { StoreField(s.QbProgramName, std::string(1, c)); }},
        ControlCase{"QbProgramDir", 'Q',
                    [](LaunchSettings& s, char c) {
                      // A directory without a program adds nothing to the line, so the damaged
                      // directory would go unnoticed without this name.
                      StoreField(s.QbProgramName, "GAME.BAS");
                      Damage(s.QbProgramDir, "C:\\PROGS", c);
                    }},
        ControlCase{"QbBufferSize", 'Q',
                    [](LaunchSettings& s, char c) { Damage(s.QbBufferSize, "0512", c); }},
        ControlCase{"QbQlbDir", 'Q',
                    [](LaunchSettings& s, char c) {
                      // Without /L the library fields are not written, and their damage would
                      // rightly be accepted.
                      StoreField(s.QbSwitchL, "1");
                      StoreField(s.QbLibraryName, "QB.QLB");
                      Damage(s.QbQlbDir, "C:\\QB", c);
                    }},
        ControlCase{"QbLibraryName", 'Q',
                    [](LaunchSettings& s, char c) {
                      StoreField(s.QbSwitchL, "1");
                      Damage(s.QbLibraryName, "QB.QLB", c);
                    }},
        ControlCase{"QbCmdText", 'Q',
                    [](LaunchSettings& s, char c) { Damage(s.QbCmdText, "a b c", c); }},
        // Trailing blanks of the command text are written too.
        ControlCase{"QbCmdTextAtItsEnd", 'Q',
                    [](LaunchSettings& s, char c) { s.QbCmdText[31] = c; }},
        ControlCase{"QbxProgramName", 'B',
                    [](LaunchSettings& s, char c) { Damage(s.QbxProgramName, "MAIN.BAS", c); }},
        ControlCase{"QbxProgramDir", 'B',
                    [](LaunchSettings& s, char c) {
                      // As for QB, the directory reaches the line just when there is a program
                      // name to join it to.
                      StoreField(s.QbxProgramName, "MAIN.BAS");
                      Damage(s.QbxProgramDir, "D:\\SRC", c);
                    }},
        ControlCase{"QbxKeyFile", 'B',
                    [](LaunchSettings& s, char c) { Damage(s.QbxKeyFile, "MY.KEY", c); }},
        ControlCase{"QbxEValue", 'B',
                    [](LaunchSettings& s, char c) { Damage(s.QbxEValue, "4096", c); }},
        ControlCase{"QbxBufferSize", 'B',
                    [](LaunchSettings& s, char c) { Damage(s.QbxBufferSize, "1024", c); }},
        ControlCase{"QbxQlbDir", 'B',
                    [](LaunchSettings& s, char c) {
                      // /L alone is enough to bring in the directory; the library name may stay
                      // empty.
                      StoreField(s.QbxSwitchL, "1");
                      Damage(s.QbxQlbDir, "D:\\QBX", c);
                    }},
        ControlCase{"QbxLibraryName", 'B',
                    [](LaunchSettings& s, char c) {
                      StoreField(s.QbxSwitchL, "1");
                      Damage(s.QbxLibraryName, "QBX.QLB", c);
                    }},
        ControlCase{"QbxCmdText", 'B',
                    [](LaunchSettings& s, char c) { Damage(s.QbxCmdText, "x y", c); }}),
    [](const testing::TestParamInfo<ControlCase>& case_info) { return case_info.param.name; });

TEST_F(ScriptFileTest, ControlCharacterInTheStartDriveOrDirectoryWritesNoScript) {
  for (const char control : kControlCharacters) {
    SCOPED_TRACE(static_cast<int>(control));
    // The start values do not come from the record, so they need a test of their own. One of the
    // two is damaged at a time, and the other stays valid.
    const std::string dir = std::string("\\TO") + control + "VA";
    const std::string drive(1, control);
    std::string error;
    EXPECT_FALSE(ScriptValuesArePrintable(AllOff(), "C", dir));
    EXPECT_FALSE(WriteQbScript(AllOff(), "C", dir, error));
    EXPECT_FALSE(ScriptValuesArePrintable(AllOff(), drive, "\\"));
    EXPECT_FALSE(WriteQbScript(AllOff(), drive, "\\", error));
    EXPECT_TRUE(EntriesOf(dir_).empty());
  }
}

// What the script does not carry cannot harm it: the key directory, switches (only "1" is ON),
// a program directory without a program, the other mode's fields. Characters of code page 437
// above 127 are ordinary characters.
TEST_F(ScriptFileTest, ValuesTheScriptDoesNotCarryAndHighCharactersAreAccepted) {
  // The mode flag tells ScriptValuesArePrintable which fields count: under "B" the line break in
  // QbCmdText further down must not matter.
  LaunchSettings s = AllOff();
  StoreField(s.ModeFlag, "B");
  StoreField(s.QbxKeyDir, "C:\\KEYS\n");
  // A line feed is not "1", so the switch is off and its character is not written.
  StoreField(s.QbxSwitchB, "\n");
  // Accepted because no program name is set, which keeps the directory out of the line.
  StoreField(s.QbxProgramDir, "C:\\\r");
  StoreField(s.QbxProgramMask, "*.BAS\x1a");
  StoreField(s.QbCmdText, "echo\r\nDEL");
  // Where char is signed these bytes are negative, so a plain comparison with the blank would take
  // them for control characters. Three of them leave 29 blanks of padding in the script.
  StoreField(s.QbxCmdText, "\x80\xfe\xff");
  EXPECT_TRUE(ScriptValuesArePrintable(s, "C", "\\\x8e"));
  std::string error;
  ASSERT_TRUE(WriteQbxScript(s, "C", "\\\x8e", error)) << error;
  EXPECT_EQ(Contents("QBXBAT.BAT"), "echo off\r\ncls\r\nQBX /CMD \x80\xfe\xff" +
                                        std::string(29, ' ') + "\r\nC:\r\nCD\\\x8e\r\nTOVA");
}

// A damaged record can hold any byte. A line break inside the command line would run the rest
// of the line as a command of its own, and Ctrl-Z would end the script before "TOVA".
TEST_F(ScriptFileTest, LineBreaksAndEndOfFileMarksAreRefused) {
  struct Case {
    const char* name;
    bool qbx;
    std::function<void(LaunchSettings&)> set;
    std::string start_dir;
  };
  const Case cases[] = {
      {"LF in the command text", false,
       [](LaunchSettings& s) { StoreField(s.QbCmdText, "x\nDEL *.*"); }, "\\"},
      {"CR in the program name", true,
       [](LaunchSettings& s) { StoreField(s.QbxProgramName, "A\rB.BAS"); }, "\\"},
      {"Ctrl-Z in the QLB directory", false,
       [](LaunchSettings& s) {
         StoreField(s.QbSwitchL, "1");
         // Directory and library name are joined after /L, so the mark would land in the middle of
         // the command line.
         StoreField(s.QbQlbDir, "C:\\\x1a");
       },
       "\\"},
      {"LF in the start directory", true, [](LaunchSettings&) {}, "\\A\nB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode flag stays "Q" even for the QBX cases, so WriteQbxScript has to refuse by the
    // fields it writes and not by the flag.
    LaunchSettings s = AllOff();
    c.set(s);
    // The name comes from the constants of the code under test, so the message and the file check
    // use the same spelling.
    const std::string name(c.qbx ? kQbxScriptName : kQbScriptName);
    std::string error;
    EXPECT_FALSE(c.qbx ? WriteQbxScript(s, "C", c.start_dir, error)
                       : WriteQbScript(s, "C", c.start_dir, error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_NE(error.find("control character"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_ / name));
  }
}

}  // namespace
}  // namespace tova
