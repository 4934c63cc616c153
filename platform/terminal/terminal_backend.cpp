#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/window_title.h"
#include "platform/host/fatal_signals.h"
#include "platform/host/host_file.h"
#include "platform/terminal/key_translation.h"
#include "platform/terminal/picture_layout.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/sixel_encoder.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_replies.h"
#include "platform/terminal/terminfo_database.h"

namespace tova {
namespace {

// A poll that finds nothing waits this long for input, so that polling loops do not keep a
// processor busy; input that arrives meanwhile ends the wait at once.
constexpr int kIdlePollMs = 5;

constexpr const char* kWindowTitle = "TOVA";
// xterm's controls: keep the mode in which Alt sends Esc before the key and switch it on, put it
// back as it was; ask for the window's size in characters.
constexpr std::string_view kAltSendsEscOn = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kAltSendsEscBack = "\x1b[?1036r";
constexpr std::string_view kAskWindowSize = "\x1b[18t";
// Asked at the start of a DOS program's run: which kind of terminal it is, then its primary
// attributes (which every terminal answers, and answers last, so that their answer ends the
// wait). A terminal that says its kind is asked its name and version; one that shows sixel
// images how many colour registers they have and the size of its cells.
constexpr std::string_view kAskKind = "\x1b[>c\x1b[c";
constexpr std::string_view kAskName = "\x1b[>0q\x1b[c";
constexpr std::string_view kAskPictures = "\x1b[>0q\x1b[?1;1;0S\x1b[16t\x1b[14t\x1b[c";
// xterm lets the registers be raised to 256 for each image.
constexpr std::string_view kAskRegisters = "\x1b[?1;3;256S\x1b[c";
// A terminal that does not answer within this costs no more at the start; a late answer is
// still taken out of what is typed.
constexpr int kReplyWaitMs = 100;
constexpr int kLateAnswerMs = 2000;

// What the signal handlers need, kept where an async-signal-safe handler can read it.
struct Rescue {
  struct Bytes {
    char data[512] = {};
    std::size_t length = 0;
  };
  // What gives the terminal back, in two copies so that a handler never reads the one being
  // rewritten (a resize changes it), and what takes it again after a stop.
  Bytes hand_back[2];
  volatile std::sig_atomic_t current = 0;
  Bytes take_back;
  // The modes of standard input and output as found, and as the program runs them.
  termios shell_in{};
  termios shell_out{};
  termios program_in{};
  termios program_out{};
  bool out_is_terminal = false;
  // The terminal is ours (taken over and not yet closed).
  volatile std::sig_atomic_t armed = 0;
  // Stopped: the terminal is given back until the process is continued.
  volatile std::sig_atomic_t handed_back = 0;
  // Continued after a stop: the modes are back, the whole screen must be drawn again.
  volatile std::sig_atomic_t resumed = 0;
  // A resize was signalled and not yet taken into account.
  volatile std::sig_atomic_t resized = 0;
  // Written to by the handlers of resizes and continues, so that a wait for input ends.
  volatile int wake_fd = -1;
};
Rescue g_rescue;
TerminalBackend* g_active = nullptr;

bool Store(Rescue::Bytes& target, std::string_view bytes) {
  if (bytes.size() > sizeof target.data) {
    return false;
  }
  std::memcpy(target.data, bytes.data(), bytes.size());
  target.length = bytes.size();
  return true;
}

// Async-signal-safe.
void WriteRaw(const Rescue::Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.length) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data + done, bytes.length - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      break;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Async-signal-safe.
void SetModes(const termios& in, const termios& out) {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &in);
  if (g_rescue.out_is_terminal) {
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &out);
  }
}

// Async-signal-safe.
void HandBack() {
  WriteRaw(g_rescue.hand_back[g_rescue.current]);
  SetModes(g_rescue.shell_in, g_rescue.shell_out);
}

void OnFatalSignal(int sig) {
  if (g_rescue.armed && !g_rescue.handed_back) {
    g_rescue.armed = 0;
    HandBack();
  }
  DieOfSignal(sig);
}

void OnStop(int sig) {
  const int saved_errno = errno;
  if (g_rescue.armed) {
    HandBack();
    g_rescue.handed_back = 1;
  }
  // Stop as the default action would; execution goes on here once continued.
  struct sigaction fallback {
  }, ours{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, &ours);
  raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(sig, &ours, nullptr);
  if (g_rescue.handed_back) {
    g_rescue.handed_back = 0;
    SetModes(g_rescue.program_in, g_rescue.program_out);
    WriteRaw(g_rescue.take_back);
  }
  g_rescue.resumed = 1;
  errno = saved_errno;
}

