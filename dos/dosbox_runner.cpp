#include "dos/dosbox_runner.h"

#include <signal.h>

#include "dos/dos_run.h"

namespace tova {
namespace {

// The run from its first step to its last: the program's exit code, or -1 with `error` the
// sentence for the user; what the run made is given back on the way out.
int RunOnce(const DriveTable& drives,
            const DosProgram& program,
            const DosboxEnvironment& environment,
            const std::function<void(std::string_view)>& print,
            std::string& error,
            const DosWorld& world,
            const CellTerminalOpener& open_terminal,
            int& exit_signal) {
  DosRun run(environment, world, open_terminal && !WantsDosboxWindow(environment));
  if (!run.PrepareTheWay(drives, program, error) || !run.WriteRunFiles(error) ||
      !run.Start(open_terminal, print, error)) {
    error = CannotRunSentence(DosProgramName(program), error);
    return -1;
  }
  run.Wait();
  exit_signal = run.ExitSignal();
  return run.DescribeOutcome(DosProgramName(program), error);
}

}  // namespace

int RunInDosbox(const DriveTable& drives,
                const DosProgram& program,
                const DosboxEnvironment& environment,
                const std::function<void(std::string_view)>& print,
                std::string& error,
                const DosWorld& world,
                const CellTerminalOpener& open_terminal) {
  int exit_signal = 0;
  const int result =
      RunOnce(drives, program, environment, print, error, world, open_terminal, exit_signal);
  if (exit_signal != 0) {
    // Asked to end while DOSBox ran: DOSBox is stopped and the folder removed; now end.
    signal(exit_signal, SIG_DFL);
    raise(exit_signal);
  }
  return result;
}

}  // namespace tova
