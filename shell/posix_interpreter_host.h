// The command interpreter's outside world on a POSIX machine: the terminal on standard input
// and output, the environment, and programs started as child processes or in place of this one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dosbox_environment.h"
#include "dos/dosbox_plan.h"
#include "dos/dosbox_runner.h"
#include "platform/dos_view/disk.h"
#include "shell/command_interpreter.h"

namespace tova {

class PosixInterpreterHost final : public InterpreterHost {
 public:
  // DOS programs run with `disk`'s drive table, from its current directory, in `world` (read
  // when first needed if it is not known), and in the terminal that `open_terminal` takes over
  // (without it, or with TOVA_DOS_WINDOW, in DOSBox's window). `environment` is what the
  // interpreter reads and what the programs it starts get.
  explicit PosixInterpreterHost(const Disk& disk,
                                DosWorld world = DosWorld(),
                                CellTerminalOpener open_terminal = {},
                                DosboxEnvironment environment = DosboxEnvironment::FromProcess())
      : disk_(disk),
        world_(std::move(world)),
        open_terminal_(std::move(open_terminal)),
        environment_(std::move(environment)) {}

  // Shows control characters as glyphs, in the locale's character set.
  void Print(std::string_view text) override;
  void EndLine() override;
  // Clears the screen when standard output is a terminal.
  void ClearScreen() override;
  // One key from the terminal in raw mode; Ctrl-C counts as a key. A signal that ends the
  // process meanwhile gives the terminal its modes back first.
  void WaitForKey() override;
  std::string EnvironmentValue(std::string_view name) override;
  // The world's.
  std::string DosSearchPath() override { return World().search_path; }
  bool IsLauncher(const std::string& path) override;
  // A child process in this process group, with the signal state a shell would give it; the
  // terminal's modes are restored when it ends.
  int RunHostProgram(const std::string& path,
                     const std::vector<std::string>& argv,
                     std::string& error) override;
  // In DOSBox (see dosbox_runner.h), waiting for it.
  int RunDosProgram(const DosCommand& command, std::string& error) override;
  // execv; a script without a "#!" line runs through /bin/sh.
  void ReplaceProcess(const std::string& path,
                      const std::vector<std::string>& argv,
                      std::string& error) override;

 private:
  // The world, read now if it is not known yet.
  const DosWorld& World();
  // The world for a run: its settings as the configuration holds them now.
  const DosWorld& RunWorld();

  const Disk& disk_;
  DosWorld world_;
  CellTerminalOpener open_terminal_;
  DosboxEnvironment environment_;
};

// Runs the stuffed keystrokes (up to the carriage return) as one typed command line with the
// real terminal and processes, in `environment`. Returns the exit status; does not return when
// it starts the launcher again, which replaces the process.
int RunTypedCommand(Disk& disk,
                    std::string_view keystrokes,
                    const DosWorld& world = DosWorld(),
                    CellTerminalOpener open_terminal = {},
                    DosboxEnvironment environment = DosboxEnvironment::FromProcess());

}  // namespace tova
