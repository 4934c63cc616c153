#include "dos/dosbox_runner.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/process_tree.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// Each DOSBox run gets this long before the wrapper stops it; a passing run takes about a second.
constexpr int kRunLimitSeconds = 60;

using testing_support::ReadText;

// ARGS.TXT as ARGECHO wrote it: LEN, TAIL, TERM, CWD and PROG.
std::map<std::string, std::string> ReadArgs(const fs::path& directory) {
  std::map<std::string, std::string> fields;
  const std::string text = ReadText(directory / "ARGS.TXT");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end + 2;
  }
  return fields;
}

TEST(DosboxRunner, FindsDosboxOrNamesThePackage) {
  const testing_support::TempTree tree("tova_dosfind");
  const fs::path bin = tree.Root();
  for (const char* name : {"dosbox", "dosbox-x"}) {
    std::ofstream(bin / name) << "#!/bin/sh\n";
    fs::permissions(bin / name, fs::perms(0755));
  }
  DosboxEnvironment environment;
  std::string error;
  environment.path = "/nonexistent:" + bin.string();
  EXPECT_EQ(FindDosbox(environment, error), (bin / "dosbox").string());
  environment.tova_dosbox = "dosbox-x";
  EXPECT_EQ(FindDosbox(environment, error), (bin / "dosbox-x").string());
  environment.tova_dosbox = (bin / "dosbox-x").string();
  environment.path.clear();
  EXPECT_EQ(FindDosbox(environment, error), (bin / "dosbox-x").string());

  environment.tova_dosbox = "dosbox-nonexistent";
  EXPECT_EQ(FindDosbox(environment, error), "");
  EXPECT_NE(error.find("TOVA_DOSBOX names dosbox-nonexistent"), std::string::npos) << error;
  environment.tova_dosbox.clear();
  environment.path = "/nonexistent";
  EXPECT_EQ(FindDosbox(environment, error), "");
  EXPECT_EQ(error, "DOS programs need a DOS emulator: install the dosbox package");
}

TEST(DosboxRunner, NeedsADisplayOrAVideoDriverOfTheUsersChoosing) {
  DosboxEnvironment environment;
  EXPECT_NE(DisplayProblem(environment).find("DISPLAY is not set"), std::string::npos);
  environment.display = ":0";
  EXPECT_EQ(DisplayProblem(environment), "");
  environment.display.clear();
  environment.sdl_videodriver = "dummy";
  EXPECT_EQ(DisplayProblem(environment), "");
}

// Real DOSBox runs, headless: two drives C: and D: under a temporary base, a throwaway HOME and
// scratch folders in a temporary directory of their own, so that what is left behind shows.
class DosboxRunTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"c/progs", "d/qb45", "home", "tmp", "bin", "outside"}) {
      fs::create_directories(base_ / dir);
    }
    const fs::path limited = base_ / "bin/dosbox-limited";
    std::ofstream(limited) << "#!/bin/sh\nexec timeout -k 5 " << kRunLimitSeconds
                           << " dosbox \"$@\"\n";
    fs::permissions(limited, fs::perms(0755));
    // What DOSBox inherits: no sound device and no X display here.
    environment_ = DosboxEnvironment::FromVariables({"PATH=/usr/local/bin:/usr/bin:/bin:/usr/games",
                                                     "HOME=" + (base_ / "home").string(),
                                                     "SDL_AUDIODRIVER=dummy"});
    environment_.tova_dosbox = limited.string();
    environment_.sdl_videodriver = "dummy";
    environment_.temporary_directory = (base_ / "tmp").string();
    Install("QB.EXE", "d/qb45/qb.exe");
    UseDrives("C=" + (base_ / "c").string() + ";D=" + (base_ / "d").string());
  }

  void Install(const std::string& fake, const std::string& relative) {
    fs::create_directories((base_ / relative).parent_path());
    fs::copy_file(fs::path(TOVA_DOS_PROGRAMS) / fake, base_ / relative,
                  fs::copy_options::overwrite_existing);
  }
  void UseDrives(const std::string& tova_drives) {
    std::string error;
    ASSERT_TRUE(drives_.Parse(tova_drives.c_str(), "", error)) << error;
  }

  // Runs the program and checks that the scratch folder went with the run.
  int Run(const std::string& relative_program,
          const std::string& tail,
          const std::string& relative_directory,
          std::string& error) {
    const DosProgram program{(base_ / relative_program).string(), tail,
                             (base_ / relative_directory).string()};
    printed_.clear();
    const int code = RunInDosbox(
        drives_, program, environment_, [this](std::string_view text) { printed_ += text; }, error);
    EXPECT_TRUE(fs::is_empty(base_ / "tmp")) << "a scratch folder was left behind";
    return code;
  }

  testing_support::TempTree tree_{"tova_dosrun"};
  fs::path base_ = tree_.Root();
  DriveTable drives_;
  DosboxEnvironment environment_;
  std::string printed_;
};

