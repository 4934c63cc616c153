// The command interpreter that runs what the launcher stuffed into the keyboard buffer once its
// loop has ended, as the DOS command interpreter would: built-in commands, a search of the
// current directory and PATH, batch files, host programs run with the terminal handed over, and
// DOS programs run in DOSBox.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_view/disk.h"

namespace tova {

// A DOS program or batch file for DOSBox.
struct DosCommand {
  std::string host_path;  // empty for one of DOSBox's own programs
  std::string dos_path;   // one of DOSBox's own, on its drive Z: ("Z:\MEM.COM"); else empty
  std::string tail;       // its leading blank included
  bool echo_on = false;   // a batch file starts with the interpreter's echo state
};

// The interpreter's outside world: the terminal, processes and the environment
// (posix_interpreter_host.h). Tests replace it, so that the command table and the search order
// run without starting anything.
class InterpreterHost {
 public:
  virtual ~InterpreterHost() = default;
  // Writes text on the current line. Every control character in it (a line feed or an escape
  // too) is shown as its glyph, never acted on: names and batch lines come from outside.
  virtual void Print(std::string_view text) = 0;
  // Ends the current line.
  virtual void EndLine() = 0;
  virtual void ClearScreen() = 0;
  // Waits for one key; returns at once when there is no terminal to read from.
  virtual void WaitForKey() = 0;
  // The value of an environment variable, empty when unset.
  virtual std::string EnvironmentValue(std::string_view name) = 0;
  // The DOS search path ("C:\QB45;Z:\"), searched after the current directory and before
  // PATH; empty when there is none.
  virtual std::string DosSearchPath() { return std::string(); }
  // Whether the host file at `path` is the launcher's own executable.
  virtual bool IsLauncher(const std::string& path) = 0;
  // Runs the host program at `path` with `argv` (argv[0] included) in the process's current
  // directory, hands it the terminal and waits. Returns its exit status, or -1 with `error`
  // set when it could not be started.
  virtual int RunHostProgram(const std::string& path,
                             const std::vector<std::string>& argv,
                             std::string& error) = 0;
  // Runs the DOS program or batch file in DOSBox. Returns its exit status, or -1 with `error`
  // the whole sentence to show: why it cannot run, or what ended the run before it did.
  virtual int RunDosProgram(const DosCommand& command, std::string& error) = 0;
  // Replaces the process with the program at `path`. Returns only on failure, with `error` set.
  virtual void ReplaceProcess(const std::string& path,
                              const std::vector<std::string>& argv,
                              std::string& error) = 0;
  // Asked before each line of a batch file; false ends the batch there, as Ctrl-Break does in
  // DOS. A batch file that starts itself runs until then.
  virtual bool ContinueBatch() { return true; }
};

// What a command name was found as.
struct FoundCommand {
  enum class Kind { kNone, kDosProgram, kBatchFile, kHostProgram, kNotRunnable };
  Kind kind = Kind::kNone;
  std::string host_path;
  // A DOS program of DOSBox's own ("Z:\MEM.COM"), which has no host file.
  std::string dos_path;
  // kNotRunnable: why the file cannot be run.
  std::string reason;
};

class CommandInterpreter {
 public:
  // The drive DOSBox keeps for its own programs.
  static constexpr int kDosboxDrive = 'Z' - 'A';

  CommandInterpreter(Disk& disk, InterpreterHost& host);

  // Runs one typed command line; a batch file it starts runs here to its end (or until it starts
  // the launcher). A batch file that one of its lines starts replaces it, as in DOS, unless it
  // lies on a DOS drive: that one is the user's own and runs in DOSBox, all of it in one DOSBox
  // (so that DOSBox's own programs on Z: are found and a resident program stays for the lines
  // after it), and then the batch here goes on, as after DOS's CALL, so that the launcher's own
  // batch file brings the launcher back. Returns the exit status of the last command: a
  // program's own, 0 for a built-in command, 1 for an error of the interpreter's own.
  int RunCommandLine(std::string_view line);

  // Looks `name` up as an external command: in its own directory when it has one, else in the
  // current directory, then each directory of the DOS search path on a mapped drive, then each
  // directory of PATH; in each, NAME.COM, NAME.EXE, NAME.BAT, then (but in the DOS search path)
  // a host executable of that name, all without regard to case. While Z: is no drive of the
  // table it is DOSBox's own, holding DOSBox's programs: "Z:\MEM" and Z:\ on the DOS search path
  // find them there.
  FoundCommand FindCommand(std::string_view name);

  bool EchoOn() const { return echo_on_; }
  int ErrorLevel() const { return error_level_; }

 private:
  struct SearchPlaces;
  // Where `name` is looked for; none when its directory is no place DOS can reach.
  std::optional<SearchPlaces> SearchPlacesOf(std::string_view name);
  // Runs one line; sets `batch` to the lines of a batch file the line starts (replacing the one
  // running), and returns the line's exit status.
  int RunLine(std::string_view line, std::vector<std::string>& batch, bool& batch_started);
  int RunExternal(std::string_view name,
                  std::string_view tail,
                  std::vector<std::string>& batch,
                  bool& batch_started);
  // Runs it through the host and takes its exit code as the error level.
  int RunInDosbox(const DosCommand& command);
  // Whether the host file lies on a drive of the table.
  bool OnDosDrive(const std::string& host_path) const;
  // Whether `directory` ("Z:", "Z:\") is the root of DOSBox's own drive, Z: being no drive of
  // the table.
  bool IsDosboxDrive(std::string_view directory) const;
  // The line under "Bad command or file name": what was looked for, and where.
  std::string WhereLookedFor(std::string_view name);
  int ChangeDirectoryCommand(std::string_view argument);
  int SelectDriveCommand(char letter);
  int EchoCommand(std::string_view argument);
  // IF [NOT] ERRORLEVEL n command: runs the command when the last program's exit code is n or
  // more (less, with NOT).
  int IfCommand(std::string_view argument, std::vector<std::string>& batch, bool& batch_started);
  // Reports an error of the interpreter's own and waits for a key, so that the user can read it
  // before whatever runs next paints over it.
  int Fail(std::string_view message);
  void PrintLine(std::string_view text);
  std::string Prompt();

  Disk& disk_;
  InterpreterHost& host_;
  bool echo_on_ = true;
  // Whether the lines run are a batch file's, not the typed command.
  bool in_batch_ = false;
  // The exit code of the last program run; errors of the interpreter's own leave it alone, as
  // in DOS.
  int error_level_ = 0;
};

}  // namespace tova
