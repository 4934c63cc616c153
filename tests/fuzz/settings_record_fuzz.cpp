// Any 503 bytes as the settings record: loaded from the executable, shown on both parameter
// screens and written as both launch scripts, or refused with a reason (on F7 too, without
// leaving the launcher). A shown value stays inside its field, and a script that is written
// always runs the environment once and then brings the launcher back.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/launch_script.h"
#include "core/launcher.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "platform/dos_view/disk.h"
#include "shell/command_interpreter.h"
#include "stub_interpreter_host.h"

namespace tova::fuzz {
namespace {

namespace fs = std::filesystem;

// Where each screen shows a value: window row, window column, width.
struct Field {
  int row;
  int col;
  int width;
};
constexpr int kQbLeft = 10, kQbxLeft = 6, kWindowTop = 2;
constexpr Field kQbFields[] = {{2, 20, 3},  {3, 20, 12},  {4, 20, 3},   {5, 20, 3},   {6, 20, 3},
                               {7, 20, 3},  {8, 20, 5},   {9, 20, 3},   {10, 20, 12}, {11, 20, 3},
                               {12, 20, 3}, {13, 20, 32}, {15, 20, 39}, {16, 20, 12}, {17, 20, 39}};
constexpr Field kQbxFields[] = {
    {2, 20, 3}, {3, 20, 3},   {4, 20, 5},   {5, 20, 3},   {6, 20, 3},   {7, 20, 5},   {8, 20, 3},
    {9, 20, 3}, {10, 20, 32}, {14, 20, 39}, {15, 20, 39}, {16, 20, 12}, {17, 20, 39}, {2, 52, 12},
    {3, 52, 3}, {4, 52, 12},  {5, 52, 3},   {6, 52, 3},   {7, 52, 3},   {8, 52, 3},   {9, 52, 12}};

template <std::size_t N>
bool InField(const Field (&fields)[N], int window_left, int row, int col) {
  return std::any_of(std::begin(fields), std::end(fields), [&](const Field& f) {
    return row == kWindowTop + f.row && col >= window_left + f.col &&
           col < window_left + f.col + f.width;
  });
}

struct Scene {
  fs::path executable;  // holds the record
  fs::path start;       // drive C:, where the launcher starts and the scripts go
  fs::path launcher;    // the host program that stands for tova there
};

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    const fs::path root = ScratchDirectory();
    fs::create_directories(root / "exe");
    fs::create_directories(root / "start");
    s.executable = root / "exe" / "TOVA.EXE";
    s.start = root / "start";
    s.launcher = s.start / "tova";
    WriteFile(s.launcher, "#!/bin/sh\n");
    fs::permissions(s.launcher, fs::perms::owner_all);
    WriteFile(s.start / "QB.EXE", std::string("MZ") + std::string(62, '\0'));
    WriteFile(s.start / "QBX.EXE", std::string("MZ") + std::string(62, '\0'));
    return s;
  }();
  return scene;
}

