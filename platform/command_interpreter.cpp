/*
 * Runs one typed DOS command line and returns its status. RunLine carries out drive changes and
 * the built-in commands itself and gives any other line to RunExternal, which has FindCommand look
 * up and classify a file and then starts it through the host interface. A batch file is not run at
 * the point where it is found: its lines travel back to the loop in RunCommandLine, which feeds
 * them to RunLine one by one. Drives and directories live in the Disk object, so a CD in one line
 * affects the lines after it. TerminalHost does the host's part with the real terminal, fork and
 * exec, and RunTypedCommand joins the pieces.
 */
#include "platform/command_interpreter.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/dos_name.h"
#include "platform/fatal_signals.h"
#include "platform/printable_text.h"

namespace tova {
namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kPressAnyKey = "Press any key to continue . . .";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The result is a view into the caller's text, so it is valid only as long as that text is. Text
// made up of blanks alone gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// What ends a built-in command's name: "CD\TOOLS" and "CD.." are CD commands, as in DOS.
bool EndsBuiltinName(char c) {
  return IsBlank(c) || c == '\\' || c == '.' || c == '/' || c == ';' || c == ',' || c == '=' ||
         c == '+';
}

// A run of blanks separates once, and quotes have no special meaning: `/A  "B C"` gives the three
// words `/A`, `"B` and `C"`.
std::vector<std::string> SplitOnBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) {
      ++i;
    }
    // Blanks at the end of the text leave an empty word here, which is dropped.
    if (i > start) {
      words.emplace_back(text.substr(start, i - start));
    }
  }
  return words;
}

// Lines of a batch file: CR LF or LF ends a line; end-of-file (Ctrl-Z) ends the file.
std::vector<std::string> BatchLines(std::string_view text) {
  if (const std::size_t eof = text.find('\x1A'); eof != std::string_view::npos) {
    text = text.substr(0, eof);
  }
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    // A last line without LF ends the loop here. Going on would compute npos + 1, which is 0, so
    // nothing would be removed and the loop would not end.
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Appends to `text`, so the caller passes it empty. When a read fails, `text` may already hold the
// part read before.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

// An MZ header whose new-header offset leads to "PE\0\0" is a Windows program, not a DOS one.
bool IsDosExecutableImage(std::string_view head, int fd) {
  if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z') {
    return false;
  }
  // Too short to hold the 4-byte offset field at 3Ch, so there is nothing that could lead to a
  // Windows header.
  if (head.size() < 0x40) {
    return true;
  }
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i]));
  };
  // The offset is stored low byte first: 80 00 00 00 gives 80h. The bytes go through unsigned char
  // so that one above 7Fh does not spread its sign over the higher bits.
  const std::uint32_t pe_offset =
      byte(0x3C) | byte(0x3D) << 8 | byte(0x3E) << 16 | byte(0x3F) << 24;
  std::array<char, 4> signature{};
  // A plain DOS program may hold anything at 3Ch. When the value leads past the end of the file,
  // the read comes up short and the file counts as a DOS program.
  if (pread(fd, signature.data(), signature.size(), static_cast<off_t>(pe_offset)) != 4) {
    return true;
  }
  // The length is given because the signature holds null characters, at which a plain literal
  // would be cut to "PE".
  return std::string_view(signature.data(), signature.size()) != std::string_view("PE\0\0", 4);
}

// Takes what follows the last dot: "A.B.EXE" gives "EXE". Both "QB" and "QB." give an empty
// string.
std::string ExtensionOf(std::string_view upper_name) {
  const std::size_t dot = upper_name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(upper_name.substr(dot + 1));
}

// Contents are weighed before the name: a DOS image under any name is a DOS program, then the
// extension COM counts as one even without an MZ header, then BAT is a batch file, and last the
// execute permission decides. A Windows program named .EXE therefore runs as a host program only
// if it is executable here. `upper_name` must be in upper case, since the extensions are compared
// exactly.
FoundCommand Classify(const std::string& path, std::string_view upper_name) {
  FoundCommand found;
  found.host_path = path;
  const std::string extension = ExtensionOf(upper_name);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    found.kind = FoundCommand::Kind::kNotRunnable;
    found.reason = std::strerror(errno);
    return found;
  }
  std::array<char, 0x40> head{};
  ssize_t got = 0;
  do {
    got = read(fd, head.data(), head.size());
  } while (got < 0 && errno == EINTR);
  // The test for got > 0 comes first because a failed read's -1 would turn into a huge length. An
  // empty file is no DOS image either.
  const bool dos_image =
      got > 0 &&
      IsDosExecutableImage(std::string_view(head.data(), static_cast<std::size_t>(got)), fd);
  close(fd);
  if (dos_image || extension == "COM") {
    found.kind = FoundCommand::Kind::kDosProgram;
  } else if (extension == "BAT") {
    found.kind = FoundCommand::Kind::kBatchFile;
  } else if (access(path.c_str(), X_OK) == 0) {
    found.kind = FoundCommand::Kind::kHostProgram;
  } else {
    found.kind = FoundCommand::Kind::kNotRunnable;
    found.reason = "it is neither a DOS program nor executable here";
  }
  return found;
}

