#include "shell/command_interpreter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/posix_interpreter_host.h"
#include "tests/support/child_check.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// Records what the interpreter asks of the outside world instead of doing it.
class FakeHost final : public InterpreterHost {
 public:
  struct Run {
    std::string path;
    std::vector<std::string> argv;
    std::string directory;  // the process's current directory when it ran
    bool echo_on = false;   // a DOS batch file's echo state
  };

  void Print(std::string_view text) override { output += text; }
  void EndLine() override { output += "\n"; }
  void ClearScreen() override {
    ++clears;
    output += "<CLS>";
  }
  void WaitForKey() override {
    ++key_waits;
    output += "<KEY>";
  }
  std::string EnvironmentValue(std::string_view name) override {
    return name == "PATH" ? path : std::string();
  }
  std::string DosSearchPath() override { return dos_path; }
  bool IsLauncher(const std::string& host_path) override {
    struct stat found {};
    return host_path == launcher || (launcher_inode != 0 && stat(host_path.c_str(), &found) == 0 &&
                                     found.st_ino == launcher_inode);
  }
  int RunHostProgram(const std::string& host_path,
                     const std::vector<std::string>& argv,
                     std::string&) override {
    runs.push_back({host_path, argv, fs::current_path().string()});
    return host_status;
  }
  int RunDosProgram(const DosCommand& command, std::string& error) override {
    dos_runs.push_back({command.host_path.empty() ? command.dos_path : command.host_path,
                        {command.tail},
                        fs::current_path().string(),
                        command.echo_on});
    if (dos_status < 0) {
      error = "Cannot run QB.EXE: needs a DOS emulator";
    }
    return dos_status;
  }
  void ReplaceProcess(const std::string& host_path,
                      const std::vector<std::string>& argv,
                      std::string& error) override {
    replaced.push_back({host_path, argv, fs::current_path().string()});
    error = replace_error;
  }
  bool ContinueBatch() override { return batch_lines_left < 0 || batch_lines_left-- > 0; }

  std::string output;
  int clears = 0;
  int key_waits = 0;
  std::string path;
  std::string dos_path;
  std::string launcher;
  // The launcher by its file, where its path is not known as a text.
  ino_t launcher_inode = 0;
  int host_status = 0;
  int dos_status = -1;
  std::string replace_error = "exec refused";
  // Batch lines allowed before a break; -1: no break.
  int batch_lines_left = -1;
  std::vector<Run> runs;
  std::vector<Run> dos_runs;
  std::vector<Run> replaced;
};

// Drive C: is a temporary root holding \TOOLS and the launcher's directory \TOVA, where the
// interpreter starts; D: is another; PATH directories live outside both drives.
class InterpreterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Must be read before the disk is configured and commands run, since those may move the
    // process.
    old_dir_ = fs::current_path();
    for (const char* dir : {"c/tools", "c/tova", "d/work", "bin1", "bin2"}) {
      fs::create_directories(base_ / dir);
    }
    // Gives "C=<base>/c;D=<base>/d". The start directory goes to Configure separately, as c/tova,
    // so each test begins in C:\TOVA.
    const std::string drives = "C=" + (base_ / "c").string() + ";D=" + (base_ / "d").string();
    std::string error;
    ASSERT_TRUE(disk_.Configure(drives.c_str(), base_.string(), (base_ / "c/tova").string(), error))
        << error;
    // bin1 stands before bin2; the search cases rely on this order.
    host_.path = (base_ / "bin1").string() + ":" + (base_ / "bin2").string();
  }
  // Runs before the members are destroyed, so the process no longer stands inside the tree when
  // tree_ goes away.
  void TearDown() override { fs::current_path(old_dir_); }

  // Creates a file below the base and returns its host path as text, ready to compare with
  // recorded paths. Missing parent directories are made too, so writing "c/tova/QB.BAT/x" yields a
  // directory named QB.BAT.
  std::string Write(const std::string& relative, std::string_view content, bool executable) {
    const fs::path file = base_ / relative;
    fs::create_directories(file.parent_path());
    {
      // Binary mode keeps CR, NUL and 0x1A bytes as given. The inner block closes the stream, so
      // the content is written out before the file is read or run.
      std::ofstream out(file, std::ios::binary);
      out << content;
    }
    fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
    return file.string();
  }
  // Runs `line` with echo already off, so that only the command's own output is recorded.
  int RunQuietly(std::string_view line) {
    (void)interpreter_.RunCommandLine("ECHO OFF");
    // Drops the prompt and the echoed "ECHO OFF" line. Only the text is cleared; key_waits, runs
    // and the other records go on counting.
    host_.output.clear();
    return interpreter_.RunCommandLine(line);
  }
  // CurrentDirectoryOf supplies the leading backslash, so "C" + ":" + "\TOVA" gives "C:\TOVA", and
  // the root gives "C:\".
  std::string CurrentDos() {
    const std::string drive(1, static_cast<char>(disk_.CurrentDriveCode()));
    return drive + ":" + disk_.CurrentDirectoryOf(drive);
  }

  // The order of these members matters: base_ is initialized from tree_, and interpreter_ works on
  // disk_ and host_ themselves, so it has to be constructed after them and destroyed before them.
  testing_support::TempTree tree_{"tova_interp"};
  fs::path base_ = tree_.Root();
  fs::path old_dir_;
  Disk disk_;
  FakeHost host_;
  CommandInterpreter interpreter_{disk_, host_};
};

