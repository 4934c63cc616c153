// Starting a program as a child process and waiting for it, the one way both the interpreter's
// host and the DOSBox runner do it, and replacing the process with a program.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tova {

// The argument (or environment) vector for exec: pointers into `strings`, ended by a null
// pointer. Valid while `strings` is unchanged.
std::vector<char*> ArgVector(const std::vector<std::string>& strings);

// A started program begins with the signal state a shell would give it: nothing ignored or
// blocked by the launcher's terminal handling.
void PrepareForExec();

// What to start.
struct ChildStart {
  std::string path;
  std::vector<std::string> argv;  // argv[0] included
  // The child's whole environment; the launcher's own when unset.
  std::optional<std::vector<std::string>> environment;
  // Where the child's standard output and error go; the launcher's own when negative.
  int output_fd = -1;
  // A process group of its own, so that it and whatever it starts can be signalled as one
  // (the group's id is the child's pid). Otherwise it stays in the launcher's group, and keys
  // such as Ctrl-C reach it.
  bool own_process_group = false;
  // A file without a "#!" line runs through /bin/sh, as execvp would.
  bool scripts_through_shell = false;
  // The child gets this signal when the launcher dies (even of SIGKILL); 0 for none.
  int parent_death_signal = 0;
};

// Starts the program. Returns its pid, or -1 with `error` saying why it could not be started: a
// failed exec is reported from the child and the child reaped.
pid_t StartChild(const ChildStart& start, std::string& error);

// Waits for `child` to end, through interruptions: its exit status, 128 + the signal that killed
// it, or -1 with errno set when it cannot be waited for.
int WaitForChild(pid_t child);

// Looks without waiting whether `child` is gone: true once it is reaped, its status as waitpid
// gave it in `wait_status`, or when it cannot be waited for (`wait_status` left as it was).
bool ChildGone(pid_t child, int& wait_status);

// The status `waitpid` gave, as WaitForChild returns it.
int ExitStatusOf(int wait_status);

// Replaces the process with the program at `path`, signals reset as for a child; a file without
// a "#!" line runs through /bin/sh. Returns only on failure, with errno set.
void ReplaceProcessWith(const std::string& path, const std::vector<std::string>& argv);

}  // namespace tova