// stat follows symbolic links, so a link to a regular file counts, while a directory that happens
// to be named QB.EXE does not.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string JoinHost(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') {
    return directory + name;
  }
  return directory + "/" + name;
}

// The host names in `directory`, sorted so that a choice between names differing only in case
// does not depend on directory order.
std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  // A directory that cannot be opened counts as empty, so one bad PATH entry does not stop the
  // search.
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The terminal's modes outside a key wait, for a signal that ends the process during one.
termios g_key_wait_modes{};

// The real terminal and processes.
class TerminalHost final : public InterpreterHost {
 public:
  void Print(std::string_view text) override { Write(PrintableText(text)); }

  void EndLine() override { Write("\n"); }

  // Moves the cursor home and erases the display. Output sent to a file or pipe gets no escape
  // sequence.
  void ClearScreen() override {
    if (isatty(STDOUT_FILENO)) {
      Write("\033[H\033[2J");
    }
  }

  // Returns at once when standard input is not a terminal, so a run with redirected input does not
  // stop for a key.
  void WaitForKey() override {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
      return;
    }
    termios raw = saved;
    // Ctrl-C is a key like any other here: as a signal it would end the interpreter with the
    // terminal left in this mode, and the launcher would not come back.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    // With these two settings a read waits without a time limit until at least one byte is there.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Keys typed before this point are thrown away, so they cannot answer a prompt the user has
    // not seen yet.
    tcflush(STDIN_FILENO, TCIFLUSH);
    // A signal from outside that ends the process puts the modes back first.
    g_key_wait_modes = saved;
    // The order matters: the handler reads the stored modes, so they are set first, and the guard
    // stands before the modes change, so no moment is left in which a signal could leave the
    // terminal raw. As a local it also outlasts the restoring call at the end.
    const FatalSignalGuard restore_on_signal(RestoreKeyWaitModes);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
      return;
    }
    char key = 0;
    ssize_t n = 0;
    do {
      n = read(STDIN_FILENO, &key, 1);
    } while (n < 0 && errno == EINTR);
    // The rest of a key's escape sequence, so that it does not reach whatever reads next.
    pollfd pending{STDIN_FILENO, POLLIN, 0};
    // An arrow key, for example, sends ESC, "[" and a letter. Input is swallowed until 30 ms pass
    // without more of it. When the first read ended in end of input or an error, there is no key
    // and nothing to drain.
    while (n == 1 && poll(&pending, 1, 30) == 1) {
      std::array<char, 64> rest{};
      if (read(STDIN_FILENO, rest.data(), rest.size()) <= 0) {
        break;
      }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }

  std::string EnvironmentValue(std::string_view name) override {
    // getenv needs a terminated string, which a view does not promise, hence the copy. An unset
    // variable and an empty one look the same to the caller.
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::string() : std::string(value);
  }

  bool IsLauncher(const std::string& path) override {
    struct stat found {};
    if (stat(path.c_str(), &found) != 0) {
      return false;
    }
    // The running image, and the file at its path: saving the settings renames a new file over
    // the executable, after which the running image is no longer the file at that path.
    struct stat self {};
    // Following this link reaches the running image itself, even when its name has since been
    // removed or taken by another file.
    if (stat("/proc/self/exe", &self) == 0 && SameFile(self, found)) {
      return true;
    }
    std::array<char, 4096> link{};
    const ssize_t n = readlink("/proc/self/exe", link.data(), link.size() - 1);
    if (n <= 0) {
      return false;
    }
    std::string self_path(link.data(), static_cast<std::size_t>(n));
    // Linux adds this ending to the link's text once the running file's name is gone: "/opt/app
    // (deleted)" must become "/opt/app" before the file now at that path can be compared.
    constexpr std::string_view kDeleted = " (deleted)";
    if (self_path.size() > kDeleted.size() && self_path.ends_with(kDeleted)) {
      self_path.resize(self_path.size() - kDeleted.size());
    }
    return stat(self_path.c_str(), &self) == 0 && SameFile(self, found);
  }

  // Forks, lets the child exec, and tells a program that could not start from one that ran and
  // failed by means of a pipe. The result is the exit status, 128 plus the signal number for a
  // killed program, or -1 with `error` set.
  int RunHostProgram(const std::string& path,
                     const std::vector<std::string>& argv,
                     std::string& error) override {
    std::vector<char*> args = ArgVector(argv);
    termios terminal_modes{};
    const bool have_terminal =
        isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal_modes) == 0;
    // Reports a failed exec from the child; closed unread by a successful one.
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
      error = std::strerror(errno);
      return -1;
    }
    // The child stays in this process group, the terminal's foreground group: keys such as
    // Ctrl-C reach it, and the interpreter ignores them while it waits, as a shell does.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved_int {
    }, saved_quit{};
    // Ignoring begins before the fork, so there is no gap in which Ctrl-C would end the
    // interpreter. The child inherits it, and exec would pass it on to the program, which is why
    // PrepareForExec sets the defaults again.
    sigaction(SIGINT, &ignore, &saved_int);
    sigaction(SIGQUIT, &ignore, &saved_quit);
    const pid_t child = fork();
    if (child == 0) {
      close(report[0]);
      PrepareForExec();
      ExecProgram(path, args);
      const int failure = errno;
      (void)!write(report[1], &failure, sizeof failure);
      // _exit rather than exit: the child is a copy of the interpreter and must not run its exit
      // handlers or flush its buffered output a second time.
      _exit(127);
    }
    // While this copy of the writing end is open, the read below could not see end of file after a
    // successful exec.
    close(report[1]);
    int status = -1;
    if (child < 0) {
      error = std::strerror(errno);
    } else {
      int failure = 0;
      ssize_t got = 0;
      // This read returns as soon as the exec is decided: 0 bytes when it succeeded and closed the
      // pipe, a whole int when it failed. The program's own end is awaited after that, by waitpid.
      do {
        got = read(report[0], &failure, sizeof failure);
      } while (got < 0 && errno == EINTR);
      int wait_status = 0;
      pid_t waited = 0;
      do {
        waited = waitpid(child, &wait_status, 0);
      } while (waited < 0 && errno == EINTR);
      // The exec failed. The child has been reaped by now, and its exit code 127 is not passed on,
      // because a program could also return 127 of its own accord.
      if (got == static_cast<ssize_t>(sizeof failure)) {
        error = std::strerror(failure);
      } else if (waited == child && WIFEXITED(wait_status)) {
        status = WEXITSTATUS(wait_status);
      } else if (waited == child && WIFSIGNALED(wait_status)) {
        // A program killed by SIGINT, signal 2, gives 130, as in a shell.
        status = 128 + WTERMSIG(wait_status);
      } else {
        error = std::strerror(errno);
      }
    }
    close(report[0]);
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    // A program that ended (or was killed) in a mode of its own must not leave it to the next.
    if (have_terminal) {
      tcsetattr(STDIN_FILENO, TCSANOW, &terminal_modes);
    }
    return status;
  }

  // This host has no emulator to offer. The message reaches the user through RunExternal, which
  // takes the negative status as a failure to start.
  int RunDosProgram(const std::string&, std::string_view, std::string& error) override {
    error = "DOS programs need a DOS emulator";
    return -1;
  }

  // Comes back only when the exec failed, so any return means failure and `error` is set.
  void ReplaceProcess(const std::string& path,
                      const std::vector<std::string>& argv,
                      std::string& error) override {
    std::vector<char*> args = ArgVector(argv);
    PrepareForExec();
    ExecProgram(path, args);
    error = std::strerror(errno);
  }

 private:
  // write may take only part of the text, so the loop drops what was taken and goes on with the
  // rest. On an error the remaining text is given up without notice.
  static void Write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Runs inside a signal handler, which receives nothing but the signal number; that is why the
  // modes are kept in a file-level variable.
  static void RestoreKeyWaitModes(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_key_wait_modes);
    DieOfSignal(signal_number);
  }

  // Inode numbers are unique only within one device, so both must agree. Another hard link to the
  // same file counts as the same file.
  static bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  // The pointers lead into `argv`, whose strings must stay alive and unchanged until the exec. The
  // null pointer at the end is how exec finds the end of the list.
  static std::vector<char*> ArgVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
  }

  // Replaces the process with the program; a script without a "#!" line is run by the shell,
  // as execvp would. Returns only on failure, with errno set.
  static void ExecProgram(const std::string& path, std::vector<char*>& args) {
    execv(path.c_str(), args.data());
    if (errno != ENOEXEC) {
      return;
    }
    std::vector<char*> shell_args;
    shell_args.push_back(const_cast<char*>("sh"));
    shell_args.push_back(const_cast<char*>(path.c_str()));
    // The program's own name is left out because the script path takes its place: {"/d/RUN", "A"}
    // becomes sh /d/RUN A. This needs at least one entry before the null pointer; RunExternal puts
    // the path there.
    shell_args.insert(shell_args.end(), args.begin() + 1, args.end());
    execv("/bin/sh", shell_args.data());
    // Reports the trouble with the file itself, not whatever kept the shell from starting.
    errno = ENOEXEC;
  }

  // A started program begins with the signal state a shell would give it: nothing ignored or
  // blocked by the launcher's terminal handling.
  static void PrepareForExec() {
    // An exec resets caught signals by itself but leaves ignored ones ignored, so they are set
    // back by hand.
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE,
                              SIGCHLD, SIGWINCH}) {
      ::signal(signal_number, SIG_DFL);
    }
    // The mask of blocked signals also survives an exec and is emptied here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
  }
};

}  // namespace