// Async-signal-safe.
void Wake() {
  if (g_rescue.wake_fd >= 0) {
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(g_rescue.wake_fd, &byte, 1);
    errno = saved_errno;
  }
}

void OnResize(int) {
  g_rescue.resized = 1;
  Wake();
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Also after a stop that could not be caught (SIGSTOP): the shell may have set modes of its own
  // meanwhile, and may have written over the screen.
  if (g_rescue.armed && !g_rescue.handed_back) {
    SetModes(g_rescue.program_in, g_rescue.program_out);
  }
  g_rescue.resumed = 1;
  Wake();
  errno = saved_errno;
}

void CloseAtExit() {
  if (g_active != nullptr) {
    g_active->Close();
  }
}

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The terminal's size from the output's terminal (or the input's); 24 x 80 when neither says.
void TerminalSize(int& rows, int& cols) {
  winsize size{};
  if ((ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ||
       ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) &&
      size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
    return;
  }
  rows = 24;
  cols = 80;
}

void AppendNumber(std::string& out, long n) {
  out += std::to_string(n);
}

// `line` broken at its blanks into lines of at most `width` characters; a size ("80 x 25") is
// never broken, and a word longer than the width is cut.
std::vector<std::string> WrapLine(const std::string& line, int width) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start < line.size();) {
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) {
      end = line.size();
    }
    std::string word = line.substr(start, end - start);
    if (words.size() >= 2 && words.back() == "x" && !word.empty() &&
        std::isdigit(static_cast<unsigned char>(word[0])) != 0) {
      words.pop_back();
      words.back() += " x " + word;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
    }
    start = end + 1;
  }
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string current;
  for (const std::string& word : words) {
    if (!current.empty() && current.size() + 1 + word.size() <= limit) {
      current += " " + word;
      continue;
    }
    if (!current.empty()) {
      lines.push_back(current);
    }
    current = word.substr(0, limit);
  }
  if (!current.empty()) {
    lines.push_back(current);
  }
  return lines;
}

// Bracketed paste and mouse motion with no button held, on and off.
constexpr std::string_view kPasteMarksOn = "\x1b[?2004h";
constexpr std::string_view kPasteMarksOff = "\x1b[?2004l";
constexpr std::string_view kAllMotionOn = "\x1b[?1003h";
constexpr std::string_view kAllMotionOff = "\x1b[?1003l";

}  // namespace

struct TerminalBackend::State {
  bool closed = false;
  bool all_input = false;  // ReportAllInput's modes are on
  std::string term;
  bool in_multiplexer = false;
  TerminalCapabilities caps;
  int rows = kScreenRows;
  int cols = kScreenCols;
  ScreenWriter writer{TerminalCaps{}};
  KeyDecoder decoder;
  bool utf8 = true;
  int mouse_buttons = 0;
  int origin_row = 0;
  int origin_col = 0;
  bool too_small = false;
  bool notice_shown = false;
  // The grid shown: the console's 80 x 25, or a DOS program's screen (cell mode), where every
  // key is a byte for the program (signal keys too) once it is read.
  int grid_rows = kScreenRows;
  int grid_cols = kScreenCols;
  bool cell_mode = false;
  std::string cells_way_out;  // the notice's last line while a DOS program's screen shows
  bool all_keys = false;
  // The terminal's answers at the start of the first DOS run: how many rounds were asked, what
  // came, the start of an answer not yet complete, and the bytes typed meanwhile.
  int rounds_asked = 0;
  std::int64_t asked_at = 0;
  TerminalReplies replies;
  std::string reply_bytes;
  std::string typed;
  // A graphics mode's picture as a sixel image: whether one shows (over black cells), where and
  // at what scale.
  SixelEncoder sixel;
  IndexedPicture shrunk;
  // A 40-column mode on double-width lines (DECDWL), where the terminal has them: whether the
  // grid is laid out so, and whether its rows are double width now.
  bool double_width = false;
  bool lines_doubled = false;
  bool image_shown = false;
  std::array<int, 4> image_place{};
  // The pipe the signal handlers wake a wait for input through.
  int wake_read = -1;
  int wake_write = -1;
  std::function<void()> leave;
  // The "too small" notice: whether the window's size was asked for, whether the terminal
  // answered (so it takes a request to change it), and the size it had before it was made
  // larger (0 until then), which comes back on the way out.
  bool size_asked = false;
  bool can_resize = false;
  int rows_before_growing = 0;
  int cols_before_growing = 0;
  std::optional<FatalSignalGuard> fatal_signals;
  struct sigaction saved_stop {};
  struct sigaction saved_continue {};
  struct sigaction saved_resize {};