const std::string kScript = "#!/bin/sh\nexit 0\n";
// 64 bytes in all, so the four-byte field at 0x3C, where a PE file keeps the offset of its
// signature, lies inside the image and is zero.
const std::string kDosImage = std::string("MZ") + std::string(62, '\0');
// What the interpreter says of NAME (no extension, no directory) that it cannot find from C:\TOVA.
std::string BadCommand(const std::string& name, const std::string& lower) {
  // The DOS name and the host name are passed separately because the message shows them in
  // different case. The text fits only an empty dos_path, since a DOS search path adds a part of
  // its own, and "<KEY>" is FakeHost's mark for the wait.
  return "Bad command or file name\nLooked for " + name + " (.COM .EXE .BAT, host " + lower +
         ") in C:\\TOVA, host PATH\nPress any key to continue . . .<KEY>\n";
}

// One command line run from C:\TOVA with echo off, and the state expected after it.
struct BuiltinCase {
  const char* name;
  const char* line;
  std::string want_output;
  std::string want_directory;  // the current drive and directory afterwards
  int want_status;
};

// A failure names the case it was.
void PrintTo(const BuiltinCase& c, std::ostream* out) {
  *out << c.name;
}

// Joins the fixture with the case table, so each case gets a new tree, disk and interpreter and no
// directory change carries over to the next.
class BuiltinTest : public InterpreterTest, public testing::WithParamInterface<BuiltinCase> {};

TEST_P(BuiltinTest, RunsAsDosWould) {
  const BuiltinCase& c = GetParam();
  EXPECT_EQ(RunQuietly(c.line), c.want_status);
  EXPECT_EQ(host_.output, c.want_output);
  EXPECT_EQ(CurrentDos(), c.want_directory);
  // A failed command waits for a key exactly once and a successful one not at all, so the user can
  // read the message before the screen changes.
  EXPECT_EQ(host_.key_waits, c.want_status == 0 ? 0 : 1);
  // None of these lines may reach a host program, not even the unknown names, which have to fail
  // in the search.
  EXPECT_TRUE(host_.runs.empty());
}

// Becomes part of the test's name, for which GoogleTest takes only letters, digits and underscores
// and wants no duplicates. Case names must keep to that.
std::string CaseName(const testing::TestParamInfo<BuiltinCase>& case_info) {
  return case_info.param.name;
}

// A built-in's name may be followed directly by a backslash or a dot, as in "CD\TOOLS", "CD.." and
// "ECHO.", but not by another letter, as in "CDX". Each drive keeps a directory of its own, so "CD
// D:\WORK" succeeds while the current directory stays C:\TOVA. ECHO keeps the blanks inside its
// text, so "hello  World" comes out with both.
INSTANTIATE_TEST_SUITE_P(
    Lines,
    BuiltinTest,
    testing::Values(
        BuiltinCase{"DriveChange", "d:", "", "D:\\", 0},
        BuiltinCase{"DriveChangeToUnmappedDrive",
                    "Q:", "Invalid drive\nPress any key to continue . . .<KEY>\n", "C:\\TOVA", 1},
        BuiltinCase{"CdWithoutBlank", "CD\\TOOLS", "", "C:\\TOOLS", 0},
        BuiltinCase{"CdLowerCase", "cd \\tools", "", "C:\\TOOLS", 0},
        BuiltinCase{"CdDotDot", "CD ..", "", "C:\\", 0},
        BuiltinCase{"CdDotDotWithoutBlank", "CD..", "", "C:\\", 0},
        BuiltinCase{"ChdirRelative", "CHDIR ..\\TOOLS", "", "C:\\TOOLS", 0},
        BuiltinCase{"CdAloneShowsDirectory", "CD", "C:\\TOVA\n", "C:\\TOVA", 0},
        BuiltinCase{"CdOfOtherDrive", "CD D:", "D:\\\n", "C:\\TOVA", 0},
        // Another drive's directory changes; the current drive stays.
        BuiltinCase{"CdOnOtherDrive", "CD D:\\WORK", "", "C:\\TOVA", 0},
        BuiltinCase{"CdToMissingDirectory", "CD \\NOPE",
                    "Invalid directory\nPress any key to continue . . .<KEY>\n", "C:\\TOVA", 1},
        BuiltinCase{"EchoText", "ECHO hello  World", "hello  World\n", "C:\\TOVA", 0},
        BuiltinCase{"EchoDotIsEmptyLine", "ECHO.", "\n", "C:\\TOVA", 0},
        BuiltinCase{"EchoAloneShowsState", "echo", "ECHO is off\n", "C:\\TOVA", 0},
        BuiltinCase{"Cls", "CLS", "<CLS>", "C:\\TOVA", 0},
        BuiltinCase{"Rem", "REM QB /RUN", "", "C:\\TOVA", 0},
        BuiltinCase{"BlankLine", "   ", "", "C:\\TOVA", 0},
        // A built-in's name must end there: these are external and unknown.
        BuiltinCase{"NameLongerThanBuiltin", "CDX", BadCommand("CDX", "cdx"), "C:\\TOVA", 1},
        BuiltinCase{"UnknownCommand", "NOSUCH /X", BadCommand("NOSUCH", "nosuch"), "C:\\TOVA", 1}),
    CaseName);

TEST_F(InterpreterTest, EchoOnAndOffSwitchTheState) {
  // A new interpreter starts with echo on, which is why tests of plain output go through
  // RunQuietly.
  EXPECT_TRUE(interpreter_.EchoOn());
  (void)interpreter_.RunCommandLine("echo off");
  EXPECT_FALSE(interpreter_.EchoOn());
  (void)interpreter_.RunCommandLine("ECHO ON");
  EXPECT_TRUE(interpreter_.EchoOn());
}

// A set of files to create, a command name, and the one file the search has to pick from them.
struct SearchCase {
  const char* name;
  // Files to create: path below the base, content, executable.
  std::vector<std::tuple<std::string, std::string, bool>> files;
  const char* command;
  FoundCommand::Kind want_kind;
  std::string want_path;  // below the base; empty when nothing is found
};

