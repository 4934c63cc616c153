#include "dos/dosbox_plan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dos/terminal_run.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// Nothing here starts DOSBox: the checks that must refuse before it would.
class DosRunPlanTest : public testing::Test {
 protected:
  void SetUp() override {
    // "My Projects" is there to be refused, since its blank fits no 8.3 name, and "outside" lies
    // under neither drive root.
    for (const char* dir : {"c/progs", "c/My Projects", "d/qb45", "outside"}) {
      fs::create_directories(base_ / dir);
    }
    std::string error;
    ASSERT_TRUE(drives_.Parse(
        ("C=" + (base_ / "c").string() + ";D=" + (base_ / "d").string()).c_str(), "", error))
        << error;
  }

  DosProgram Program(const std::string& relative_program,
                     const std::string& tail,
                     const std::string& relative_directory) {
    return {(base_ / relative_program).string(), tail, (base_ / relative_directory).string()};
  }

  // Declared before base_, whose initialiser calls tree_.Root(): members are initialised in the
  // order they stand here.
  testing_support::TempTree tree_{"tova_dosplan"};
  fs::path base_ = tree_.Root();
  DriveTable drives_;
};

TEST_F(DosRunPlanTest, FindsTheDosFormsAndSpareLetters) {
  DosRunPlan plan;
  std::string error;
  ASSERT_TRUE(PlanDosRun(drives_, Program("d/qb45/qb.exe", " /RUN x", "c/progs"), plan, error))
      << error;
  EXPECT_EQ(plan.directory, "C:\\PROGS");
  EXPECT_EQ(plan.program, "D:\\QB45\\QB.EXE");
  // Z: is DOSBox's own drive, so the spare letters run down from Y: the scratch folder takes Y,
  // and the program outside the drives, below, takes X.
  EXPECT_EQ(plan.scratch_letter, 'Y');
  ASSERT_EQ(plan.mounts.size(), 2U);
  EXPECT_EQ(plan.mounts[0].letter, 'C');
  EXPECT_EQ(plan.mounts[1].letter, 'D');

  // A program on no drive is reached through one more spare letter; the root is "C:\".
  ASSERT_TRUE(PlanDosRun(drives_, Program("outside/qbx.exe", "", "c"), plan, error)) << error;
  EXPECT_EQ(plan.directory, "C:\\");
  EXPECT_EQ(plan.program, "X:\\QBX.EXE");
  ASSERT_EQ(plan.mounts.size(), 3U);
  EXPECT_EQ(plan.mounts[2].letter, 'X');
  EXPECT_EQ(plan.mounts[2].directory, fs::canonical(base_ / "outside").string());
}

TEST_F(DosRunPlanTest, TheRootOfADriveMappedToTheHostRootIsReached) {
  // The default D: is "/": its root, and a directory below it.
  DriveTable drives;
  std::string error;
  // A null drive list stands for an unset TOVA_DRIVES, so the defaults apply, with base_ as C:.
  // Neither "/" nor "/tmp" lies under base_, which leaves D: to reach both.
  ASSERT_TRUE(drives.Parse(nullptr, base_.string(), error)) << error;
  DosRunPlan plan;
  ASSERT_TRUE(PlanDosRun(drives, {"/QB.EXE", "", "/"}, plan, error)) << error;
  EXPECT_EQ(plan.directory, "D:\\");
  EXPECT_EQ(plan.program, "D:\\QB.EXE");
  ASSERT_TRUE(PlanDosRun(drives, {"/tmp/QB.EXE", "", "/tmp"}, plan, error)) << error;
  EXPECT_EQ(plan.directory, "D:\\TMP");
}