  void Layout(bool clear);
  // The DOS program's grid of `rows` x `cols` cells laid out on the terminal; false (with the
  // notice shown) while the terminal is too small for it.
  bool TakeGrid(int rows, int cols);
  // Asks the terminal what it can do beyond its description (once) and waits a little for the
  // answer.
  void AskTerminal();
  // Takes the answers out of `bytes` (read from the terminal) and the rest into `typed`.
  void TakeAnswers(std::string_view bytes);
  // What the answers so far say: 16 colours from a terminal that says which it is, whatever its
  // description says (xterm's says 8).
  void ApplyAnswers();
  // Whether an answer is still due (asked for, and not so long ago that it will not come).
  bool AnswersDue() const;
  // Once none is due, the start of one held back was typed after all.
  void SettleAnswers();
  // Shows `picture` as a sixel image where the terminal takes them and its cells' size is
  // known; false elsewhere.
  bool ShowImage(const IndexedPicture& picture);
  // What makes the grid's rows double width or single width again.
  std::string LineWidths(bool doubled) const;
  // What gives the terminal back: our rendition and cursor reset, the mouse off, the keypad
  // back in its normal mode, xterm's Alt mode, title and window size as they were, and the
  // normal screen back (or, where the terminal has none, the cursor on its last row, below what
  // is shown).
  std::string HandBackBytes(int cursor_row) const;
  void ArmRescue();
  // After a stop: draws the whole screen again on the next frame. Whether it was stopped.
  bool CatchUpAfterStop();
  // After a resize: the new size taken, the whole screen drawn again on the next frame. Whether
  // there was one.
  bool CatchUpAfterResize();
  // Waits up to `timeout_ms` (-1 for ever) for input and hands what came to the decoder; returns
  // early when a signal wakes it.
  void AwaitInput(int timeout_ms);
  // The event of one mouse report, or nothing (the wheel, or while the screen is too small).
  std::optional<InputEvent> MouseEvent(const KeyDecoder::MouseReport& report);
  std::string Notice() const;
  // A key while the notice shows.
  void NoticeKey(int key);
  // What switches on and puts back xterm's controls (the title, the Alt mode), "" elsewhere.
  std::string XtermOn() const;
  std::string XtermBack() const;
};

std::string TerminalBackend::State::XtermOn() const {
  if (!caps.xterm_controls) {
    return "";
  }
  return std::string(kAltSendsEscOn) + PushWindowTitle(kWindowTitle);
}

std::string TerminalBackend::State::XtermBack() const {
  if (!caps.xterm_controls) {
    return "";
  }
  std::string out = std::string(kAltSendsEscBack) + PopWindowTitle();
  if (rows_before_growing > 0) {
    out += "\x1b[8;" + std::to_string(rows_before_growing) + ";" +
           std::to_string(cols_before_growing) + "t";
  }
  return out;
}

void TerminalBackend::State::NoticeKey(int key) {
  if (key == key::kEsc || key == key::kF10 || key == 'q' || key == 'Q') {
    if (leave) {
      leave();
    }
    if (g_active != nullptr) {
      g_active->Close();
    }
    std::exit(0);
  }
  if (key == key::kEnter && can_resize) {
    if (rows_before_growing == 0) {
      rows_before_growing = rows;
      cols_before_growing = cols;
      ArmRescue();
    }
    WriteAll(STDOUT_FILENO, "\x1b[8;" + std::to_string(std::max(rows, kScreenRows)) + ";" +
                                std::to_string(std::max(cols, kScreenCols)) + "t");
  }
}

void TerminalBackend::State::Layout(bool clear) {
  // A clear takes any image with it; else what is laid out anew draws over it.
  image_shown = false;
  if (lines_doubled) {
    WriteAll(STDOUT_FILENO, LineWidths(false));
    lines_doubled = false;
  }
  // On double-width lines a row has half the columns.
  const int width = double_width ? cols / 2 : cols;
  too_small = rows < grid_rows || width < grid_cols;
  notice_shown = false;
  origin_row = too_small ? 0 : (rows - grid_rows) / 2;
  origin_col = too_small ? 0 : (width - grid_cols) / 2;
  writer.SetGrid(grid_rows, grid_cols);
  writer.Reset(rows, too_small ? cols : width, origin_row, origin_col, clear);
  ArmRescue();
}

std::string TerminalBackend::State::LineWidths(bool doubled) const {
  std::string out;
  for (int row = origin_row; row < origin_row + grid_rows && row < rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + "H" + (doubled ? "\x1b#6" : "\x1b#5");
  }
  return out;
}