void WriteExecutable(const fs::path& path, const LaunchSettings& record) {
  // e_cblp = 64, e_cp = 1: the record follows a 64-byte header.
  std::string bytes(64, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[2] = 64;
  bytes[4] = 1;
  bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  bytes += "\r\n\x1a";
  WriteFile(path, bytes);
}

// The frames shown with the record loaded: the start-up mode's screen, then the other one.
struct Frames {
  VideoMemory first;
  VideoMemory second;
  bool first_is_qbx = false;
  std::string start_drive;
  std::string start_dir;
  LaunchSettings settings{};
};

Frames ShowBothScreens(const LaunchSettings& record) {
  const Scene& scene = TheScene();
  WriteExecutable(scene.executable, record);
  HeadlessBackend backend;
  Console console(backend);
  Disk disk;
  std::string error;
  FUZZ_CHECK(disk.Configure(("C=" + scene.start.string()).c_str(), scene.start.string(),
                            scene.start.string(), error),
             error);
  Launcher launcher(console, disk);
  FUZZ_CHECK(launcher.Start(scene.executable.string(), false, error), error);
  Frames frames;
  frames.first_is_qbx = launcher.OnQbxScreen();
  // The loaded record is the file's, but for a mode flag that is neither screen's.
  LaunchSettings expected = record;
  if (expected.ModeFlag[0] != 'B') {
    expected.ModeFlag[0] = 'Q';
  }
  FUZZ_CHECK(std::memcmp(&launcher.settings, &expected, sizeof expected) == 0,
             "the record loaded is not the record in the file");
  backend.Key(key::kF9).Key(key::kF9);
  int loop_state = kKeepLooping;
  launcher.RunParameterScreen(loop_state);
  launcher.RunParameterScreen(loop_state);
  FUZZ_CHECK(loop_state == kKeepLooping, "F9 ended the key loop");
  FUZZ_CHECK(backend.Deliveries().size() == 2, "the screens did not read their keys");
  frames.first = backend.Deliveries()[0].shown.screen;
  frames.second = backend.Deliveries()[1].shown.screen;
  frames.start_drive = launcher.StartDrive;
  frames.start_dir = launcher.StartDir;
  frames.settings = launcher.settings;
  frames.settings.ModeFlag[0] = record.ModeFlag[0];
  // F7 ends the loop only for a script that can be written; otherwise a box says why, and the
  // settings stay as they were.
  backend.Key(key::kF7).Key(key::kEsc);
  launcher.RunParameterScreen(loop_state);
  const bool writable =
      ScriptValuesArePrintable(launcher.settings, frames.start_drive, frames.start_dir) &&
      ScriptCommandLineIsPlain(launcher.settings);
  FUZZ_CHECK((loop_state == kLaunch) == writable, "F7 and the script writer disagree");
  FUZZ_CHECK(
      std::memcmp(&launcher.settings.QbSwitchRun, &record.QbSwitchRun, sizeof record - 1) == 0,
      "F7 changed the settings");
  return frames;
}

const Frames& Baseline(bool qbx_first) {
  static const Frames qb_first = ShowBothScreens(ShippedSettings());
  static const Frames qbx = [] {
    LaunchSettings shipped = ShippedSettings();
    shipped.ModeFlag[0] = 'B';
    return ShowBothScreens(shipped);
  }();
  return qbx_first ? qbx : qb_first;
}

// Every cell outside the value fields is as the shipped record shows it.
void CheckOnlyFieldsDiffer(const VideoMemory& shown, const VideoMemory& baseline, bool qbx) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const bool field =
          qbx ? InField(kQbxFields, kQbxLeft, row, col) : InField(kQbFields, kQbLeft, row, col);
      FUZZ_CHECK(field || shown.At(row, col) == baseline.At(row, col),
                 "a value reached the cell at row " + std::to_string(row) + ", column " +
                     std::to_string(col) + (qbx ? " of the QBX screen" : " of the QB screen"));
    }
  }
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// A script that was written runs as DOS would run it: the environment once, then back to the
// start directory and the launcher again.
void CheckScriptRuns(std::string_view script_command,
                     std::string_view environment,
                     const std::string& command_line,
                     const Frames& frames) {
  const Scene& scene = TheScene();
  Disk disk;
  std::string error;
  FUZZ_CHECK(disk.Configure(("C=" + scene.start.string()).c_str(), scene.start.string(),
                            scene.start.string(), error),
             error);
  StubInterpreterHost host("", scene.launcher);
  CommandInterpreter interpreter(disk, host);
  interpreter.RunCommandLine(script_command);
  const std::string what =
      std::string(script_command) + " with the command line \"" + command_line + "\"";
  FUZZ_CHECK(host.started.size() == 2, what + " did not run exactly two programs");
  const auto& run = host.started[0];
  FUZZ_CHECK(run.kind == StubInterpreterHost::Started::Kind::kDos &&
                 fs::path(run.path).filename() == std::string(environment) + ".EXE",
             what + " did not run " + std::string(environment) + " first");
  FUZZ_CHECK(run.tail == WithoutTrailingBlanks(command_line.substr(environment.size())),
             what + " passed \"" + run.tail + "\"");
  FUZZ_CHECK(host.started[1].kind == StubInterpreterHost::Started::Kind::kReplace,
             what + " did not start the launcher again");
  FUZZ_CHECK(disk.HostCurrentDirectory() == scene.start.string(),
             what + " did not lead back to " + frames.start_drive + ":" + frames.start_dir);
}

void CheckScript(bool qbx, const Frames& frames) {
  const Scene& scene = TheScene();
  const std::string_view name = qbx ? kQbxScriptName : kQbScriptName;
  const fs::path path = scene.start / std::string(name);
  std::error_code ignored;
  fs::remove(path, ignored);
  std::string error;
  const bool written =
      qbx ? WriteQbxScript(frames.settings, frames.start_drive, frames.start_dir, error)
          : WriteQbScript(frames.settings, frames.start_drive, frames.start_dir, error);
  if (!written) {
    FUZZ_CHECK(error.find(name) != std::string::npos,
               "a refused script does not say which: \"" + error + "\"");
    fs::remove(path, ignored);
    return;
  }
  const std::string command_line =
      qbx ? QbxCommandLine(frames.settings) : QbCommandLine(frames.settings);
  FUZZ_CHECK(ReadFile(path) == LaunchScriptText(command_line, frames.start_drive, frames.start_dir),
             std::string(name) + " does not hold its script");
  CheckScriptRuns(qbx ? kQbxScriptCommand : kQbScriptCommand, qbx ? "QBX" : "QB", command_line,
                  frames);
  fs::remove(path, ignored);
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  const KeepWorkingDirectory keep;
  LaunchSettings record;
  std::memset(&record, ' ', sizeof record);
  std::memcpy(&record, data, std::min(size, sizeof record));

  const Frames frames = ShowBothScreens(record);
  const Frames& baseline = Baseline(frames.first_is_qbx);
  CheckOnlyFieldsDiffer(frames.first, baseline.first, frames.first_is_qbx);
  CheckOnlyFieldsDiffer(frames.second, baseline.second, !frames.first_is_qbx);
  CheckScript(false, frames);
  CheckScript(true, frames);
  return 0;
}
