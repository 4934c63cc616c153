// What the command interpreter adds to DOSBox's own start when it runs a DOS program: the search,
// the checks, the scratch folder with its two files, and the clean-up. Three figures, wall clock,
// DOSBox headless (dummy video and sound drivers, a throwaway HOME):
//   DosboxAlone: DOSBox started directly with a configuration and batch file written beforehand,
//     running the same fake program the same way;
//   ThroughInterpreter: the typed command line run by the interpreter, DOSBox included;
//   InterpreterWithoutDosbox: the same with /bin/true standing in for DOSBox, so everything but
//     DOSBox itself (the run then ends as "DOSBox did not finish").
// The interpreter's share is ThroughInterpreter - DosboxAlone, and InterpreterWithoutDosbox on its
// own; both are held to 50 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dosbox_runner.h"
#include "platform/dos_view/disk.h"
#include "shell/command_interpreter.h"

namespace {

namespace fs = std::filesystem;

// The interpreter's outside world with DOS programs run in DOSBox and the output dropped.
class BenchHost final : public tova::InterpreterHost {
 public:
  explicit BenchHost(const tova::Disk& disk) : disk_(disk) {}
  void Print(std::string_view) override {}
  void EndLine() override {}
  void ClearScreen() override {}
  void WaitForKey() override {}
  std::string EnvironmentValue(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::string() : value;
  }
  bool IsLauncher(const std::string&) override { return false; }
  int RunHostProgram(const std::string&, const std::vector<std::string>&, std::string&) override {
    return -1;
  }
  int RunDosProgram(const tova::DosCommand& command, std::string& error) override {
    tova::DosProgram program{command.host_path, command.tail, disk_.HostCurrentDirectory()};
    program.dos_path = command.dos_path;
    program.echo_on = command.echo_on;
    return tova::RunInDosbox(
        disk_.Drives(), program, tova::DosboxEnvironment::FromProcess(), [](std::string_view) {},
        error);
  }
  void ReplaceProcess(const std::string&, const std::vector<std::string>&, std::string&) override {}

 private:
  const tova::Disk& disk_;
};

// C:\PROGS holds the fake program; the drive is a temporary directory.
struct Workspace {
  Workspace() {
    char pattern[] = "/tmp/tova-dosbox-bench-XXXXXX";
    base = mkdtemp(pattern);
    fs::create_directories(base / "c/progs");
    fs::create_directories(base / "home");
    fs::create_directories(base / "tmp");
    fs::copy_file(fs::path(TOVA_DOS_PROGRAMS) / "ARGECHO.COM", base / "c/progs/argecho.com");
    setenv("HOME", (base / "home").c_str(), 1);
    setenv("TMPDIR", (base / "tmp").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("TOVA_DOSBOX");
    std::string error;
    const std::string drives = "C=" + (base / "c").string();
    if (!disk.Configure(drives.c_str(), "", (base / "c/progs").string(), error)) {
      std::abort();
    }
  }
  ~Workspace() {
    fs::current_path("/");
    fs::remove_all(base);
  }
  fs::path base;
  tova::Disk disk;
};

Workspace& TheWorkspace() {
  static Workspace workspace;
  return workspace;
}

constexpr const char* kCommand = "ARGECHO /RUN C:\\PROGS\\GAME.BAS /CMD hello";

void BM_DosboxAlone(benchmark::State& state) {
  Workspace& workspace = TheWorkspace();
  tova::DosRunPlan plan;
  std::string error;
  const tova::DosProgram program{(workspace.base / "c/progs/argecho.com").string(),
                                 " /RUN C:\\PROGS\\GAME.BAS /CMD hello",
                                 (workspace.base / "c/progs").string()};
  if (!tova::PlanDosRun(workspace.disk.Drives(), program, plan, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const fs::path scratch = workspace.base / "scratch";
  fs::create_directories(scratch);
  std::ofstream(scratch / "RUN.CONF") << tova::DosboxConfigText(plan, scratch.string());
  std::ofstream(scratch / "RUN.BAT") << tova::DosRunBatchText(plan);
  const std::string config = (scratch / "RUN.CONF").string();
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("dosbox", "dosbox", "-conf", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!fs::exists(scratch / "RC.TXT")) {
      state.SkipWithError("DOSBox did not run the batch file");
      return;
    }
    fs::remove(scratch / "RC.TXT");
  }
  fs::remove_all(scratch);
}

void RunThroughInterpreter(benchmark::State& state, const char* dosbox) {
  Workspace& workspace = TheWorkspace();
  if (dosbox != nullptr) {
    setenv("TOVA_DOSBOX", dosbox, 1);
  }
  BenchHost host(workspace.disk);
  tova::CommandInterpreter interpreter(workspace.disk, host);
  (void)interpreter.RunCommandLine("ECHO OFF");
  for (auto _ : state) {
    const int status = interpreter.RunCommandLine(kCommand);
    if (dosbox == nullptr && status != 0) {
      state.SkipWithError("the program did not run");
      break;
    }
  }
  unsetenv("TOVA_DOSBOX");
}

void BM_ThroughInterpreter(benchmark::State& state) {
  RunThroughInterpreter(state, nullptr);
}

void BM_InterpreterWithoutDosbox(benchmark::State& state) {
  RunThroughInterpreter(state, "/bin/true");
}

BENCHMARK(BM_DosboxAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);
BENCHMARK(BM_ThroughInterpreter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);
BENCHMARK(BM_InterpreterWithoutDosbox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