TEST_F(DosboxRunTest, FakeEnvironmentsGetTheirWholeCommandTailFromTheRightDirectory) {
  Install("QBX.EXE", "d/qbx/qbx.exe");
  const std::string qb_tail =
      " /RUN C:\\PROGS\\GAME.BAS /B /G /H /NOHI /C:512 /AH /L D:\\QB45\\QB.QLB /MBF /CMD "
      "run all Tests; then Stop, 100%";
  const std::string qbx_tail =
      " /RUN C:\\PROGS\\GAME.BAS /K:KEYS.KEY /B /EA /E:00000 /ES /G /H /NOHI /C:512 /AH /L "
      "D:\\QBX\\QBX.QLB /MBF /NOF /CMD Go";
  struct Case {
    std::string program;
    std::string tail;
    std::string dos_program;
  } cases[] = {{"d/qb45/qb.exe", qb_tail, "D:\\QB45\\QB.EXE"},
               {"d/qbx/qbx.exe", qbx_tail, "D:\\QBX\\QBX.EXE"}};
  for (const Case& c : cases) {
    std::string error;
    ASSERT_EQ(Run(c.program, c.tail, "c/progs", error), 0) << error;
    const auto args = ReadArgs(base_ / "c/progs");
    EXPECT_EQ(args.at("TAIL"), "[" + c.tail + "]");
    EXPECT_EQ(args.at("LEN"), std::to_string(c.tail.size()));
    EXPECT_EQ(args.at("TERM"), "0D");
    EXPECT_EQ(args.at("CWD"), "C:\\PROGS");
    EXPECT_EQ(args.at("PROG"), c.dos_program);
    EXPECT_EQ(printed_, "Running " + c.dos_program + " in the DOSBox window . . .");
    fs::remove(base_ / "c/progs/ARGS.TXT");
  }
}

TEST_F(DosboxRunTest, ExitCodesComeBack) {
  Install("EXITCODE.COM", "c/progs/exitcode.com");
  for (int code : {0, 1, 7, 200, 255}) {
    std::string error;
    EXPECT_EQ(Run("c/progs/exitcode.com", " " + std::to_string(code), "c/progs", error), code)
        << error;
  }
}

TEST_F(DosboxRunTest, TailsArriveAsWrittenUpToTheLongestDosPasses) {
  const std::string longest = " " + std::string(125, 'x');
  const std::string cases[] = {
      longest,
      " 100% \"quoted arg\" %PATH% %%",
      "/RUN",
  };
  const std::string arrived[] = {longest, cases[1], " /RUN"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string error;
    ASSERT_EQ(Run("d/qb45/qb.exe", cases[i], "c/progs", error), 0) << error;
    EXPECT_EQ(ReadArgs(base_ / "c/progs").at("TAIL"), "[" + arrived[i] + "]");
    fs::remove(base_ / "c/progs/ARGS.TXT");
  }
  // One more character, and our own check refuses before DOSBox starts.
  std::string error;
  EXPECT_EQ(Run("d/qb45/qb.exe", longest + "x", "c/progs", error), -1);
  EXPECT_NE(error.find("127 characters"), std::string::npos) << error;
  EXPECT_EQ(printed_, "");
  EXPECT_FALSE(fs::exists(base_ / "c/progs/ARGS.TXT"));
}