CommandInterpreter::CommandInterpreter(Disk& disk, InterpreterHost& host)
    : disk_(disk), host_(host) {}

// Returns the status of the last line that was run; empty lines and labels do not change it.
int CommandInterpreter::RunCommandLine(std::string_view line) {
  if (echo_on_) {
    PrintLine(Prompt() + std::string(line));
  }
  std::vector<std::string> batch;
  bool batch_started = false;
  int status = RunLine(line, batch, batch_started);
  // Batch files are chained by this loop, not by recursion: when A.BAT starts B.BAT, the rest of A
  // is dropped and control does not come back to it, so a long chain does not deepen the stack.
  while (batch_started) {
    batch_started = false;
    // The lines are moved out because RunLine may refill `batch` while they are being walked. The
    // clear gives the moved-from vector a known state.
    const std::vector<std::string> lines = std::move(batch);
    batch.clear();
    for (const std::string& batch_line : lines) {
      std::string_view text = TrimBlanks(batch_line);
      // "@" hides one line; ":" starts a label, which does nothing when run.
      const bool hidden = !text.empty() && text.front() == '@';
      if (hidden) {
        text = TrimBlanks(text.substr(1));
      }
      if (text.empty() || text.front() == ':') {
        continue;
      }
      // The flag is looked at again for each line, so ECHO OFF takes effect from the next line on.
      // "@ECHO OFF" as the first line hides itself as well.
      if (echo_on_ && !hidden) {
        host_.EndLine();
        PrintLine(Prompt() + std::string(text));
      }
      status = RunLine(text, batch, batch_started);
      if (batch_started) {
        break;  // The new batch file replaces this one.
      }
    }
  }
  return status;
}