// A failure names the case it was.
void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.name;
}

// Each case starts with empty directories, so the files it lists are the only candidates.
class SearchTest : public InterpreterTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FindsInOrder) {
  const SearchCase& c = GetParam();
  for (const auto& [path, content, executable] : c.files) {
    Write(path, content, executable);
  }
  const FoundCommand found = interpreter_.FindCommand(c.command);
  // On a mismatch the search's own reason is printed with the two kinds.
  EXPECT_EQ(found.kind, c.want_kind) << found.reason;
  // An empty want_path is compared as an empty string, because base_ / "" would give the base
  // directory with a slash at its end.
  EXPECT_EQ(found.host_path, c.want_path.empty() ? "" : (base_ / c.want_path).string());
}

std::string SearchName(const testing::TestParamInfo<SearchCase>& case_info) {
  return case_info.param.name;
}

// The directory decides first and the kind of file second: c/tova/qb wins over bin1/QB.EXE because
// the current directory is tried in full before PATH. Within one directory the order is .COM,
// .EXE, .BAT, then the bare host name, with case ignored. A name that carries a drive or path is
// looked for only there. "D:QB" means D:'s current directory, which is its root at the start, so
// d/work/QB.BAT is not found.
INSTANTIATE_TEST_SUITE_P(
    Order,
    SearchTest,
    testing::Values(SearchCase{"CurrentDirectoryBeforePath",
                               {{"bin1/QB.BAT", "", false}, {"c/tova/qb.bat", "", false}},
                               "QB",
                               FoundCommand::Kind::kBatchFile,
                               "c/tova/qb.bat"},
                    SearchCase{"HostExecutableInCurrentDirectoryBeforeDosProgramOnPath",
                               {{"bin1/QB.EXE", kDosImage, false}, {"c/tova/qb", kScript, true}},
                               "QB",
                               FoundCommand::Kind::kHostProgram,
                               "c/tova/qb"},
                    SearchCase{"ComBeforeExeBeforeBat",
                               {{"bin1/QB.BAT", "", false},
                                {"bin1/QB.EXE", kDosImage, false},
                                {"bin1/QB.COM", "", false}},
                               "QB",
                               FoundCommand::Kind::kDosProgram,
                               "bin1/QB.COM"},
                    SearchCase{"BatBeforeHostExecutable",
                               {{"bin1/qb", kScript, true}, {"bin1/Qb.Bat", "", false}},
                               "qb",
                               FoundCommand::Kind::kBatchFile,
                               "bin1/Qb.Bat"},
                    SearchCase{"PathInOrder",
                               {{"bin2/QB", kScript, true}},
                               "QB",
                               FoundCommand::Kind::kHostProgram,
                               "bin2/QB"},
                    SearchCase{"FirstPathDirectoryWins",
                               {{"bin1/qb", kScript, true}, {"bin2/QB.EXE", kDosImage, false}},
                               "QB",
                               FoundCommand::Kind::kHostProgram,
                               "bin1/qb"},
                    SearchCase{"HostNameWithoutRegardToCase",
                               {{"bin1/tova", kScript, true}},
                               "TOVA",
                               FoundCommand::Kind::kHostProgram,
                               "bin1/tova"},
                    // A host name needs the execute permission to count as a command.
                    SearchCase{"HostFileWithoutExecutePermission",
                               {{"bin1/qb", kScript, false}},
                               "QB",
                               FoundCommand::Kind::kNone,
                               ""},
                    SearchCase{"DirectoryIsNoCommand",
                               {{"c/tova/QB.BAT/x", "", false}},
                               "QB",
                               FoundCommand::Kind::kNone,
                               ""},
                    SearchCase{"ExtensionGiven",
                               {{"bin1/QB.COM", "", false}, {"bin1/qb.exe", kDosImage, false}},
                               "qb.exe",
                               FoundCommand::Kind::kDosProgram,
                               "bin1/qb.exe"},
                    // The content decides: an MZ image is a DOS program whatever its name.
                    SearchCase{"MzImageUnderHostName",
                               {{"bin1/qb", kDosImage, true}},
                               "QB",
                               FoundCommand::Kind::kDosProgram,
                               "bin1/qb"},
                    SearchCase{"ExeThatIsAHostProgram",
                               {{"bin1/QB.EXE", kScript, true}},
                               "QB",
                               FoundCommand::Kind::kHostProgram,
                               "bin1/QB.EXE"},
                    SearchCase{"ExeThatIsNeither",
                               {{"bin1/QB.EXE", "text", false}},
                               "QB",
                               FoundCommand::Kind::kNotRunnable,
                               "bin1/QB.EXE"},
                    SearchCase{"PathGivenSearchesOnlyThere",
                               {{"bin1/QB.BAT", "", false}, {"c/tools/qb.bat", "", false}},
                               "C:\\TOOLS\\QB",
                               FoundCommand::Kind::kBatchFile,
                               "c/tools/qb.bat"},
                    SearchCase{"PathGivenWithoutMatch",
                               {{"bin1/QB.BAT", "", false}},
                               "\\TOOLS\\QB",
                               FoundCommand::Kind::kNone,
                               ""},
                    SearchCase{"DriveRelativeName",
                               {{"d/work/QB.BAT", "", false}},
                               "D:QB",
                               FoundCommand::Kind::kNone,
                               ""}),
    SearchName);

TEST_F(InterpreterTest, PeImageIsNotADosProgram) {
  std::string pe = kDosImage;
  // The image is 0x40 bytes long, so the signature appended next begins exactly at the offset
  // stored here. A nonzero offset that leads to "PE" is all that sets this file apart from
  // kDosImage.
  pe[0x3C] = 0x40;
  // The explicit length keeps the two NUL bytes, which a plain string literal would lose.
  pe += std::string("PE\0\0", 4);
  // The execute permission is needed for the file to count as a host program once it is ruled out
  // as a DOS one.
  Write("bin1/QB.EXE", pe, true);
  EXPECT_EQ(interpreter_.FindCommand("QB").kind, FoundCommand::Kind::kHostProgram);
}