std::string TerminalBackend::State::HandBackBytes(int cursor_row) const {
  // CAN first: it ends any sequence a frame cut short by a signal left open.
  std::string bytes = "\x18" + writer.Restore();
  if (all_input) {
    bytes += std::string(kPasteMarksOff) + (caps.mouse ? std::string(kAllMotionOff) : "");
  }
  bytes += caps.mouse_off + caps.keypad_off + XtermBack();
  if (!caps.alternate_off.empty()) {
    bytes += caps.alternate_off;
  } else {
    bytes += "\x1b[";
    AppendNumber(bytes, cursor_row + 1);
    bytes += ";1H";
  }
  return bytes;
}

void TerminalBackend::State::ArmRescue() {
  const int spare = 1 - g_rescue.current;
  if (Store(g_rescue.hand_back[spare], HandBackBytes(rows - 1))) {
    g_rescue.current = spare;
  }
}

bool TerminalBackend::State::CatchUpAfterStop() {
  if (!g_rescue.resumed) {
    return false;
  }
  g_rescue.resumed = 0;
  writer.Resume();
  TerminalSize(rows, cols);
  Layout(true);
  return true;
}

bool TerminalBackend::State::CatchUpAfterResize() {
  if (!g_rescue.resized) {
    return false;
  }
  g_rescue.resized = 0;
  TerminalSize(rows, cols);
  Layout(true);
  return true;
}

void TerminalBackend::State::AwaitInput(int timeout_ms) {
  char buffer[4096];
  if (timeout_ms >= 0) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_read, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) {
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      while (read(wake_read, buffer, sizeof buffer) > 0) {
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      return;
    }
  } else if (g_rescue.resized || g_rescue.resumed) {
    // Signalled before the wait began: it would not end it.
    return;
  }
  // A wait for ever is a plain read, which a resize or a continue interrupts.
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), MonotonicMs());
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
    return;
  }
  // The terminal is gone (end of input, hang-up): nothing unsaved can be kept, and going on
  // would spin. Said once the normal screen is back, where the user reads it.
  if (g_active != nullptr) {
    g_active->Close();
  }
  std::fputs("tova: the terminal's input has ended\n", stderr);
  std::exit(1);
}

std::string TerminalBackend::State::Notice() const {
  const std::string lines[] = {
      "TOVA needs a terminal of at least " + std::to_string(grid_cols) + " x " +
          std::to_string(grid_rows) + " characters.",
      "This one has " + std::to_string(cols) + " x " + std::to_string(rows) + ".",
      "Please make it larger.",
      can_resize ? "Press Enter to make this window " + std::to_string(std::max(cols, grid_cols)) +
                       " x " + std::to_string(std::max(rows, grid_rows)) + "."
                 : "",
      // A DOS program's keys are its own: the way out is the run's.
      cell_mode ? cells_way_out : "Press Esc, F10 or q to leave.",
  };
  // The cursor of an open editor has no field to stand on here.
  std::string out = writer.Caps().cursor_invisible + "\x1b[m\x1b[H\x1b[2J";
  // Broken to the terminal's width, so that a narrow one shows whole words.
  int row = 1;
  for (const std::string& line : lines) {
    for (const std::string& part : WrapLine(line, cols)) {
      if (row > rows) {
        break;
      }
      out += "\x1b[";
      AppendNumber(out, row++);
      out += "H";
      out += part;
    }
  }
  // Where it cannot be hidden, out of the way on the last cell, as the frames leave it.
  if (writer.Caps().cursor_invisible.empty()) {
    out += "\x1b[";
    AppendNumber(out, rows);
    out += ";";
    AppendNumber(out, cols);
    out += "H";
  }
  return out;
}

std::optional<InputEvent> TerminalBackend::State::MouseEvent(
    const KeyDecoder::MouseReport& report) {
  if (!caps.mouse || IsWheelReport(report)) {
    return std::nullopt;
  }
  mouse_buttons = MouseButtonsAfter(mouse_buttons, report);
  if (too_small) {
    return std::nullopt;
  }
  InputEvent e;
  e.kind = InputEvent::Kind::kMouse;
  e.row = std::clamp(report.row - origin_row, 1, kScreenRows);
  e.col = std::clamp(report.col - origin_col, 1, kScreenCols);
  e.buttons = mouse_buttons;
  return e;
}

TerminalBackend::TerminalBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminalBackend::~TerminalBackend() {
  Close();
}