// Tries a drive change, then the built-in commands, then an external command. The last two
// parameters are touched only when a batch file is found.
int CommandInterpreter::RunLine(std::string_view line,
                                std::vector<std::string>& batch,
                                bool& batch_started) {
  line = TrimBlanks(line);
  if (line.empty()) {
    return 0;
  }
  // Only a letter and a colon alone change the drive; "C:QB" goes on to the external commands.
  if (line.size() == 2 && IsLetter(line[0]) && line[1] == ':') {
    return SelectDriveCommand(line[0]);
  }
  // Only letters make up a built-in name. "CD\TOOLS" splits into "CD" and "\TOOLS", while "ECHO1"
  // stops at the digit, which does not end a name, and so is looked up as a file.
  std::size_t word_end = 0;
  while (word_end < line.size() && IsLetter(line[word_end])) {
    ++word_end;
  }
  if (word_end == line.size() || EndsBuiltinName(line[word_end])) {
    const std::string word = DosUpper(line.substr(0, word_end));
    const std::string_view rest = line.substr(word_end);
    if (word == "CD" || word == "CHDIR") {
      return ChangeDirectoryCommand(TrimBlanks(rest));
    }
    if (word == "ECHO") {
      // ECHO gets its text untrimmed, because its first character is the separator and further
      // blanks are part of the output.
      return EchoCommand(rest);
    }
    if (word == "CLS") {
      host_.ClearScreen();
      return 0;
    }
    if (word == "REM") {
      return 0;
    }
  }
  // An external command's name ends at a blank or a switch ("QB/RUN" runs QB with "/RUN").
  std::size_t name_end = 0;
  // A line that begins with "/" gives an empty name, which FindCommand turns down, so it ends as a
  // bad command.
  while (name_end < line.size() && !IsBlank(line[name_end]) && line[name_end] != '/') {
    ++name_end;
  }
  return RunExternal(line.substr(0, name_end), line.substr(name_end), batch, batch_started);
}