TEST_F(DosboxRunTest, HostPathsWithBlanksAndPercentsMountAndOutsideProgramsAreReached) {
  // "%" is legal in a DOS name, and DOSBox expands it in mounts and directories alike.
  fs::create_directories(base_ / "c drive 100%/50%OFF");
  UseDrives("C=" + (base_ / "c drive 100%").string() + ";D=" + (base_ / "d").string());
  Install("QB.EXE", "outside/qb.exe");
  std::string error;
  ASSERT_EQ(Run("outside/qb.exe", " x", "c drive 100%/50%OFF", error), 0) << error;
  const auto args = ReadArgs(base_ / "c drive 100%/50%OFF");
  EXPECT_EQ(args.at("CWD"), "C:\\50%OFF");
  EXPECT_EQ(args.at("PROG"), "X:\\QB.EXE");
}

TEST_F(DosboxRunTest, TheUsersOwnConfigurationsPlayNoPart) {
  // Either of these, read, would end DOSBox before the program runs.
  const std::string stop = "[autoexec]\nexit\n";
  fs::create_directories(base_ / "home/.dosbox");
  std::ofstream(base_ / "home/.dosbox/dosbox-0.74-3.conf") << stop;
  std::ofstream(base_ / "c/progs/dosbox.conf") << stop;
  const fs::path old_directory = fs::current_path();
  fs::current_path(base_ / "c/progs");
  std::string error;
  EXPECT_EQ(Run("d/qb45/qb.exe", "", "c/progs", error), 0) << error;
  fs::current_path(old_directory);
  EXPECT_TRUE(fs::exists(base_ / "c/progs/ARGS.TXT"));
}

TEST_F(DosboxRunTest, ADosboxThatDoesNotRunTheBatchIsReportedWithItsLog) {
  // The X11 driver without a display: DOSBox ends at once, with status 0.
  environment_.sdl_videodriver = "x11";
  std::string error;
  EXPECT_EQ(Run("d/qb45/qb.exe", "", "c/progs", error), -1);
  const std::string log = (base_ / "home/.local/state/tova/dosbox.log").string();
  EXPECT_EQ(error, "Cannot run QB.EXE: DOSBox failed to start (its output is in " + log + ")");
  EXPECT_NE(ReadText(log).find("SDL"), std::string::npos) << ReadText(log);
  // The host path is the log's to name.
  EXPECT_NE(ReadText(log).find("D:\\QB45\\QB.EXE is " + (base_ / "d/qb45/qb.exe").string()),
            std::string::npos)
      << ReadText(log);
}

TEST_F(DosboxRunTest, ALogThatCannotBeWrittenIsNamedAndNothingStarts) {
  std::ofstream(base_ / "state") << "a file, not a directory";
  environment_.state_home = (base_ / "state").string();
  std::string error;
  EXPECT_EQ(Run("d/qb45/qb.exe", "", "c/progs", error), -1);
  EXPECT_EQ(error, "Cannot run QB.EXE: cannot write the DOSBox log " +
                       (base_ / "state/tova/dosbox.log").string() + ": " + std::strerror(ENOTDIR));
  EXPECT_EQ(printed_, "");
  EXPECT_FALSE(fs::exists(base_ / "c/progs/ARGS.TXT"));
}