std::unique_ptr<TerminalBackend> TerminalBackend::Create(const TerminalEnvironment& environment,
                                                         std::string& error) {
  if (g_active != nullptr) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    error = std::string("standard ") + (isatty(STDIN_FILENO) == 0 ? "input" : "output") +
            " is not a terminal; TOVA runs only in one.";
    return nullptr;
  }
  if (environment.term.empty()) {
    error = "TERM is not set: cannot tell what terminal this is.";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->term = environment.term;
  state->in_multiplexer = environment.in_multiplexer;

  // Only the character set: the rest of the program keeps the C conventions (numbers, sorting).
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  TerminalDescription description;
  if (!ReadTerminalDescription(state->term, environment.terminfo, description, error)) {
    return nullptr;
  }
  state->caps = WorkOutCapabilities(description, utf8, environment.colorterm);
  const TerminalCapabilities& caps = state->caps;
  if (!caps.cursor_addressing) {
    error = "the terminal (TERM=" + state->term +
            ") cannot move its cursor; TOVA needs a full-screen terminal (xterm, tmux, the Linux "
            "console) with TERM naming it";
    return nullptr;
  }

  if (tcgetattr(STDIN_FILENO, &g_rescue.shell_in) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  g_rescue.out_is_terminal = tcgetattr(STDOUT_FILENO, &g_rescue.shell_out) == 0;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return nullptr;
  }
  state->wake_read = wake[0];
  state->wake_write = wake[1];
  g_rescue.wake_fd = wake[1];
  state->fatal_signals.emplace(OnFatalSignal);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, &state->saved_stop);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, &state->saved_continue);
  g_rescue.resized = 0;
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, &state->saved_resize);

  // Keys one at a time and unechoed; Enter as the carriage return it sends; Ctrl-S, Ctrl-Q and
  // Ctrl-Z are keys here, not flow control or suspension. Ctrl-C still ends the program
  // (through the SIGINT handler, which gives the terminal back). Output goes out as written.
  termios mode = g_rescue.shell_in;
  mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON | IXOFF));
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  mode.c_lflag |= NOFLSH;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  mode.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  if (g_rescue.out_is_terminal) {
    // Read again: input and output are often the same terminal.
    tcgetattr(STDOUT_FILENO, &mode);
    mode.c_oflag &= static_cast<tcflag_t>(~ONLCR);
    tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
  }
  tcgetattr(STDIN_FILENO, &g_rescue.program_in);
  if (g_rescue.out_is_terminal) {
    tcgetattr(STDOUT_FILENO, &g_rescue.program_out);
  }

  TerminalSize(state->rows, state->cols);
  const std::string charset_on = utf8 ? "" : caps.charset_on;
  WriteAll(STDOUT_FILENO,
           TakeOverBytes(caps, state->rows) + charset_on + caps.mouse_on + state->XtermOn());
  state->writer = ScreenWriter(caps.screen);
  state->decoder = KeyDecoder(caps.keys, utf8);
  state->utf8 = utf8;
  if (caps.xterm_controls) {
    // An earlier TOVA made the window larger and left it so for what it handed over to.
    state->rows_before_growing = environment.grown_from_rows;
    state->cols_before_growing = environment.grown_from_cols;
  }
  // After a stop: the modes switched on, as they were.
  Store(g_rescue.take_back,
        caps.alternate_on + caps.keypad_on + charset_on + caps.mouse_on + state->XtermOn());
  state->Layout(false);
  g_rescue.handed_back = 0;
  g_rescue.resumed = 0;
  g_rescue.armed = 1;

  auto backend = std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(state)));
  g_active = backend.get();
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(CloseAtExit);
    at_exit_registered = true;
  }
  return backend;
}

void TerminalBackend::Close() {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  s.closed = true;
  g_rescue.armed = 0;
  WriteAll(STDOUT_FILENO, s.HandBackBytes(s.writer.RowBelowContent()));
  SetModes(g_rescue.shell_in, g_rescue.shell_out);
  s.fatal_signals.reset();
  sigaction(SIGTSTP, &s.saved_stop, nullptr);
  sigaction(SIGCONT, &s.saved_continue, nullptr);
  sigaction(SIGWINCH, &s.saved_resize, nullptr);
  g_rescue.wake_fd = -1;
  close(s.wake_read);
  close(s.wake_write);
  if (g_active == this) {
    g_active = nullptr;
  }
}

bool TerminalBackend::KeepGrownWindow(int& rows, int& cols) {
  State& s = *state_;
  if (s.rows_before_growing == 0) {
    return false;
  }
  rows = s.rows_before_growing;
  cols = s.cols_before_growing;
  s.rows_before_growing = 0;
  s.cols_before_growing = 0;
  if (!s.closed) {
    s.ArmRescue();
  }
  return true;
}

void TerminalBackend::SetLeaveHandler(std::function<void()> leave) {
  state_->leave = std::move(leave);
}