TEST_F(DosRunPlanTest, RefusesWhatDosCannotTake) {
  const std::string long_directory =
      "c/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh";
  fs::create_directories(base_ / long_directory);
  const std::string longest_directory =
      "c/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefg";
  fs::create_directories(base_ / longest_directory);
  struct Case {
    DosProgram program;
    std::string expected;
  } cases[] = {
      {Program("d/qb45/qb.exe", " " + std::string(126, 'x'), "c/progs"), "127 characters"},
      // DOS puts a blank before a tail that starts with a switch.
      {Program("d/qb45/qb.exe", "/" + std::string(125, 'x'), "c/progs"), "127 characters"},
      {Program("d/qb45/qb.exe", "", "c/My Projects"), "\"My Projects\" is not an 8.3 name"},
      {Program("c/My Projects/qb.exe", "", "c/progs"), "\"My Projects\" is not an 8.3 name"},
      {Program("d/qb45/quickbasic.exe", "", "c/progs"), "\"quickbasic.exe\" is not an 8.3"},
      {Program("d/qb45/qb", "", "c/progs"), "\"qb\" is none of them"},
      {Program("d/qb45/qb.exe", "", long_directory), "is longer than the 64 characters"},
  };
  for (const Case& c : cases) {
    DosRunPlan plan;
    std::string error;
    EXPECT_FALSE(PlanDosRun(drives_, c.program, plan, error)) << c.program.current_directory;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  // Exactly 64 characters with the drive, and a tail of 126: DOS takes both.
  DosRunPlan plan;
  std::string error;
  const DosProgram fits = Program("d/qb45/qb.exe", " " + std::string(125, 'x'), longest_directory);
  EXPECT_TRUE(PlanDosRun(drives_, fits, plan, error)) << error;
  EXPECT_EQ(plan.directory.size(), 64U);
}

TEST_F(DosRunPlanTest, SkipsDrivesThatAreNotReadyAndRefusesUnmountablePaths) {
  // A double quote is legal in a Linux file name, but the mount command writes the host path
  // between double quotes, where another one would end it early.
  fs::create_directories(base_ / "q\"uote");
  std::string error;
  DriveTable drives;
  ASSERT_TRUE(
      drives.Parse(("C=" + (base_ / "c").string() + ";E=/nonexistent/cd").c_str(), "", error));
  DosRunPlan plan;
  ASSERT_TRUE(PlanDosRun(drives, Program("c/progs/qb.exe", "", "c/progs"), plan, error)) << error;
  ASSERT_EQ(plan.mounts.size(), 1U);
  EXPECT_EQ(plan.mounts[0].letter, 'C');
  EXPECT_FALSE(PlanDosRun(drives, Program("q\"uote/qb.exe", "", "c/progs"), plan, error));
  EXPECT_NE(error.find("double quote"), std::string::npos) << error;
}

TEST_F(DosRunPlanTest, RedirectionsAndPipesInATailAreRefused) {
  for (const char* hostile : {">", ">>", "<", "|"}) {
    const std::string h = hostile;
    // The operator comes first, last, between blanks and joined to a word, so neither its place
    // nor a missing blank may hide it.
    for (const std::string& tail : {" " + h + "C:\\PROGS\\GAME.BAS", " /RUN GAME.BAS " + h + " NUL",
                                    " x" + h + "y", " /CMD a" + h, h + "GAME.BAS", " " + h}) {
      DosRunPlan plan;
      std::string error;
      EXPECT_FALSE(PlanDosRun(drives_, Program("d/qb45/qb.exe", tail, "c/progs"), plan, error))
          << tail;
      // Only the first character is named, so ">>" is reported as ">".
      EXPECT_EQ(error, "its command tail holds \"" + h.substr(0, 1) +
                           "\", which DOSBox would take as a redirection or a pipe")
          << tail;
    }
  }
}

// No text of the user's environment reaches a batch line holding what DOSBox would take as a
// redirection (TOVA_DOS_PATH='C:\QB45;C:\X>C:\PROGS\GAME.BAS' emptied GAME.BAS at every run).
TEST_F(DosRunPlanTest, VariablesThatWouldRedirectAreRefusedByWhereTheyCameFrom) {
  struct Case {
    DosVariable variable;
    bool from_tova_dos_path;
    const char* config_path;
    const char* error;
  } cases[] = {
      {{"PATH", "C:\\QB45;C:\\X>C:\\PROGS\\GAME.BAS"},
       true,
       "",
       "TOVA_DOS_PATH holds \">\", which DOSBox would take as a redirection or a pipe"},
      {{"PATH", "C:\\QB45>>C:\\LOG"},
       true,
       "/h/dosbox.conf",
       "TOVA_DOS_PATH holds \">\", which DOSBox would take as a redirection or a pipe"},
      {{"PATH", "C:\\QB45<C:\\IN"},
       true,
       "",
       "TOVA_DOS_PATH holds \"<\", which DOSBox would take as a redirection or a pipe"},
      {{"PATH", "C:\\QB45|MORE"},
       true,
       "",
       "TOVA_DOS_PATH holds \"|\", which DOSBox would take as a redirection or a pipe"},
      // DOSBox keeps them inside double quotes; TOVA's batch line takes none.
      {{"E", "\"a>b\""},
       false,
       "/h/dosbox.conf",
       "the DOS variable E of /h/dosbox.conf holds \">\", which DOSBox would take as a "
       "redirection or a pipe"},
      {{"PATH", "\"C:\\A|B\""},
       false,
       "/h/dosbox.conf",
       "the DOS variable PATH of /h/dosbox.conf holds \"|\", which DOSBox would take as a "
       "redirection or a pipe"},
      {{"PATH", "C:\\QB45;Z:\\"}, true, "", ""},
      {{"LIB", "C:\\100%"}, false, "/h/dosbox.conf", ""},
  };
  for (const Case& c : cases) {
    DosWorld world;
    world.variables = {{"TMP", "C:\\TMP"}, c.variable};
    world.path_from_tova_dos_path = c.from_tova_dos_path;
    world.config_path = c.config_path;
    DosRunPlan plan;
    std::string error;
    EXPECT_EQ(PlanDosVariables(world, plan, error), *c.error == '\0') << c.variable.value;
    EXPECT_EQ(error, c.error) << c.variable.value;
    EXPECT_EQ(plan.variables.size(), *c.error == '\0' ? 2U : 0U) << c.variable.value;
  }
}

// The batch sets the user's variables, marks that it ran, clears the screen and then runs the
// program; the configuration fixes no more than the launch needs.
TEST_F(DosRunPlanTest, TheBatchSetsTheWorldAndStartsTheProgramOnAClearScreen) {
  DosRunPlan plan;
  std::string error;
  ASSERT_TRUE(PlanDosRun(drives_, Program("d/qb45/qb.exe", " /RUN", "c/progs"), plan, error))
      << error;
  plan.variables = {{"PATH", "Z:\\;C:\\QB45"}, {"LIB", "C:\\100%"}};
  const std::string batch = DosRunBatchText(plan);
  const std::string expected =
      "set PATH=Z:\\;C:\\QB45\r\nset LIB=C:\\100%%%%\r\nC:\r\ncd \\PROGS\r\necho go>Y:\\GO.TXT\r\n"
      "cls\r\nD:\\QB45\\QB.EXE /RUN\r\nset TOVARC=0\r\n";
  EXPECT_NE(batch.find(expected), std::string::npos) << batch;
  EXPECT_EQ(DosboxConfigText(plan, "/tmp/s"),
            "[sdl]\nwaitonerror=false\n\n[autoexec]\n@echo off\nmount Y \"/tmp/s\" >NUL\n"
            "call Y:\\RUN.BAT\nexit\n");
}

// A batch file is CALLed, so that the run's own batch goes on to the exit code after it, with
// the echo state the interpreter hands over; one of DOSBox's own programs is named on its Z:.
TEST_F(DosRunPlanTest, BatchFilesAreCalledAndDosboxsOwnProgramsRunFromZ) {
  fs::create_directories(base_ / "c/qb45");
  struct Case {
    DosProgram program;
    std::string lines;
  } cases[] = {
      {Program("c/qb45/qb.bat", " /RUN", "c/progs"),
       "cls\r\n@call C:\\QB45\\QB.BAT /RUN\r\nset TOVARC=0\r\n"},
      {Program("c/qb45/qb.bat", "", "c/progs"),
       "cls\r\n@echo on\r\n@call C:\\QB45\\QB.BAT\r\n@echo off\r\nset TOVARC=0\r\n"},
      {Program("", " /C", "c/progs"), "cls\r\nZ:\\MEM.COM /C\r\nset TOVARC=0\r\n"},
  };
  cases[1].program.echo_on = true;
  cases[2].program.dos_path = "z:\\mem.com";
  for (const Case& c : cases) {
    DosRunPlan plan;
    std::string error;
    ASSERT_TRUE(PlanDosRun(drives_, c.program, plan, error)) << error;
    const std::string batch = DosRunBatchText(plan);
    EXPECT_NE(batch.find(c.lines), std::string::npos) << batch;
    EXPECT_NE(batch.find("C:\r\ncd \\PROGS\r\n"), std::string::npos) << batch;
  }
  EXPECT_EQ(DosProgramName(cases[2].program), "MEM.COM");
}

// Keys through the private X server are a US keyboard's, typing what the terminal sent: no DOS
// keyboard layout of the user's may turn them into other characters. Without the X server the
// keys go into the BIOS's buffer as characters, which no layout touches, and the user's layout
// stands.
TEST(TerminalConfigTest, KeysThroughTheXServerTakeNoKeyboardLayout) {
  for (const std::string& text : {TerminalConfigText(true), TerminalConfigText(true, "/tmp/M")}) {
    EXPECT_NE(text.find("[dos]\nkeyboardlayout=none\n"), std::string::npos) << text;
  }
  EXPECT_EQ(TerminalConfigText(false).find("keyboardlayout"), std::string::npos);
}

// The user's speed settings stand in both ways: nothing the launch gives DOSBox after them
// sets a key of [cpu] (cycles, core, cputype), which would override theirs.
TEST_F(DosRunPlanTest, TheLaunchFixesNoSpeedSetting) {
  DosRunPlan plan;
  std::string error;
  ASSERT_TRUE(PlanDosRun(drives_, Program("d/qb45/qb.exe", "", "c/progs"), plan, error)) << error;
  const std::string configurations[] = {DosboxConfigText(plan, "/tmp/s"), TerminalConfigText(false),
                                        TerminalConfigText(true),
                                        TerminalConfigText(true, "/tmp/s/MAPPER.MAP")};
  for (const std::string& text : configurations) {
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      if (line.starts_with('[')) {
        section = line.substr(1, line.find(']') - 1);
      } else if (section == "cpu") {
        EXPECT_TRUE(line.empty() || line.starts_with('#')) << line << " in\n" << text;
      }
    }
  }
}

