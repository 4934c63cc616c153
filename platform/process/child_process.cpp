#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tova {
namespace {

// execve, and for a file without a "#!" line (ENOEXEC) /bin/sh with the file as its script.
// Returns only on failure, with errno set.
void Exec(const std::string& path,
          const std::vector<char*>& args,
          char* const* envp,
          bool scripts_through_shell) {
  execve(path.c_str(), args.data(), envp);
  if (errno != ENOEXEC || !scripts_through_shell) {
    return;
  }
  std::vector<char*> shell_args;
  shell_args.push_back(const_cast<char*>("sh"));
  shell_args.push_back(const_cast<char*>(path.c_str()));
  shell_args.insert(shell_args.end(), args.begin() + 1, args.end());
  execve("/bin/sh", shell_args.data(), envp);
  errno = ENOEXEC;
}

}  // namespace

std::vector<char*> ArgVector(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) {
    // exec takes char* only for C's sake; it does not write through them.
    pointers.push_back(const_cast<char*>(s.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

void PrepareForExec() {
  for (int signal_number :
       {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGWINCH}) {
    ::signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// The child's side of StartChild, between fork and exec: only what is safe after a fork. A failed
// exec's errno goes to `report`.
[[noreturn]] void BecomeChild(const ChildStart& start,
                              const std::vector<char*>& args,
                              char* const* envp,
                              pid_t parent,
                              int report) {
  if (start.parent_death_signal != 0) {
    prctl(PR_SET_PDEATHSIG, start.parent_death_signal);
    // The launcher may have died before the request was made.
    if (getppid() != parent) {
      _exit(127);
    }
  }
  if (start.own_process_group) {
    setpgid(0, 0);
  }
  PrepareForExec();
  if (start.output_fd >= 0) {
    dup2(start.output_fd, STDOUT_FILENO);
    dup2(start.output_fd, STDERR_FILENO);
  }
  Exec(start.path, args, envp, start.scripts_through_shell);
  const int failure = errno;
  (void)!write(report, &failure, sizeof failure);
  _exit(127);
}

// The errno of a failed exec that the child reported on `report`, or 0 when the exec succeeded
// (and closed it unwritten). Closes it.
int ExecFailure(int report) {
  int failure = 0;
  ssize_t got = 0;
  do {
    got = read(report, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report);
  return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

}  // namespace

pid_t StartChild(const ChildStart& start, std::string& error) {
  // Everything the child needs is built before the fork.
  const std::vector<char*> args = ArgVector(start.argv);
  std::vector<char*> env_vector;
  if (start.environment) {
    env_vector = ArgVector(*start.environment);
  }
  char* const* envp = start.environment ? env_vector.data() : environ;
  // Reports a failed exec from the child; closed unread by a successful one.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    BecomeChild(start, args, envp, parent, report[1]);
  }
  close(report[1]);
  if (child < 0) {
    error = std::strerror(errno);
    close(report[0]);
    return -1;
  }
  // Also here, so that the group exists before the caller signals it.
  if (start.own_process_group) {
    setpgid(child, child);
  }
  if (const int failure = ExecFailure(report[0]); failure != 0) {
    error = std::strerror(failure);
    WaitForChild(child);
    return -1;
  }
  return child;
}

int ExitStatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return WEXITSTATUS(wait_status);
  }
  return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : -1;
}

int WaitForChild(pid_t child) {
  int wait_status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(child, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child ? ExitStatusOf(wait_status) : -1;
}

bool ChildGone(pid_t child, int& wait_status) {
  int status = 0;
  const pid_t done = waitpid(child, &status, WNOHANG);
  if (done == child) {
    wait_status = status;
    return true;
  }
  return done < 0 && errno != EINTR;
}

void ReplaceProcessWith(const std::string& path, const std::vector<std::string>& argv) {
  const std::vector<char*> args = ArgVector(argv);
  PrepareForExec();
  Exec(path, args, environ, true);
}

}  // namespace tova