void TerminalBackend::SetCellsWayOut(std::string sentence) {
  state_->cells_way_out = std::move(sentence);
}

void TerminalBackend::Present(const VideoMemory& video, const CursorState& cursor) {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  s.CatchUpAfterStop();
  if (s.too_small) {
    if (!s.size_asked && s.caps.xterm_controls && !s.in_multiplexer) {
      // Only a terminal that answers takes a request to change the size: xterm answers only
      // where it allows its window to be changed so (tmux answers, but changes nothing, and is
      // left out by its own variable).
      WriteAll(STDOUT_FILENO, kAskWindowSize);
      s.size_asked = true;
    }
    if (!s.notice_shown) {
      WriteAll(STDOUT_FILENO, s.Notice());
      s.notice_shown = true;
      // What the writer last sent is gone: the screen, and the cursor the notice hid, come back
      // in full once the terminal is large enough.
      s.writer.Resume();
    }
    return;
  }
  const std::string bytes = s.writer.Render(video, cursor);
  WriteAll(STDOUT_FILENO, bytes);
}

InputEvent TerminalBackend::ReadEvent(int timeout_ms) {
  State& s = *state_;
  if (s.closed) {
    return {};
  }
  const std::int64_t start = NowMs();
  // -1: wait for ever.
  const int budget_ms = timeout_ms == 0 ? kIdlePollMs : timeout_ms;
  for (;;) {
    if (s.CatchUpAfterStop() || s.CatchUpAfterResize()) {
      InputEvent e;
      e.kind = InputEvent::Kind::kResize;
      return e;
    }
    const KeyDecoder::Result r = s.decoder.Next(NowMs());
    if (r.kind == KeyDecoder::Result::Kind::kKey) {
      if (s.too_small) {
        // The screen cannot be seen: a key would act on what the user does not see.
        s.NoticeKey(r.key);
        continue;
      }
      InputEvent e;
      e.kind = InputEvent::Kind::kKey;
      e.key = r.key;
      return e;
    }
    if (r.kind == KeyDecoder::Result::Kind::kMouse) {
      if (std::optional<InputEvent> e = s.MouseEvent(r.mouse)) {
        return *e;
      }
      continue;
    }
    if (r.kind == KeyDecoder::Result::Kind::kWindowSize) {
      if (s.size_asked && s.too_small && r.rows == s.rows && r.cols == s.cols && !s.can_resize) {
        s.can_resize = true;
        WriteAll(STDOUT_FILENO, s.Notice());
      }
      continue;
    }
    const std::int64_t now = NowMs();
    int wait = -1;
    if (budget_ms >= 0) {
      if (now - start >= budget_ms) {
        return {};
      }
      wait = static_cast<int>(budget_ms - (now - start));
    }
    // What is held back (an Esc, a sequence cut short) counts once its delay is over.
    const int due = s.decoder.MsUntilDue(now);
    if (due >= 0 && (wait < 0 || due < wait)) {
      wait = due;
    }
    s.AwaitInput(wait);
  }
}

void TerminalBackend::State::TakeAnswers(std::string_view bytes) {
  reply_bytes.append(bytes);
  typed += TakeReplies(reply_bytes, replies);
  ApplyAnswers();
}

bool TerminalBackend::State::AnswersDue() const {
  return replies.primary < rounds_asked && MonotonicMs() - asked_at < kLateAnswerMs;
}

void TerminalBackend::State::SettleAnswers() {
  if (!AnswersDue() && !reply_bytes.empty()) {
    typed += reply_bytes;
    reply_bytes.clear();
  }
}

void TerminalBackend::State::ApplyAnswers() {
  if (replies.secondary_kind >= 0 && writer.Caps().colours == 8 && !caps.linux_console) {
    writer.SetColourCount(16);
  }
}