TEST_F(DosboxRunTest, CtrlCStopsDosbox) {
  Install("WAITKEY.COM", "c/progs/waitkey.com");
  // The signal comes the way the terminal sends it, to the process, once the program waits for
  // its key; this thread must not take it itself. The sentence names the key that was pressed.
  const struct {
    int signal;
    const char* key;
  } cases[] = {{SIGINT, "Ctrl-C"}, {SIGQUIT, "Ctrl-\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const fs::path started = base_ / "c/progs/ARGS.TXT";
    fs::remove(started);
    std::thread stop([&started, &c] {
      sigset_t stops;
      sigemptyset(&stops);
      sigaddset(&stops, SIGINT);
      sigaddset(&stops, SIGQUIT);
      pthread_sigmask(SIG_BLOCK, &stops, nullptr);
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
      while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kill(getpid(), c.signal);
    });
    const auto before = std::chrono::steady_clock::now();
    std::string error;
    const int code = Run("c/progs/waitkey.com", "", "c/progs", error);
    stop.join();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(error, std::string("WAITKEY.COM ended: DOSBox was stopped with ") + c.key);
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::seconds(kRunLimitSeconds / 2));
  }
}

TEST_F(DosboxRunTest, ATailThatWouldRedirectRunsNothingAndLeavesFilesWhole) {
  const std::string game = "10 PRINT \"HELLO\"\r\n";
  std::ofstream(base_ / "c/progs/GAME.BAS", std::ios::binary) << game;
  for (const char* tail : {" x >C:\\PROGS\\GAME.BAS", " x >>C:\\PROGS\\GAME.BAS",
                           " <C:\\PROGS\\GAME.BAS", " x | FIND \"A\" >C:\\PROGS\\GAME.BAS"}) {
    std::string error;
    EXPECT_EQ(Run("d/qb45/qb.exe", tail, "c/progs", error), -1) << tail;
    EXPECT_NE(error.find("which DOSBox would take as a redirection or a pipe"), std::string::npos)
        << error;
    EXPECT_EQ(printed_, "") << tail;
    EXPECT_EQ(ReadText(base_ / "c/progs/GAME.BAS"), game) << tail;
    EXPECT_FALSE(fs::exists(base_ / "c/progs/ARGS.TXT")) << tail;
  }
}

// The ends DOSBox may come to before the program's, each told apart: a fake DOSBox that ends
// once the batch has run this far (the window closed), and one that is killed.
TEST_F(DosboxRunTest, TheEndsOfARunCutShortAreToldApart) {
  struct Case {
    const char* body;
    std::string expected;
  } cases[] = {
      {"for last; do :; done\nd=$(dirname \"$last\")\necho go >\"$d/GO.TXT\"\nexit 0\n",
       "the DOSBox window was closed before QB.EXE ended"},
      // Before the batch reached the program: it did not start.
      {"kill -KILL $$\n", "Cannot run QB.EXE: DOSBox was killed by signal 9"},
  };
  for (const Case& c : cases) {
    const fs::path fake = base_ / "bin/fake-dosbox";
    std::ofstream(fake) << "#!/bin/sh\n" << c.body;
    fs::permissions(fake, fs::perms(0755));
    environment_.tova_dosbox = fake.string();
    std::string error;
    EXPECT_EQ(Run("d/qb45/qb.exe", "", "c/progs", error), -1) << c.body;
    EXPECT_EQ(error, c.expected);
  }
}