// A negative status from the host means the program did not start; it becomes a message and the
// status 1. Any other status is the program's own and is passed on unchanged.
int CommandInterpreter::RunExternal(std::string_view name,
                                    std::string_view tail,
                                    std::vector<std::string>& batch,
                                    bool& batch_started) {
  const FoundCommand found = FindCommand(name);
  std::string error;
  switch (found.kind) {
    case FoundCommand::Kind::kNone:
      return Fail(kBadCommand);
    case FoundCommand::Kind::kNotRunnable:
      return Fail("Cannot run " + found.host_path + ": " + found.reason);
    case FoundCommand::Kind::kDosProgram: {
      // A DOS program gets the tail as typed, leading blank included; only host programs have it
      // split into words.
      const int status = host_.RunDosProgram(found.host_path, tail, error);
      return status < 0 ? Fail("Cannot run " + found.host_path + ": " + error) : status;
    }
    case FoundCommand::Kind::kBatchFile: {
      std::string text;
      if (!ReadWholeFile(found.host_path, text, error)) {
        return Fail("Cannot read " + found.host_path + ": " + error);
      }
      // Hands the lines to RunCommandLine instead of running them here. The 0 returned is replaced
      // by the status of the first line that runs.
      batch = BatchLines(text);
      batch_started = true;
      return 0;
    }
    case FoundCommand::Kind::kHostProgram:
      break;
  }
  std::vector<std::string> argv = SplitOnBlanks(tail);
  argv.insert(argv.begin(), found.host_path);
  // The launcher takes over this process instead of running as a child of itself. The line after
  // the call is reached only if the exec failed.
  if (host_.IsLauncher(found.host_path)) {
    host_.ReplaceProcess(found.host_path, argv, error);
    return Fail("Cannot start " + found.host_path + ": " + error);
  }
  const int status = host_.RunHostProgram(found.host_path, argv, error);
  return status < 0 ? Fail("Cannot run " + found.host_path + ": " + error) : status;
}

// Builds the list of directories and the list of DOS names, then tries every name in one directory
// before going on to the next. A name with a drive or path is looked for in that one directory
// only.
FoundCommand CommandInterpreter::FindCommand(std::string_view name) {
  FoundCommand none;
  std::vector<std::string> directories;
  const std::size_t split = name.find_last_of("\\:");
  std::string_view file = name;
  if (split != std::string_view::npos) {
    const std::string_view directory = name.substr(0, split + 1);
    file = name.substr(split + 1);
    // "C:QB" names QB in C:'s current directory; "\QB" and "C:\QB" name the root.
    std::optional<std::string> host = disk_.HostPathOf(
        directory.back() == ':' ? std::string(directory) + "." : std::string(directory));
    if (!host) {
      return none;
    }
    directories.push_back(*host);
  } else {
    directories.push_back(disk_.HostCurrentDirectory());
    const std::string path = host_.EnvironmentValue("PATH");
    std::size_t start = 0;
    // Empty entries are skipped: "/a::/b" gives "/a" and "/b". After the last entry `start` is one
    // past the length, which ends the loop.
    while (start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) {
        end = path.size();
      }
      if (end > start) {
        directories.push_back(path.substr(start, end - start));
      }
      start = end + 1;
    }
  }
  if (file.empty() || file.find('/') != std::string_view::npos) {
    return none;
  }
  const std::string upper = DosUpper(file);
  std::vector<std::string> dos_names;
  const std::string extension = ExtensionOf(upper);
  // "QB" is tried as QB.COM, QB.EXE and QB.BAT, in that order; "QB.EXE" only as itself. Another
  // extension, as in "TOOL.SH", gives no DOS name and is left to the search for a host executable
  // below.
  if (upper.find('.') == std::string::npos) {
    for (const char* ending : {".COM", ".EXE", ".BAT"}) {
      dos_names.push_back(upper + ending);
    }
  } else if (extension == "COM" || extension == "EXE" || extension == "BAT") {
    dos_names.push_back(upper);
  }
  for (const std::string& directory : directories) {
    const std::vector<std::string> entries = EntriesOf(directory);
    // Goes on past an entry that matches by name but is a directory or lacks the execute
    // permission, so another entry that differs only in case can still be taken.
    const auto find = [&](std::string_view wanted, bool executable) -> std::optional<std::string> {
      for (const std::string& entry : entries) {
        if (!DosNamesEqual(entry, wanted)) {
          continue;
        }
        const std::string path = JoinHost(directory, entry);
        if (IsRegularFile(path) && (!executable || access(path.c_str(), X_OK) == 0)) {
          return path;
        }
      }
      return std::nullopt;
    };
    for (const std::string& dos_name : dos_names) {
      if (std::optional<std::string> path = find(dos_name, false)) {
        // The first match settles the search even when Classify finds it cannot be run; later
        // directories are not tried. The upper-case DOS name is passed on because Classify
        // compares extensions in upper case.
        return Classify(*path, dos_name);
      }
    }
    // Here the execute permission is required, so a data file named QB does not hide a program of
    // that name further along the path.
    if (std::optional<std::string> path = find(upper, true)) {
      return Classify(*path, upper);
    }
  }
  return none;
}