void TerminalBackend::State::AskTerminal() {
  const auto round = [this](std::string_view question) {
    ++rounds_asked;
    asked_at = MonotonicMs();
    WriteAll(STDOUT_FILENO, question);
    const std::int64_t deadline = MonotonicMs() + kReplyWaitMs;
    for (std::int64_t now = MonotonicMs(); replies.primary < rounds_asked && now < deadline;
         now = MonotonicMs()) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      if (poll(&input, 1, static_cast<int>(deadline - now)) <= 0) {
        continue;
      }
      char buffer[512];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      TakeAnswers(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    SettleAnswers();
    return replies.primary >= rounds_asked;
  };
  if (!round(kAskKind) || replies.secondary_kind < 0) {
    return;
  }
  if (!replies.Sixel()) {
    round(kAskName);
    return;
  }
  round(kAskPictures);
  if (replies.colour_registers > 0 && replies.colour_registers < 256) {
    round(kAskRegisters);
  }
}

bool TerminalBackend::State::TakeGrid(int rows_wanted, int cols_wanted) {
  if (rounds_asked == 0) {
    AskTerminal();
  }
  cell_mode = true;
  CatchUpAfterStop();
  CatchUpAfterResize();
  // The 40-column modes as wide as the window shows them.
  const bool doubled = cols_wanted <= 40 && replies.DoubleWidthLines();
  if (rows_wanted != grid_rows || cols_wanted != grid_cols || doubled != double_width) {
    grid_rows = rows_wanted;
    grid_cols = cols_wanted;
    double_width = doubled;
    Layout(true);
  }
  if (too_small) {
    if (!notice_shown) {
      WriteAll(STDOUT_FILENO, Notice());
      notice_shown = true;
      writer.Resume();
    }
    return false;
  }
  return true;
}

void TerminalBackend::ShowCells(std::span<const Cell> cells,
                                int rows,
                                int cols,
                                const CursorState& cursor,
                                bool blink) {
  State& s = *state_;
  if (s.closed || rows <= 0 || cols <= 0 || cells.size() < static_cast<std::size_t>(rows * cols)) {
    return;
  }
  if (!s.TakeGrid(rows, cols)) {
    return;
  }
  if (s.image_shown) {
    // Back from a graphics mode: the image is cleared away with everything else.
    s.image_shown = false;
    s.writer.Resume();
  }
  s.writer.SetBlink(blink);
  std::string out = s.writer.RenderGrid(cells.data(), cursor);
  if (s.double_width && !s.lines_doubled) {
    // The rows just drawn in their first half, then made double width; the cursor back.
    out += s.LineWidths(true);
    s.lines_doubled = true;
    s.ArmRescue();
    s.writer.ForgetCursor();
    out += s.writer.RenderGrid(cells.data(), cursor);
  }
  WriteAll(STDOUT_FILENO, out);
}

void TerminalBackend::ShowPicture(const IndexedPicture& picture) {
  State& s = *state_;
  if (s.closed ||
      picture.pixels.size() < static_cast<std::size_t>(picture.width * picture.height)) {
    return;
  }
  if (!s.TakeGrid(kScreenRows, kScreenCols)) {
    return;
  }
  if (!s.ShowImage(picture)) {
    WriteAll(STDOUT_FILENO, s.writer.RenderPicture(picture));
  }
}

bool TerminalBackend::State::ShowImage(const IndexedPicture& picture) {
  if (!replies.Sixel() || picture.width <= 0 || picture.height <= 0) {
    return false;
  }
  int cell_width = replies.cell_width;
  int cell_height = replies.cell_height;
  if ((cell_width <= 0 || cell_height <= 0) && replies.text_width > 0 && rows > 0 && cols > 0) {
    cell_width = replies.text_width / cols;
    cell_height = replies.text_height / rows;
  }
  // xterm keeps its answers on the window to itself by default, but says its size in pixels
  // to the terminal device.
  winsize size{};
  if ((cell_width <= 0 || cell_height <= 0) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_xpixel > 0 && size.ws_ypixel > 0 && size.ws_col > 0 && size.ws_row > 0) {
    cell_width = size.ws_xpixel / size.ws_col;
    cell_height = size.ws_ypixel / size.ws_row;
  }
  // The image ends above the terminal's last row: past it the terminal would scroll.
  const int cell_rows = std::min(grid_rows, rows - origin_row - 1);
  if (cell_width <= 0 || cell_height <= 0 || cell_rows <= 0) {
    return false;
  }
  const PictureLayout layout =
      LayOutPicture(picture.width, picture.height, grid_cols, cell_rows, cell_width, cell_height);
  const IndexedPicture* shown = &picture;
  if (layout.width != picture.width || layout.height != picture.height) {
    shrunk = ShrinkPicture(picture, layout.width, layout.height);
    shown = &shrunk;
  }
  const int scale_x = layout.scale_x;
  const int scale_y = layout.scale_y;
  const int height = shown->height * scale_y;
  const int left = origin_col + layout.col;
  const int top = origin_row + layout.row;
  const std::array<int, 4> place = {scale_x, scale_y, left, top};
  std::string out;
  if (!image_shown || place != image_place) {
    // The cells under the image black, then the whole image; an image elsewhere before it is
    // cleared away first (writing cells over an image need not remove it).
    if (image_shown) {
      writer.Resume();
    }
    const std::vector<Cell> black(static_cast<std::size_t>(grid_rows * grid_cols),
                                  MakeCell(' ', 0x00));
    CursorState hidden;
    hidden.visible = false;
    out += writer.RenderGrid(black.data(), hidden);
    sixel.Forget();
    image_shown = true;
    image_place = place;
  }
  const int registers = replies.colour_registers > 0 ? replies.colour_registers : 256;
  const std::string image = sixel.Update(*shown, scale_x, scale_y, height, registers);
  if (!image.empty()) {
    out += "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(left + 1) + "H" + image;
    // Where the image leaves the cursor is the terminal's business.
    writer.Invalidate();
  }
  WriteAll(STDOUT_FILENO, out);
  return true;
}

void TerminalBackend::SetTextColours(const std::array<Rgb, 16>& colours) {
  state_->writer.SetTextColours(colours);
}

int TerminalBackend::ReadBytes(char* buffer, int size, int timeout_ms) {
  State& s = *state_;
  if (s.closed) {
    return -1;
  }
  if (!s.all_keys) {
    s.all_keys = true;
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
      mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
      g_rescue.program_in = mode;
    }
  }
  if (s.typed.empty()) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, timeout_ms) <= 0) {
      s.SettleAnswers();
      if (s.typed.empty()) {
        return 0;
      }
    } else {
      const ssize_t n = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
      if (n < 0) {
        return errno == EINTR || errno == EAGAIN ? 0 : -1;
      }
      if (n == 0) {
        return -1;
      }
      if (!s.AnswersDue() && s.reply_bytes.empty()) {
        return static_cast<int>(n);
      }
      // An answer still due: what comes may be it.
      s.TakeAnswers(std::string_view(buffer, static_cast<std::size_t>(n)));
      s.SettleAnswers();
    }
  }
  const int count = static_cast<int>(std::min(s.typed.size(), static_cast<std::size_t>(size)));
  std::memcpy(buffer, s.typed.data(), static_cast<std::size_t>(count));
  s.typed.erase(0, static_cast<std::size_t>(count));
  return count;
}