// The user's world inside the run: their variables and PATH in the environment, their settings
// (here the Sound Blaster's interrupt, which DOSBox shows in BLASTER) in force, and of their
// [autoexec] nothing else.
TEST_F(DosboxRunTest, TheUsersVariablesAndSettingsAreInForce) {
  const std::string config =
      "[sblaster]\nirq=5\n\n[autoexec] # mine\nmount c /nonexistent\nSET LIB=C:\\QB45\\LIB\n"
      "PATH Z:\\;C:\\QB45\nexit\n";
  DosWorld world;
  world.variables = ReadDosboxEnvironment(config);
  world.user_settings = WithoutAutoexec(config);
  world.search_path = DosVariableValue(world.variables, "PATH");
  const DosProgram program{(base_ / "d/qb45/qb.exe").string(), " x", (base_ / "c/progs").string()};
  std::string error;
  ASSERT_EQ(RunInDosbox(
                drives_, program, environment_, [](std::string_view) {}, error, world),
            0)
      << error;
  const std::string args = ReadText(base_ / "c/progs/ARGS.TXT");
  for (const char* line : {"ENV=LIB=C:\\QB45\\LIB\r\n", "ENV=PATH=Z:\\;C:\\QB45\r\n", " I5 "}) {
    EXPECT_NE(args.find(line), std::string::npos) << line << " not in\n" << args;
  }
  EXPECT_TRUE(fs::is_empty(base_ / "tmp"));
}