TEST_F(InterpreterTest, HostProgramGetsTheLineSplitOnBlanksInTheCurrentDirectory) {
  const std::string qb = Write("bin1/qb", kScript, true);
  host_.host_status = 3;
  EXPECT_EQ(RunQuietly("cd \\tools"), 0);
  // A slash ends the command name without a blank, so "QB/RUN" is split into QB and "/RUN". Runs
  // of blanks separate arguments, and those at the end add no empty one. ";" and "$(x)" pass
  // through as ordinary text, and the program's exit code 3 becomes the result.
  EXPECT_EQ(interpreter_.RunCommandLine("QB/RUN  C:\\X.BAS /CMD a;b  $(x)   "), 3);
  ASSERT_EQ(host_.runs.size(), 1u);
  EXPECT_EQ(host_.runs[0].path, qb);
  EXPECT_EQ(host_.runs[0].argv,
            (std::vector<std::string>{qb, "/RUN", "C:\\X.BAS", "/CMD", "a;b", "$(x)"}));
  // The program sees the directory the earlier CD chose, because the interpreter moves the process
  // itself along with the DOS directory.
  EXPECT_EQ(host_.runs[0].directory, (base_ / "c/tools").string());
  EXPECT_EQ(host_.output, "");
}

// The script F7 leaves, run from the launcher's directory: the program runs there, then the
// batch returns to the start directory and replaces the process with the launcher.
TEST_F(InterpreterTest, LaunchScriptRunsProgramAndStartsLauncher) {
  const std::string qb = Write("bin1/QB", kScript, true);
  host_.launcher = Write("c/tova/tova", kScript, true);
  // The last line has no line end and still has to run, as it is the one that starts the launcher
  // again.
  Write("c/tova/QBBAT.BAT", "echo off\r\ncls\r\nQB /RUN\r\nC:\r\nCD\\TOVA\r\nTOVA", false);
  (void)interpreter_.RunCommandLine("D:");
  (void)interpreter_.RunCommandLine("C:");
  // The two drive changes above were echoed with their prompts; only what the script shows is
  // compared.
  host_.output.clear();
  // The status is 1 only because FakeHost refuses the replacement and control comes back to the
  // interpreter.
  EXPECT_EQ(interpreter_.RunCommandLine("QBBAT"), 1);
  // Echo is still on when the script starts, so the typed line and "echo off" appear after their
  // prompts, the batch line with a blank line before it. From "cls" on only the commands' own
  // output is left.
  EXPECT_EQ(host_.output, "C:\\TOVA>QBBAT\n\nC:\\TOVA>echo off\n<CLS>Cannot start " +
                              host_.launcher +
                              ": exec refused\nPress any key to continue . . .<KEY>\n");
  ASSERT_EQ(host_.runs.size(), 1u);
  EXPECT_EQ(host_.runs[0].argv, (std::vector<std::string>{qb, "/RUN"}));
  EXPECT_EQ(host_.runs[0].directory, (base_ / "c/tova").string());
  ASSERT_EQ(host_.replaced.size(), 1u);
  // The launcher gets no arguments beyond its own path, since the script calls it by its bare
  // name.
  EXPECT_EQ(host_.replaced[0].argv, std::vector<std::string>{host_.launcher});
  EXPECT_EQ(host_.replaced[0].directory, (base_ / "c/tova").string());
}

TEST_F(InterpreterTest, BatchGoesBackToStartDirectoryAfterProgramMovedAway) {
  host_.launcher = Write("c/tova/tova", kScript, true);
  // After "cd \tools" and "d:", going back to C: lands in C:\TOOLS, the directory that drive
  // remembers. Without the "CD\TOVA" line the launcher would start there instead of in its own
  // directory.
  Write("c/tova/GO.BAT", "@echo off\ncd \\tools\nd:\nC:\nCD\\TOVA\nTOVA", false);
  (void)RunQuietly("GO");
  ASSERT_EQ(host_.replaced.size(), 1u);
  EXPECT_EQ(host_.replaced[0].directory, (base_ / "c/tova").string());
}

TEST_F(InterpreterTest, UnknownCommandInBatchWaitsForKeyAndGoesOn) {
  host_.launcher = Write("c/tova/tova", kScript, true);
  Write("c/tova/QBBAT.BAT", "echo off\r\nQB /RUN\r\nTOVA", false);
  (void)RunQuietly("QBBAT");
  EXPECT_EQ(host_.output, BadCommand("QB", "qb") + "Cannot start " + host_.launcher +
                              ": exec refused\nPress any key to continue . . .<KEY>\n");
  // One wait is for the unknown QB, the other for the refused start of the launcher. The first
  // must not end the batch, or the user would never get back to the launcher.
  EXPECT_EQ(host_.key_waits, 2);
  EXPECT_EQ(host_.replaced.size(), 1u);
}

TEST_F(InterpreterTest, DosProgramIsReportedAndBatchGoesOn) {
  Write("bin2/qb.exe", kDosImage, false);
  Write("c/tova/QBBAT.BAT", "echo off\r\nQB /RUN  X.BAS \r\necho after", false);
  (void)RunQuietly("QBBAT");
  ASSERT_EQ(host_.dos_runs.size(), 1u);
  EXPECT_EQ(host_.dos_runs[0].argv, std::vector<std::string>{" /RUN  X.BAS"});
  // The host's sentence as it is: it names the program by its DOS name, not its host path.
  EXPECT_EQ(host_.output,
            "Cannot run QB.EXE: needs a DOS emulator\nPress any key to continue . . .<KEY>\n"
            "after\n");
}