std::vector<KeySequence> TerminalBackend::KeySequences() const {
  return state_->caps.keys;
}

bool TerminalBackend::Utf8Input() const {
  return state_->utf8;
}

void TerminalBackend::ReportAllInput() {
  State& s = *state_;
  if (s.all_input || s.closed) {
    return;
  }
  s.all_input = true;
  const std::string on =
      std::string(kPasteMarksOn) + (s.caps.mouse ? std::string(kAllMotionOn) : "");
  WriteAll(STDOUT_FILENO, on);
  // After a stop, and in the hand-back a signal makes, as the rest.
  const std::string take_back(g_rescue.take_back.data, g_rescue.take_back.length);
  Store(g_rescue.take_back, take_back + on);
  s.ArmRescue();
}

void TerminalBackend::Size(int& rows, int& cols) {
  TerminalSize(rows, cols);
}

void TerminalBackend::DropPendingInput() {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  s.decoder.Clear();
}

std::int64_t TerminalBackend::NowMs() {
  return MonotonicMs();
}

void TerminalBackend::PlayTones(const std::vector<Tone>& tones) {
  State& s = *state_;
  long total_ms = 0;
  std::string out;
  bool bell = false;
  for (const Tone& tone : tones) {
    total_ms += tone.on_ms + tone.off_ms;
    bell = bell || tone.frequency_hz > 0;
  }
  if (!s.closed && bell) {
    if (s.caps.linux_console) {
      // The console's bell takes a pitch and a length: one ring per note.
      for (const Tone& tone : tones) {
        if (tone.frequency_hz > 0) {
          out = "\x1b[10;";
          AppendNumber(out, tone.frequency_hz);
          out += "]\x1b[11;";
          AppendNumber(out, tone.on_ms);
          out += "]\a";
          WriteAll(STDOUT_FILENO, out);
        }
        const long ms = tone.on_ms + tone.off_ms;
        timespec d{ms / 1000, (ms % 1000) * 1000000};
        while (nanosleep(&d, &d) != 0 && errno == EINTR) {
        }
      }
      WriteAll(STDOUT_FILENO, "\x1b[10]\x1b[11]");
      return;
    }
    WriteAll(STDOUT_FILENO, "\a");
  }
  timespec d{total_ms / 1000, (total_ms % 1000) * 1000000};
  while (nanosleep(&d, &d) != 0 && errno == EINTR) {
  }
}

bool TerminalBackend::HasColour() const {
  return state_->writer.Caps().colours >= 8;
}

bool TerminalBackend::HasMouse() const {
  return state_->caps.mouse;
}

void TerminalBackend::SetMonochrome(bool monochrome) {
  state_->writer.SetMonochrome(monochrome);
}

}  // namespace tova