// A run that gave no exit code is told by the program's DOS name and what happened to it;
// "Cannot run" only when it did not start.
TEST(DosRunEndSentence, NamesTheProgramByItsDosNameAndWhatBecameOfIt) {
  const std::string log = " (its output is in /home/me/.local/state/tova/dosbox.log)";
  const std::string proc = "cannot read /proc/42/mem: Permission denied";
  struct Case {
    bool started;
    std::string problem;
    std::string stop_key;
    int killed_by;
    bool in_terminal;
    std::string log_note;
    std::string sentence;
  } cases[] = {
      {true, "", "Ctrl-]", 0, true, log, "QB.EXE ended: DOSBox was stopped with Ctrl-]"},
      {true, "", "Ctrl-C", 0, false, log, "QB.EXE ended: DOSBox was stopped with Ctrl-C"},
      {false, "", "Ctrl-]", 0, true, log, "Cannot run QB.EXE: DOSBox was stopped with Ctrl-]"},
      {true, "", "", 0, false, log, "the DOSBox window was closed before QB.EXE ended"},
      {true, "", "", 0, true, log, "DOSBox ended before QB.EXE did" + log},
      {true, "", "", 9, true, log, "QB.EXE ended: DOSBox was killed by signal 9"},
      {false, "", "", 15, false, log, "Cannot run QB.EXE: DOSBox was killed by signal 15"},
      {false, "", "", 0, false, log, "Cannot run QB.EXE: DOSBox failed to start" + log},
      {false, "", "", 0, false, "", "Cannot run QB.EXE: DOSBox failed to start"},
      {false, proc, "", 0, true, log, "Cannot run QB.EXE: " + proc},
      {true, proc, "", 0, true, log, "QB.EXE ended: " + proc},
  };
  for (const Case& c : cases) {
    DosRunEnd end;
    end.program_started = c.started;
    end.problem = c.problem;
    end.stop_key = c.stop_key;
    end.killed_by = c.killed_by;
    end.in_terminal = c.in_terminal;
    end.log_note = c.log_note;
    EXPECT_EQ(DosRunEndSentence(end, "QB.EXE"), c.sentence);
  }
  EXPECT_EQ(DosProgramName({"/home/me/dos/QB45/qb.exe", "", "/home/me"}), "QB.EXE");
}

}  // namespace
}  // namespace tova