int CommandInterpreter::ChangeDirectoryCommand(std::string_view argument) {
  // With no argument, or with just a drive as in "CD D:", the directory is shown and not changed.
  if (argument.empty() || (argument.size() == 2 && argument[1] == ':')) {
    const std::string drive = argument.empty()
                                  ? std::string(1, static_cast<char>(disk_.CurrentDriveCode()))
                                  : DosUpper(argument.substr(0, 1));
    const std::string directory = disk_.CurrentDirectoryOf(drive);
    if (disk_.LastDiskErrorNumber() != 0) {
      return Fail("Invalid drive");
    }
    PrintLine(drive + ":" + directory);
    return 0;
  }
  disk_.ChangeDirectory(argument);
  return disk_.LastDiskErrorNumber() != 0 ? Fail("Invalid directory") : 0;
}

int CommandInterpreter::SelectDriveCommand(char letter) {
  disk_.SelectDrive(std::string(1, letter));
  return disk_.LastDiskErrorNumber() != 0 ? Fail("Invalid drive") : 0;
}

// `argument` is all that follows the word ECHO, separator included. Nothing but blanks asks for
// the present setting.
int CommandInterpreter::EchoCommand(std::string_view argument) {
  if (TrimBlanks(argument).empty()) {
    PrintLine(echo_on_ ? "ECHO is on" : "ECHO is off");
    return 0;
  }
  // The character after ECHO only separates; "ECHO." shows an empty line.
  const std::string_view text = argument.substr(1);
  const std::string word = DosUpper(TrimBlanks(text));
  if (word == "OFF" || word == "ON") {
    echo_on_ = word == "ON";
    return 0;
  }
  PrintLine(text);
  return 0;
}

// Shows the message and holds it on the screen until a key is pressed. The 1 returned is the
// status of the failed command.
int CommandInterpreter::Fail(std::string_view message) {
  PrintLine(message);
  host_.Print(kPressAnyKey);
  host_.WaitForKey();
  host_.EndLine();
  return 1;
}

void CommandInterpreter::PrintLine(std::string_view text) {
  host_.Print(text);
  host_.EndLine();
}

// Built anew for each line, so it follows a change of drive or directory made by the line before.
std::string CommandInterpreter::Prompt() {
  const char drive = static_cast<char>(disk_.CurrentDriveCode());
  return std::string(1, drive) + ":" + disk_.CurrentDirectoryOf(std::string(1, drive)) + ">";
}

// Takes the keys up to the first carriage return and drops what follows it; without one, the whole
// text is the command.
int RunTypedCommand(Disk& disk, std::string_view keystrokes) {
  const std::string_view line = keystrokes.substr(0, keystrokes.find('\r'));
  TerminalHost host;
  CommandInterpreter interpreter(disk, host);
  return interpreter.RunCommandLine(line);
}

}  // namespace tova