// ERRORLEVEL is the last program's exit code, DOS or host; the interpreter's own errors leave it.
TEST_F(InterpreterTest, IfErrorlevelTestsTheLastProgramsExitCode) {
  Write("bin2/qb.exe", kDosImage, false);
  Write("bin1/tool", kScript, true);
  // Not negative, so the DOS program counts as run and ERRORLEVEL becomes 3.
  host_.dos_status = 3;
  host_.host_status = 0;
  // ERRORLEVEL N holds when the last exit code is N or more. With 3 the tests for 3 and 0 hold and
  // the one for 4 does not, so "not errorlevel 4" followed by "errorlevel 3" means exactly 3. Once
  // tool has returned 0, the test for 1 fails and the one for 0 still holds.
  Write("c/tova/T.BAT",
        "echo off\r\n"
        "QB /RUN\r\n"
        "if errorlevel 3 echo 3 or more\r\n"
        "IF NOT ERRORLEVEL 3 echo below 3\r\n"
        "if errorlevel 4 echo 4 or more\r\n"
        "if not errorlevel 4 if errorlevel 3 echo exactly 3\r\n"
        "nosuchcommand\r\n"
        "if errorlevel 3 echo still 3\r\n"
        "tool\r\n"
        "if errorlevel 1 echo not after tool\r\n"
        "if errorlevel 0 echo always\r\n"
        "if exist T.BAT echo no such form here\r\n"
        "if errorlevel x echo no number\r\n"
        "if errorlevel 1\r\n"
        "echo end",
        false);
  (void)RunQuietly("T");
  // The three syntax errors come from "if exist", from the level "x" and from the IF without a
  // command. The last is reported although its condition is false, so the form is checked
  // regardless of the outcome.
  EXPECT_EQ(host_.output, "3 or more\nexactly 3\n" + BadCommand("NOSUCHCOMMAND", "nosuchcommand") +
                              "still 3\nalways\n"
                              "Syntax error\nPress any key to continue . . .<KEY>\n"
                              "Syntax error\nPress any key to continue . . .<KEY>\n"
                              "Syntax error\nPress any key to continue . . .<KEY>\n"
                              "end\n");
  // Still the 0 from tool: the syntax errors that came after it did not change the value.
  EXPECT_EQ(interpreter_.ErrorLevel(), 0);
}

// A batch file on no DOS drive (in the host PATH) runs here; started from a batch, it replaces
// that one, as in DOS.
TEST_F(InterpreterTest, BatchStartedFromBatchReplacesIt) {
  Write("c/tova/A.BAT", "echo off\nB\necho not reached", false);
  Write("bin1/B.BAT", "echo in b\n", false);
  (void)RunQuietly("A");
  EXPECT_EQ(host_.output, "in b\n");
  EXPECT_TRUE(host_.dos_runs.empty());
}

// A batch file on a DOS drive that a batch line starts is the user's own: it runs in DOSBox,
// whole, with the echo state in force (with its tail), and the batch here goes on after it, as
// after DOS's CALL, with its exit code as the error level. Typed, a batch file runs here.
TEST_F(InterpreterTest, TheUsersBatchFileOnADosDriveRunsInDosboxAndTheBatchGoesOn) {
  const std::string user_qb = Write("c/tools/QB.BAT", "echo off\nKEYB GR\nQB45\n", false);
  Write("c/tova/QBBAT.BAT",
        "echo off\r\nC:\\TOOLS\\QB /RUN\r\nif errorlevel 4 echo four\r\n"
        "echo on\r\n\\TOOLS\\QB\r\n@echo back",
        false);
  host_.dos_status = 4;
  (void)RunQuietly("QBBAT");
  ASSERT_EQ(host_.dos_runs.size(), 2u) << host_.output;
  EXPECT_EQ(host_.dos_runs[0].path, user_qb);
  EXPECT_EQ(host_.dos_runs[0].argv, std::vector<std::string>{" /RUN"});
  EXPECT_FALSE(host_.dos_runs[0].echo_on);
  EXPECT_TRUE(host_.dos_runs[1].echo_on);
  EXPECT_EQ(host_.output, "four\n\nC:\\TOVA>\\TOOLS\\QB\nback\n");
  EXPECT_EQ(host_.runs.size(), 0u);

  host_.dos_runs.clear();
  host_.output.clear();
  (void)interpreter_.RunCommandLine("\\TOOLS\\QB");
  EXPECT_TRUE(host_.dos_runs.empty());
}

// While Z: is no drive of the table it is DOSBox's own: its programs run in DOSBox, named with
// the drive or found through Z:\ on the DOS search path, and a name DOSBox has not is looked for
// there without Z: being taken for a folder.
TEST_F(InterpreterTest, DosboxsOwnProgramsOnZRunInDosbox) {
  host_.dos_status = 0;
  host_.dos_path = "C:\\TOOLS;Z:\\";
  Write("c/tools/MOUNT.BAT", "echo mine\n", false);
  const struct {
    const char* line;
    std::string started;
  } cases[] = {
      {"Z:\\MEM", "Z:\\MEM.COM"},
      {"z:keyb gr", "Z:\\KEYB.COM"},
      {"MEM /C", "Z:\\MEM.COM"},
      {"Z:\\COMMAND.COM", "Z:\\COMMAND.COM"},
      {"mount", (base_ / "c/tools/MOUNT.BAT").string()},
  };
  for (const auto& c : cases) {
    host_.dos_runs.clear();
    host_.output.clear();
    (void)RunQuietly(c.line);
    ASSERT_EQ(host_.dos_runs.size(), c.line == std::string("mount") ? 0u : 1u) << c.line;
    if (!host_.dos_runs.empty()) {
      EXPECT_EQ(host_.dos_runs[0].path, c.started) << c.line;
    }
  }
  EXPECT_EQ(interpreter_.FindCommand("mount").host_path, (base_ / "c/tools/MOUNT.BAT").string());
  host_.output.clear();
  (void)RunQuietly("Z:\\NOSUCH");
  EXPECT_EQ(host_.output,
            "Bad command or file name\nLooked for NOSUCH among DOSBox's own programs, on the "
            "drive Z: it keeps for itself\nPress any key to continue . . .<KEY>\n");
}

