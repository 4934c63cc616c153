// Random command lines and batch files into the command interpreter, over a small tree of
// drives with DOS programs, host programs, batch files and the launcher, with nothing really
// started. Whatever the input, only files that exist on a drive or in PATH are started, each
// as what its content makes it; the current directory stays on a drive; every error of the
// interpreter's own waits for its key; and no file is written.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "dos/dosbox_plan.h"
#include "fuzz_support.h"
#include "platform/dos_view/disk.h"
#include "shell/command_interpreter.h"
#include "stub_interpreter_host.h"

namespace tova::fuzz {
namespace {

namespace fs = std::filesystem;

struct Scene {
  fs::path c;    // drive C:, where the interpreter starts
  fs::path d;    // drive D:
  fs::path bin;  // the only directory of PATH
  fs::path launcher;
  std::string drives;
  std::set<std::string> tree;  // every entry below the scratch directory
};

std::set<std::string> ListTree(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(fs::relative(entry.path(), root).string());
  }
  return entries;
}

void Executable(const fs::path& path, std::string_view content) {
  WriteFile(path, content);
  fs::permissions(path, fs::perms::owner_all);
}

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    const fs::path root = ScratchDirectory();
    s.c = root / "c";
    s.d = root / "d";
    s.bin = root / "bin";
    for (const fs::path& dir : {s.c / "SUB" / "DEEP", s.d / "TOOLS", s.bin}) {
      fs::create_directories(dir);
    }
    const std::string mz = std::string("MZ") + std::string(62, '\0');
    std::string pe = mz;
    pe[0x3c] = 0x40;
    pe += std::string("PE\0\0", 4);
    WriteFile(s.c / "QB.EXE", mz);
    WriteFile(s.c / "TOOL.COM", "\xcd\x20");
    WriteFile(s.c / "WIN.EXE", pe);
    WriteFile(s.c / "README", "not a program");
    Executable(s.c / "prog", "#!/bin/sh\n");
    Executable(s.c / "SUB" / "DEEP" / "Deep", "#!/bin/sh\n");
    Executable(s.c / "mzhost", mz);
    s.launcher = s.c / "tova";
    Executable(s.launcher, "#!/bin/sh\n");
    WriteFile(s.d / "TOOLS" / "QBX.EXE", mz);
    Executable(s.bin / "qbx", "#!/bin/sh\n");
    Executable(s.bin / "Path.Tool", "#!/bin/sh\n");
    // The batch files the input fills in.
    WriteFile(s.c / "A.BAT", "");
    WriteFile(s.c / "SUB" / "b.bat", "");
    WriteFile(s.d / "TOOLS" / "C.BAT", "");
    s.drives = "C=" + s.c.string() + ";D=" + s.d.string() + ";E=" + (root / "missing").string();
    s.tree = ListTree(root);
    return s;
  }();
  return scene;
}

bool Within(const fs::path& path, const fs::path& root) {
  const std::string p = path.string();
  const std::string r = root.string();
  return p == r || (p.starts_with(r) && p[r.size()] == '/');
}

void CheckStarted(const StubInterpreterHost::Started& run, const Scene& scene) {
  if (run.kind == StubInterpreterHost::Started::Kind::kDos && run.path.starts_with("Z:\\")) {
    const std::span<const std::string_view> own = DosboxOwnPrograms();
    FUZZ_CHECK(std::find(own.begin(), own.end(), run.path.substr(3)) != own.end(),
               "ran " + run.path + ", which is none of DOSBox's own programs");
    return;
  }
  const fs::path path = fs::weakly_canonical(run.path);
  FUZZ_CHECK(fs::is_regular_file(path), "started " + run.path + ", which is no file");
  const bool in_path = path.parent_path() == scene.bin;
  FUZZ_CHECK(Within(path, scene.c) || Within(path, scene.d) || in_path,
             "started " + run.path + ", which is on no drive and not in PATH");
  const std::string head = ReadFile(path).substr(0, 2);
  switch (run.kind) {
    case StubInterpreterHost::Started::Kind::kDos: {
      const bool com = path.extension() == ".COM" || path.extension() == ".com";
      // A batch file runs in DOSBox only from a DOS drive.
      const bool bat = (path.extension() == ".BAT" || path.extension() == ".bat") &&
                       (Within(path, scene.c) || Within(path, scene.d));
      FUZZ_CHECK(head == "MZ" || com || bat, "ran " + run.path + " as a DOS program");
      FUZZ_CHECK(path.filename() != "WIN.EXE", "ran a Windows program as a DOS program");
      break;
    }
    case StubInterpreterHost::Started::Kind::kHost:
    case StubInterpreterHost::Started::Kind::kReplace:
      FUZZ_CHECK(access(path.c_str(), X_OK) == 0 && head != "MZ",
                 "ran " + run.path + " as a host program");
      FUZZ_CHECK(!run.argv.empty() && run.argv[0] == run.path, "argv[0] is not the program");
      for (std::size_t i = 1; i < run.argv.size(); ++i) {
        FUZZ_CHECK(!run.argv[i].empty() && run.argv[i].find_first_of(" \t") == std::string::npos,
                   "an argument \"" + run.argv[i] + "\" that is not one word");
      }
      FUZZ_CHECK(
          (run.kind == StubInterpreterHost::Started::Kind::kReplace) == (path == scene.launcher),
          "the process was replaced by another program than the launcher, or the "
          "launcher was run beside it");
      break;
  }
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  const KeepWorkingDirectory keep;
  const Scene& scene = TheScene();
  // The typed line, then the contents of the three batch files.
  const std::vector<std::string_view> parts = SplitInput(AsText(data, size), '\0', 4);
  const fs::path batches[] = {scene.c / "A.BAT", scene.c / "SUB" / "b.bat",
                              scene.d / "TOOLS" / "C.BAT"};
  for (std::size_t i = 0; i < 3; ++i) {
    WriteFile(batches[i], i + 1 < parts.size() ? parts[i + 1] : std::string_view());
  }
  Disk disk;
  std::string error;
  FUZZ_CHECK(disk.Configure(scene.drives.c_str(), "", scene.c.string(), error), error);
  StubInterpreterHost host(scene.bin.string(), scene.launcher);
  CommandInterpreter interpreter(disk, host);
  // What the launcher stuffs ends at the carriage return.
  const std::string_view line = parts[0].substr(0, parts[0].find('\r'));
  interpreter.RunCommandLine(line);

  for (const auto& run : host.started) {
    CheckStarted(run, scene);
  }
  const fs::path current = disk.HostCurrentDirectory();
  FUZZ_CHECK(Within(current, scene.c) || Within(current, scene.d) ||
                 current == ScratchDirectory() / "missing",
             "the current directory " + current.string() + " is on no drive");
  FUZZ_CHECK(Count(host.printed, "Press any key to continue . . .") ==
                 static_cast<std::size_t>(host.key_waits),
             "an error that did not wait for its key, or a wait without an error");
  FUZZ_CHECK(host.batch_lines <= StubInterpreterHost::kBatchLineBudget + 1,
             "the batch went on after it was broken off");
  FUZZ_CHECK(ListTree(ScratchDirectory()) == scene.tree, "the interpreter changed the tree");
  return 0;
}