// DOSBox gets the user's settings first and the launch's after them, so that the launch's win.
TEST_F(DosboxRunTest, TheUsersSettingsComeFirstAndTheLaunchsAfterThem) {
  const fs::path record = base_ / "record";
  const fs::path fake = base_ / "bin/fake-dosbox";
  std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" << record.string() << "\"\n"
                      << "cat \"$2\" >>\"" << record.string() << "\"\n";
  fs::permissions(fake, fs::perms(0755));
  environment_.tova_dosbox = fake.string();
  DosWorld world;
  world.user_settings = WithoutAutoexec("[sdl]\nwaitonerror=true\n[autoexec]\nexit\n");
  const DosProgram program{(base_ / "d/qb45/qb.exe").string(), "", (base_ / "c/progs").string()};
  std::string error;
  EXPECT_EQ(RunInDosbox(
                drives_, program, environment_, [](std::string_view) {}, error, world),
            -1);
  const std::string recorded = ReadText(record);
  const std::size_t user = recorded.find("/USER.CONF\n");
  const std::size_t ours = recorded.find("/RUN.CONF\n");
  ASSERT_NE(user, std::string::npos) << recorded;
  ASSERT_NE(ours, std::string::npos) << recorded;
  EXPECT_LT(user, ours) << recorded;
  EXPECT_NE(recorded.find("\n[sdl]\nwaitonerror=true\n"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("exit"), std::string::npos) << recorded;
}

// A terminal that is never typed on; it notes whether it was given back.
class NotedTerminal final : public CellTerminal {
 public:
  explicit NotedTerminal(bool& closed) : closed_(closed) {}
  void ShowCells(std::span<const Cell>, int, int, const CursorState&, bool) override {}
  void ShowPicture(const IndexedPicture&) override {}
  void SetTextColours(const std::array<Rgb, 16>&) override {}
  int ReadBytes(char*, int, int timeout_ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return 0;
  }
  void Size(int& rows, int& cols) override {
    rows = 25;
    cols = 80;
  }
  void Close() override { closed_ = true; }

 private:
  bool& closed_;
};

// Whichever step a run in the terminal ends at, what it made is given back: the terminal, the
// scratch folder, the private X server and DOSBox (no process of the run is left, not even
// unreaped).
TEST_F(DosboxRunTest, EveryWayOutOfARunInTheTerminalGivesBackWhatItMade) {
  const fs::path no_program = base_ / "bin/not-a-program";
  std::ofstream(no_program) << "neither a script nor a program\n";
  fs::permissions(no_program, fs::perms(0755));
  const fs::path ends_at_once = base_ / "bin/ends-at-once";
  std::ofstream(ends_at_once) << "#!/bin/sh\nexit 0\n";
  fs::permissions(ends_at_once, fs::perms(0755));
  struct Case {
    const char* name;
    std::string dosbox;
    bool terminal_opens;
    const char* error_part;
  } cases[] = {
      {"the terminal cannot be taken over", environment_.tova_dosbox, false,
       "cannot show it in the terminal (no terminal here)"},
      {"DOSBox cannot be started", no_program.string(), true, "cannot start"},
      {"DOSBox ends before its screen shows", ends_at_once.string(), true, "DOSBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment_.tova_dosbox = c.dosbox;
    bool opened = false;
    bool closed = false;
    const CellTerminalOpener open = [&](std::string& error) -> std::unique_ptr<CellTerminal> {
      if (!c.terminal_opens) {
        error = "no terminal here";
        return nullptr;
      }
      opened = true;
      return std::make_unique<NotedTerminal>(closed);
    };
    const DosProgram program{(base_ / "d/qb45/qb.exe").string(), "", (base_ / "c/progs").string()};
    std::string error;
    EXPECT_EQ(RunInDosbox(
                  drives_, program, environment_, [](std::string_view) {}, error, DosWorld(), open),
              -1);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_EQ(opened, closed);
    EXPECT_TRUE(fs::is_empty(base_ / "tmp")) << "a scratch folder was left behind";
    EXPECT_EQ(Descendants(getpid()), std::vector<pid_t>());
  }
}

// Whether `pid` is gone (or only a zombie that nobody has reaped yet).
bool ProcessGone(const std::string& pid_text) {
  std::ifstream stat("/proc/" + pid_text + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return text.empty() || (close != std::string::npos && text.compare(close + 2, 1, "Z") == 0);
}

// An emulator that ignores SIGTERM and SIGHUP, as does what it starts, is killed with its
// process group after the grace; the interpreter then ends of the signal it was sent, with the
// scratch folder gone.
TEST_F(DosboxRunTest, AnEmulatorThatIgnoresTheEndIsKilledWithItsGroup) {
  // Forked as it is, so that the child runs in this fixture's directories.
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path emulator = base_ / "bin/trapping-dosbox";
  const fs::path pids = base_ / "pids";
  std::ofstream(emulator) << "#!/bin/sh\n"
                          << "trap '' TERM HUP\n"
                          << "sleep 600 &\n"
                          << "echo $$ $! >" << pids << ".new && mv " << pids << ".new " << pids
                          << "\nwait\n";
  fs::permissions(emulator, fs::perms(0755));
  environment_.tova_dosbox = emulator.string();
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    fs::remove(pids);
    const auto before = std::chrono::steady_clock::now();
    const auto run_until_signalled = [&] {
      std::thread sender([&pids, signal_number] {
        // The signal is the process's, as from outside: this thread must not take it itself,
        // or it ends the process before the interpreter can answer it.
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, signal_number);
        pthread_sigmask(SIG_BLOCK, &own, nullptr);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
        while (!fs::exists(pids) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(getpid(), signal_number);
      });
      sender.detach();
      std::string error;
      const DosProgram program{(base_ / "d/qb45/qb.exe").string(), "",
                               (base_ / "c/progs").string()};
      RunInDosbox(
          drives_, program, environment_, [](std::string_view) {}, error);
      std::_Exit(0);
    };
    EXPECT_EXIT(run_until_signalled(), testing::KilledBySignal(signal_number), "") << signal_number;
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, kDosboxStopGrace) << signal_number;
    EXPECT_LT(took, kDosboxStopGrace + std::chrono::seconds(10)) << signal_number;
    EXPECT_TRUE(fs::is_empty(base_ / "tmp")) << "a scratch folder was left behind";
    std::ifstream listed(pids);
    std::string shell_pid, sleep_pid;
    listed >> shell_pid >> sleep_pid;
    ASSERT_FALSE(sleep_pid.empty());
    // Orphans are reaped by whoever adopts them, a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(ProcessGone(shell_pid) && ProcessGone(sleep_pid)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ProcessGone(shell_pid)) << shell_pid;
    EXPECT_TRUE(ProcessGone(sleep_pid)) << sleep_pid;
  }
}

}  // namespace
}  // namespace tova