TEST_F(InterpreterTest, BreakEndsABatchThatStartsItself) {
  Write("bin1/LOOP.BAT", "echo again\nLOOP\n", false);
  host_.batch_lines_left = 5;
  EXPECT_EQ(RunQuietly("LOOP"), 0);
  // echo, LOOP, echo, LOOP, echo: five lines, then the break.
  EXPECT_EQ(host_.output, "again\nagain\nagain\n");
}

TEST_F(InterpreterTest, EchoOnShowsEachLineAfterPrompt) {
  // The literal is split after \x1A because the "ec" of "echo" would otherwise be read as more hex
  // digits. The byte 0x1A ends the batch text, so "echo gone" must not run.
  Write("c/tools/T.BAT",
        "echo hi\r\n\r\n:label\r\n@echo hidden\r\ncd ..\r\nrem x\x1A"
        "echo gone",
        false);
  (void)interpreter_.RunCommandLine("CD \\TOOLS");
  host_.output.clear();
  (void)interpreter_.RunCommandLine("t");
  // The typed line follows its prompt directly, while each batch line has a blank line before its
  // prompt. Empty lines and labels show nothing, "@" hides the line but not its output, and the
  // prompt after "cd .." already names C:\.
  EXPECT_EQ(host_.output,
            "C:\\TOOLS>t\n"
            "\nC:\\TOOLS>echo hi\nhi\n"
            "hidden\n"
            "\nC:\\TOOLS>cd ..\n"
            "\nC:\\>rem x\n");
}

// The script's "CD" line names the start directory in the DOS form the disk gives it, which need
// not be a DOS name at all.
TEST(InterpreterStartDirectoryTest, CdLineLeadsBackToStartDirectoryWithAnyName) {
  const testing_support::TempTree tree("tova_interp");
  const fs::path base = tree.Root();
  // Blanks, mixed case and more than eight characters, none of which an 8.3 name could carry.
  const fs::path start = base / "c" / "My Launcher Dir.long";
  fs::create_directories(start);
  Disk disk;
  FakeHost host;
  std::string error;
  ASSERT_TRUE(
      disk.Configure(("C=" + (base / "c").string()).c_str(), base.string(), start.string(), error))
      << error;
  // Taken before any command moves the drive. It begins with a backslash, so adding it to "CD"
  // below forms a complete command without a blank.
  const std::string start_dir = disk.CurrentDirectoryOf("C");
  CommandInterpreter interpreter(disk, host);
  // Moves to the root first, so that the next command has to find the way back and cannot pass by
  // standing still.
  EXPECT_EQ(interpreter.RunCommandLine("CD\\"), 0);
  EXPECT_EQ(interpreter.RunCommandLine("CD" + start_dir), 0) << host.output;
  EXPECT_EQ(disk.HostCurrentDirectory(), start.string());
  EXPECT_EQ(fs::current_path(), start);
  EXPECT_EQ(host.key_waits, 0) << host.output;
  // Leaves the tree before its object is destroyed at the end of the test.
  fs::current_path("/");
}

// A launcher directory that can be entered but not listed: the script that F7 wrote there and
// the launcher are found by their exact names, and the batch hands back to the launcher.
TEST_F(InterpreterTest, LaunchScriptRunsInADirectoryThatCannotBeListed) {
  const std::string qb = Write("bin1/QB", kScript, true);
  host_.launcher = Write("c/tova/tova", kScript, true);
  Write("c/tova/QBBAT.BAT", "echo off\r\ncls\r\nQB /RUN\r\nC:\r\nCD\\TOVA\r\nTOVA", false);
  // Permissions do not bind root: then the checks run in a child that is "nobody".
  const bool as_nobody = geteuid() == 0;
  if (as_nobody) {
    // The iterator yields what lies below base_ but not base_ itself, which therefore gets its own
    // chown afterwards. The new owner needs the tree so that the owner bits of the mode set below
    // apply to it.
    for (const auto& entry : fs::recursive_directory_iterator(base_)) {
      ASSERT_EQ(
          lchown(entry.path().c_str(), testing_support::kNobodyId, testing_support::kNobodyId), 0)
          << entry.path();
    }
    ASSERT_EQ(chown(base_.c_str(), testing_support::kNobodyId, testing_support::kNobodyId), 0);
  }
  // Execute without read: names inside can be opened when known, but the entries cannot be listed.
  // This has to follow the writes and the change of owner.
  ASSERT_EQ(chmod((base_ / "c/tova").c_str(), 0311), 0);
  // All checks that depend on a command's effect sit in this function, because what host_ records
  // in a child process does not reach this one.
  const auto checks = [&] {
    // Confirms the precondition. If the directory could be listed, the rest would pass without
    // testing anything new.
    ASSERT_EQ(opendir("."), nullptr) << "the directory can be listed";
    EXPECT_EQ(interpreter_.FindCommand("QBBAT").kind, FoundCommand::Kind::kBatchFile);
    // The typed name is in lower case and the file in upper case. With no listing to compare
    // against, the search still has to arrive at the file's real spelling.
    EXPECT_EQ(interpreter_.FindCommand("qbbat.bat").host_path,
              (base_ / "c/tova/QBBAT.BAT").string());
    EXPECT_EQ(interpreter_.RunCommandLine("QBBAT"), 1);
    EXPECT_EQ(host_.output.find("Bad command"), std::string::npos) << host_.output;
    ASSERT_EQ(host_.runs.size(), 1u);
    EXPECT_EQ(host_.runs[0].argv, (std::vector<std::string>{qb, "/RUN"}));
    ASSERT_EQ(host_.replaced.size(), 1u) << host_.output;
    EXPECT_EQ(host_.replaced[0].path, host_.launcher);
    EXPECT_EQ(host_.replaced[0].directory, (base_ / "c/tova").string());
  };
  if (as_nobody) {
    testing_support::ExpectPassesAsNobody(checks);
  } else {
    checks();
  }
  // Makes the directory listable again, so that the tree can be removed after the test.
  ASSERT_EQ(chmod((base_ / "c/tova").c_str(), 0755), 0);
}

