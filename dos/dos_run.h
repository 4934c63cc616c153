// One run of a DOS program in DOSBox, and all that the run makes: its scratch folder, its log,
// the private X server, the terminal taken over, and DOSBox itself. The runner takes it through
// its steps in order; a step that fails ends the run, and the destructor gives back whatever was
// made, on every way out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dosbox_environment.h"
#include "dos/dosbox_logo.h"
#include "dos/dosbox_plan.h"
#include "dos/private_x_server.h"
#include "dos/scratch_folder.h"
#include "dos/xtest_keyboard.h"
#include "platform/console/cell_terminal.h"
#include "platform/dos_view/drive_table.h"
#include "platform/process/terminal_modes.h"
#include "platform/process/waited_signals.h"

namespace tova {

// Takes the terminal over for a DOS program's screen; nullptr with `error` saying why.
using CellTerminalOpener = std::function<std::unique_ptr<CellTerminal>(std::string& error)>;

// What became of DOSBox.
struct DosboxOutcome {
  bool started = false;
  bool stopped = false;  // by Ctrl-C (or Ctrl-\), or the stop key in the terminal
  int stop_signal = 0;   // SIGINT (Ctrl-C) or SIGQUIT (Ctrl-\) that stopped the window's DOSBox
  bool killed = false;   // by us, when it did not end on SIGTERM within the grace
  int exit_signal = 0;   // SIGTERM or SIGHUP that reached the interpreter meanwhile
  int wait_status = 0;   // as waitpid gave it
  std::string error;     // why it could not be started, or its screen not shown
};

class DosRun {
 public:
  using Printer = std::function<void(std::string_view)>;

  // `in_terminal`: the program's screen is shown in the terminal, else in DOSBox's window.
  DosRun(const DosboxEnvironment& environment, const DosWorld& world, bool in_terminal);
  // Gives the terminal back, ends DOSBox and the X server, closes the log, removes the folder.
  ~DosRun();
  DosRun(const DosRun&) = delete;
  DosRun& operator=(const DosRun&) = delete;

  // Finds DOSBox, plans the DOS side, makes the scratch folder and opens the log; in the
  // terminal, launches the private X server, which starts while the next steps go on.
  [[nodiscard]] bool PrepareTheWay(const DriveTable& drives,
                                   const DosProgram& program,
                                   std::string& error);
  // The configurations, the batch file and (in the terminal) the screen marker.
  [[nodiscard]] bool WriteRunFiles(std::string& error);
  // In the terminal, takes it over and the keys' way with it (false with `error` when it
  // cannot); in the window, tells `print`. Then starts DOSBox: one that cannot be started is
  // the run's outcome.
  [[nodiscard]] bool Start(const CellTerminalOpener& open_terminal,
                           const Printer& print,
                           std::string& error);
  // Waits for DOSBox to end (showing its screen in the terminal), and gives the terminal back.
  void Wait();
  // The program's exit code, or -1; `error` the sentence for a run that ended before the
  // program did (DosRunEndSentence), which names it `dos_name`.
  int DescribeOutcome(std::string_view dos_name, std::string& error) const;
  // SIGTERM or SIGHUP, when one asked the interpreter to end while DOSBox ran; else 0.
  int ExitSignal() const { return outcome_.exit_signal; }

 private:
  [[nodiscard]] bool OpenLog(std::string& error);
  void NoteInLog(const std::string& note) const;
  void LaunchXServer();
  [[nodiscard]] bool TakeTerminalOver(const CellTerminalOpener& open_terminal, std::string& error);
  void ConnectXKeys();
  [[nodiscard]] bool WriteTerminalFiles(std::string& error);
  void StartDosbox();
  void WaitInWindow();
  void GiveBackTerminal();
  void EndDosbox();

  const DosboxEnvironment& environment_;
  const DosWorld& world_;
  const bool in_terminal_;

  std::string dosbox_;
  DosRunPlan plan_;
  ScratchFolder scratch_;
  std::string log_path_;
  bool log_kept_ = false;  // in the user's state directory, not the scratch folder
  int log_fd_ = -1;

  PrivateXServer x_server_;
  bool x_launched_ = false;
  std::string x_problem_;      // why the keys go through the BIOS only
  bool mapper_known_ = false;  // the DOSBox in use takes our mapper file
  bool logo_known_ = false;    // DOSBox 0.74, whose start-up logo is cut short in the terminal

  std::vector<std::string> arguments_;           // DOSBox's, after its name
  std::vector<std::string> dosbox_environment_;  // its whole environment

  std::optional<TerminalModesGuard> modes_;  // as found when the run began
  std::unique_ptr<CellTerminal> terminal_;
  std::unique_ptr<XTestKeyboard> x_keys_;

  std::optional<WaitedSignals> signals_;  // while DOSBox runs
  pid_t dosbox_pid_ = -1;                 // until reaped
  std::optional<DosboxLogoCut> logo_;     // in the terminal, from DOSBox's start
  DosboxOutcome outcome_;
};

}  // namespace tova