// A launcher directory whose host path is longer than the host lets a path be: the script is
// reached relative to the current directory, and the batch's way back leads there.
TEST(InterpreterLongPathTest, LaunchScriptRunsInADirectoryBeyondThePathLimit) {
  const testing_support::TempTree tree("tova_interp");
  const fs::path base = tree.Root();
  const fs::path old_dir = fs::current_path();
  fs::create_directories(base / "c");
  fs::create_directories(base / "bin");
  ASSERT_EQ(chdir((base / "c").c_str()), 0);
  std::string long_path = (base / "c").string();
  while (long_path.size() <= PATH_MAX) {
    const std::string name = "Launcher Directory " + std::string(100, 'x');
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << std::strerror(errno);
    ASSERT_EQ(chdir(name.c_str()), 0) << std::strerror(errno);
    long_path += "/" + name;
  }
  {
    std::ofstream(base / "bin/QB") << kScript;
    std::ofstream("tova") << kScript;
  }
  fs::permissions(base / "bin/QB", fs::perms(0755));
  fs::permissions("tova", fs::perms(0755));
  Disk disk;
  FakeHost host;
  std::string error;
  ASSERT_TRUE(disk.Configure(("C=" + (base / "c").string()).c_str(), base.string(), error))
      << error;
  {
    std::ofstream("QBBAT.BAT") << "echo off\r\ncls\r\nQB /RUN\r\nC:\r\nCD"
                               << disk.CurrentDirectoryOf("C") << "\r\nTOVA";
  }
  struct stat launcher {};
  ASSERT_EQ(stat("tova", &launcher), 0);
  host.launcher_inode = launcher.st_ino;
  host.path = (base / "bin").string();
  CommandInterpreter interpreter(disk, host);
  EXPECT_EQ(interpreter.RunCommandLine("QBBAT"), 1);
  // The prompts name the whole directory; the messages come last.
  const std::string tail =
      host.output.substr(host.output.size() - std::min<std::size_t>(host.output.size(), 300));
  EXPECT_EQ(host.key_waits, 1) << tail;  // only the fake's refused exec
  EXPECT_EQ(host.output.find("Bad command"), std::string::npos) << tail;
  EXPECT_EQ(host.output.find("Invalid"), std::string::npos) << tail;
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0].directory, long_path);
  ASSERT_EQ(host.replaced.size(), 1u);
  EXPECT_EQ(host.replaced[0].directory, long_path);
  EXPECT_EQ(fs::current_path().string(), long_path);
  fs::current_path(old_dir);
  // Too deep for a removal by absolute paths.
  EXPECT_EQ(std::system(("rm -rf '" + base.string() + "'").c_str()), 0);
}

TEST_F(InterpreterTest, LastLineWithoutLineEndRuns) {
  Write("c/tova/E.BAT", "echo off\r\necho last", false);
  (void)RunQuietly("E");
  EXPECT_EQ(host_.output, "last\n");
}

// The real host: the program runs as a process of its own, with its arguments passed as they
// are, never through a shell.
TEST_F(InterpreterTest, RunTypedCommandRunsHostProgram) {
  const fs::path record = base_ / "record";
  Write("bin1/QB",
        "#!/bin/sh\n"
        "pwd > '" +
            record.string() +
            "'\n"
            "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" +
            record.string() +
            "'; done\n"
            "exit 5\n",
        true);
  Write("bin2/plain", "[ \"$1\" = x ] && exit 7\nexit 1\n", true);
  const DosboxEnvironment environment = DosboxEnvironment::FromVariables({"PATH=" + host_.path});
  // No terminal to wait on: an error must not block.
  const int saved_stdin = dup(STDIN_FILENO);
  const int saved_stdout = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_RDONLY);
  const std::string shown_path = (base_ / "shown").string();
  const int shown_fd = open(shown_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null_fd, STDIN_FILENO);
  dup2(shown_fd, STDOUT_FILENO);
  // No DOS world: the user's DOSBox configuration plays no part here.
  DosWorld no_world;
  no_world.known = true;
  const int status =
      RunTypedCommand(disk_, "QB /CMD a;touch${IFS}x `y`\rignored", no_world, {}, environment);
  const int unknown_status = RunTypedCommand(disk_, "NOSUCH\r", no_world, {}, environment);
  // A script without "#!" runs through the shell, as from any shell prompt.
  const int plain_status = RunTypedCommand(disk_, "PLAIN x\r", no_world, {}, environment);
  dup2(saved_stdin, STDIN_FILENO);
  dup2(saved_stdout, STDOUT_FILENO);
  for (int fd : {saved_stdin, saved_stdout, null_fd, shown_fd}) {
    close(fd);
  }

  EXPECT_EQ(status, 5) << shown_path;
  EXPECT_EQ(unknown_status, 1);
  EXPECT_EQ(plain_status, 7);
  std::ifstream in(record);
  const std::string recorded((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(recorded, (base_ / "c/tova").string() + "\n[/CMD]\n[a;touch${IFS}x]\n[`y`]\n");
  EXPECT_FALSE(fs::exists(base_ / "c/tova/x"));
  std::ifstream shown_in(shown_path);
  const std::string shown((std::istreambuf_iterator<char>(shown_in)), {});
  EXPECT_EQ(
      shown,
      "C:\\TOVA>QB /CMD a;touch${IFS}x `y`\nC:\\TOVA>NOSUCH\n"
      "Bad command or file name\nLooked for NOSUCH (.COM .EXE .BAT, host nosuch) in C:\\TOVA, "
      "host PATH\nPress any key to continue . . .\nC:\\TOVA>PLAIN x\n");
}

// The DOS search path comes after the current directory and before the host PATH, in its own
// order; its directories hold DOS names only, and one on no drive is passed over.
TEST_F(InterpreterTest, TheDosSearchPathIsSearchedInDosOrderBeforeTheHostPath) {
  // Z: and Q: are mapped to nothing and have to be skipped without an error. The blanks around
  // D:\WORK are not part of the name.
  host_.dos_path = "Z:\\;C:\\TOOLS; D:\\WORK ;Q:\\NONE";
  // Files to create, and the one that has to win. The third case shows that order between
  // directories outranks order between extensions: QB.BAT in TOOLS beats QB.COM in WORK.
  struct Case {
    std::vector<std::string> files;  // (relative path, executable host program?)
    std::string found;
  } cases[] = {
      {{"bin1/qb", "d/work/QB.EXE"}, "d/work/QB.EXE"},
      {{"d/work/QB.EXE", "c/tools/qb.com"}, "c/tools/qb.com"},
      {{"c/tools/QB.BAT", "d/work/QB.COM"}, "c/tools/QB.BAT"},
      {{"c/tools/QB.EXE", "c/tova/qb.bat"}, "c/tova/qb.bat"},
      // A host program in a DOS directory is no DOS command; the host PATH's is.
      {{"c/tools/qb", "bin2/qb"}, "bin2/qb"},
  };
  for (const Case& c : cases) {
    for (const std::string& file : c.files) {
      // A name ending in lower-case "qb" becomes an executable host script, and everything else
      // gets the DOS image, even a .BAT. That is enough because only the path is compared, not the
      // kind.
      Write(file, file.ends_with("qb") ? kScript : kDosImage, file.ends_with("qb"));
    }
    EXPECT_EQ(interpreter_.FindCommand("QB").host_path, (base_ / c.found).string()) << c.found;
    for (const std::string& file : c.files) {
      // Removes this case's files, since one left behind could win the next case's search.
      fs::remove(base_ / file);
    }
  }
  (void)RunQuietly("NOSUCH");
  // The DOS search path is quoted exactly as set, with its blanks and its unmapped drives, so the
  // user can see why nothing was found.
  EXPECT_EQ(host_.output,
            "Bad command or file name\nLooked for NOSUCH (.COM .EXE .BAT, host nosuch) in "
            "C:\\TOVA, DOS PATH Z:\\;C:\\TOOLS; D:\\WORK ;Q:\\NONE, host PATH\n"
            "Press any key to continue . . .<KEY>\n");
}

// What the real host writes for names and batch lines from outside: their control characters
// as glyphs (plain-ASCII stand-ins in the tests' C locale), never as terminal controls.
TEST_F(InterpreterTest, RealHostNeverWritesAControlCharacterFromOutside) {
  const std::string hostile =
      "\x1b]2;owned\x07\x1b[?1000h\x1b[?1049h\x9b"
      "2J";
  Write("c/tova/H.BAT", "ECHO ON\r\nECHO " + hostile + "\r\nCD " + hostile + "\r\n", false);
  const fs::path odd_directory = base_ / "bin\x1b[?1049h";
  fs::create_directories(odd_directory);
  Write("bin\x1b[?1049h/ODD.EXE", "not a program", false);
  const DosboxEnvironment environment =
      DosboxEnvironment::FromVariables({"PATH=" + odd_directory.string()});
  const int saved_stdin = dup(STDIN_FILENO);
  const int saved_stdout = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_RDONLY);
  const std::string shown_path = (base_ / "shown").string();
  const int shown_fd = open(shown_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null_fd, STDIN_FILENO);
  dup2(shown_fd, STDOUT_FILENO);
  DosWorld no_world;
  no_world.known = true;
  (void)RunTypedCommand(disk_, "H\r", no_world, {}, environment);
  (void)RunTypedCommand(disk_, "ODD " + hostile + "\r", no_world, {}, environment);
  dup2(saved_stdin, STDIN_FILENO);
  dup2(saved_stdout, STDOUT_FILENO);
  for (int fd : {saved_stdin, saved_stdout, null_fd, shown_fd}) {
    close(fd);
  }

  std::ifstream shown_in(shown_path);
  const std::string shown((std::istreambuf_iterator<char>(shown_in)), {});
  const std::string glyphs = "<]2;ownedo<[?1000h<[?1049hc2J";
  const std::string odd_shown = (base_ / "bin<[?1049h").string();
  EXPECT_EQ(shown,
            "C:\\TOVA>H\n"
            "\nC:\\TOVA>ECHO ON\n"
            "\nC:\\TOVA>ECHO " +
                glyphs + "\n" + glyphs +
                "\n"
                "\nC:\\TOVA>CD " +
                glyphs +
                "\nInvalid directory\nPress any key to continue . . .\n"
                "C:\\TOVA>ODD " +
                glyphs + "\nCannot run " + odd_shown +
                "/ODD.EXE: it is neither a DOS program nor executable here\n"
                "Press any key to continue . . .\n");
  for (const char c : shown) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int{c};
  }
}

}  // namespace
}  // namespace tova
