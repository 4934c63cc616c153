#include "platform/terminal/terminal_backend.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/fatal_signals.h"
#include "platform/host_file.h"
#include "platform/terminal/key_translation.h"
#include "platform/terminal/screen_writer.h"

#define _XOPEN_SOURCE_EXTENDED 1
#include <ncursesw/curses.h>

namespace tova {
namespace {

// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscDelayMs = 25;
// A poll that finds nothing waits this long for input, so that polling loops do not keep a
// processor busy; input that arrives meanwhile ends the wait at once.
constexpr int kIdlePollMs = 5;

constexpr int kOtherResize = 1;

// Codes for keys registered with define_key, above every code ncurses hands out itself.
constexpr int kFirstOwnKeyCode = 0x1100;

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
  // A resize was signalled and ncurses may not have reported it yet.
  volatile std::sig_atomic_t resized = 0;
  // ncurses' own handler for resizes, which ours passes them on to.
  struct sigaction ncurses_resize {};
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

void OnResize(int sig) {
  g_rescue.resized = 1;
  const struct sigaction& next = g_rescue.ncurses_resize;
  if ((next.sa_flags & SA_SIGINFO) == 0 && next.sa_handler != SIG_DFL &&
      next.sa_handler != SIG_IGN) {
    next.sa_handler(sig);
  }
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Also after a stop that could not be caught (SIGSTOP): the shell may have set modes of its own
  // meanwhile, and may have written over the screen.
  if (g_rescue.armed && !g_rescue.handed_back) {
    SetModes(g_rescue.program_in, g_rescue.program_out);
  }
  g_rescue.resumed = 1;
  errno = saved_errno;
}

void CloseAtExit() {
  if (g_active != nullptr) {
    g_active->Close();
  }
}

// A terminfo string, or "" when the terminal has none. Its padding ("$<2>", a delay that tputs
// would turn into time or fill characters) is left out: written as it stands it would show.
std::string Cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) {
    return "";
  }
  const std::string_view text(s);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "$<") == 0) {
      std::size_t end = i + 2;
      while (end < text.size() &&
             ((text[end] >= '0' && text[end] <= '9') || std::strchr(".*/", text[end]) != nullptr)) {
        ++end;
      }
      if (end > i + 2 && end < text.size() && text[end] == '>') {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void AppendNumber(std::string& out, long n) {
  out += std::to_string(n);
}

}  // namespace

struct TerminalBackend::State {
  SCREEN* screen = nullptr;
  bool closed = false;
  std::string term;
  bool linux_console = false;
  bool mouse = false;
  ScreenWriter writer{TerminalCaps{}};
  KeyDecoder decoder;
  std::unordered_map<int, TermKey> keys;
  int mouse_buttons = 0;
  int origin_row = 0;
  int origin_col = 0;
  bool too_small = false;
  bool notice_shown = false;
  // The grid shown: the console's 80 x 25, or a DOS program's screen.
  int grid_rows = kScreenRows;
  int grid_cols = kScreenCols;
  // Every key is a byte for a DOS program (signal keys too).
  bool all_keys = false;
  std::string mouse_off;
  // What the terminal's description gives for the modes the program runs in.
  std::string keypad_on;
  std::string keypad_off;
  std::string alternate_on;
  std::string alternate_off;
  std::string start;
  std::optional<FatalSignalGuard> fatal_signals;
  struct sigaction saved_stop {};
  struct sigaction saved_continue {};

  void Layout(bool clear);
  // What gives the terminal back: our rendition and cursor reset, the mouse off, the keypad
  // back in its normal mode and the normal screen back (or, where the terminal has none, the
  // cursor on its last row, below what is shown).
  std::string HandBackBytes(int cursor_row) const;
  void ArmRescue();
  // After a stop: draws the whole screen again on the next frame. Whether it was stopped.
  bool CatchUpAfterStop();
  std::optional<TermInput> ReadUnit(int timeout_ms);
  // The event of one mouse report, or nothing (the wheel, or while the screen is too small).
  std::optional<InputEvent> MouseEvent(const KeyDecoder::MouseReport& report);
  void MapKeys();
  std::string Notice() const;
};

void TerminalBackend::State::MapKeys() {
  for (int n = 1; n <= 12; ++n) {
    keys[KEY_F(n)] = static_cast<TermKey>(static_cast<int>(TermKey::kF1) + n - 1);
  }
  const std::pair<int, TermKey> named[] = {
      {KEY_UP, TermKey::kUp},          {KEY_DOWN, TermKey::kDown},
      {KEY_LEFT, TermKey::kLeft},      {KEY_RIGHT, TermKey::kRight},
      {KEY_HOME, TermKey::kHome},      {KEY_END, TermKey::kEnd},
      {KEY_PPAGE, TermKey::kPgUp},     {KEY_NPAGE, TermKey::kPgDn},
      {KEY_IC, TermKey::kIns},         {KEY_DC, TermKey::kDel},
      {KEY_BTAB, TermKey::kBackTab},   {KEY_BACKSPACE, TermKey::kBackspace},
      {KEY_ENTER, TermKey::kEnter},    {KEY_A1, TermKey::kHome},
      {KEY_A3, TermKey::kPgUp},        {KEY_B2, TermKey::kCentre},
      {KEY_C1, TermKey::kEnd},         {KEY_C3, TermKey::kPgDn},
      {KEY_FIND, TermKey::kHome},      {KEY_SELECT, TermKey::kEnd},
      {KEY_SLEFT, TermKey::kLeft},     {KEY_SRIGHT, TermKey::kRight},
      {KEY_SHOME, TermKey::kHome},     {KEY_SEND, TermKey::kEnd},
      {KEY_SIC, TermKey::kIns},        {KEY_SDC, TermKey::kDel},
      {KEY_SPREVIOUS, TermKey::kPgUp}, {KEY_SNEXT, TermKey::kPgDn},
  };
  for (const auto& [code, k] : named) {
    keys[code] = k;
  }
  // What tmux, xterm, rxvt and the Linux console send, whatever TERM claims: the terminal
  // description may lack some of them (Home and End under xterm's, Ctrl+arrows under screen's),
  // and tmux encodes keys by itself. Each is taken as ncurses knows it, or registered.
  const std::pair<const char*, TermKey> sequences[] = {
      {"\x1b[1~", TermKey::kHome},        {"\x1b[4~", TermKey::kEnd},
      {"\x1b[7~", TermKey::kHome},        {"\x1b[8~", TermKey::kEnd},
      {"\x1b[H", TermKey::kHome},         {"\x1b[F", TermKey::kEnd},
      {"\x1bOH", TermKey::kHome},         {"\x1bOF", TermKey::kEnd},
      {"\x1b[2~", TermKey::kIns},         {"\x1b[3~", TermKey::kDel},
      {"\x1b[5~", TermKey::kPgUp},        {"\x1b[6~", TermKey::kPgDn},
      {"\x1b[A", TermKey::kUp},           {"\x1b[B", TermKey::kDown},
      {"\x1b[C", TermKey::kRight},        {"\x1b[D", TermKey::kLeft},
      {"\x1bOA", TermKey::kUp},           {"\x1bOB", TermKey::kDown},
      {"\x1bOC", TermKey::kRight},        {"\x1bOD", TermKey::kLeft},
      {"\x1b[Z", TermKey::kBackTab},      {"\x1bOM", TermKey::kEnter},
      {"\x1bOP", TermKey::kF1},           {"\x1bOQ", TermKey::kF2},
      {"\x1bOR", TermKey::kF3},           {"\x1bOS", TermKey::kF4},
      {"\x1b[11~", TermKey::kF1},         {"\x1b[12~", TermKey::kF2},
      {"\x1b[13~", TermKey::kF3},         {"\x1b[14~", TermKey::kF4},
      {"\x1b[[A", TermKey::kF1},          {"\x1b[[B", TermKey::kF2},
      {"\x1b[[C", TermKey::kF3},          {"\x1b[[D", TermKey::kF4},
      {"\x1b[[E", TermKey::kF5},          {"\x1b[15~", TermKey::kF5},
      {"\x1b[17~", TermKey::kF6},         {"\x1b[18~", TermKey::kF7},
      {"\x1b[19~", TermKey::kF8},         {"\x1b[20~", TermKey::kF9},
      {"\x1b[21~", TermKey::kF10},        {"\x1b[23~", TermKey::kF11},
      {"\x1b[24~", TermKey::kF12},        {"\x1b[1;5D", TermKey::kCtrlLeft},
      {"\x1b[1;5C", TermKey::kCtrlRight}, {"\x1b[1;5A", TermKey::kCtrlUp},
      {"\x1b[1;5B", TermKey::kCtrlDown},  {"\x1b[1;5H", TermKey::kCtrlHome},
      {"\x1b[1;5F", TermKey::kCtrlEnd},   {"\x1b[5;5~", TermKey::kCtrlPgUp},
      {"\x1b[6;5~", TermKey::kCtrlPgDn},  {"\x1bOd", TermKey::kCtrlLeft},
      {"\x1bOc", TermKey::kCtrlRight},    {"\x1b[1;2D", TermKey::kLeft},
      {"\x1b[1;2C", TermKey::kRight},
  };
  int next_code = kFirstOwnKeyCode;
  for (const auto& [sequence, k] : sequences) {
    const int code = key_defined(sequence);
    if (code > 0) {
      // Known already: keep ncurses' own meaning for the standard codes, name the rest.
      if (keys.find(code) == keys.end()) {
        keys[code] = k;
      }
    } else if (code == 0) {
      if (define_key(sequence, next_code) == OK) {
        keys[next_code++] = k;
      }
    }
  }
}

void TerminalBackend::State::Layout(bool clear) {
  too_small = LINES < grid_rows || COLS < grid_cols;
  notice_shown = false;
  origin_row = too_small ? 0 : (LINES - grid_rows) / 2;
  origin_col = too_small ? 0 : (COLS - grid_cols) / 2;
  writer.SetGrid(grid_rows, grid_cols);
  writer.Reset(LINES, COLS, origin_row, origin_col, clear);
  ArmRescue();
}

std::string TerminalBackend::State::HandBackBytes(int cursor_row) const {
  // CAN first: it ends any sequence a frame cut short by a signal left open.
  std::string bytes = "\x18" + writer.Restore() + mouse_off + keypad_off;
  if (!alternate_off.empty()) {
    bytes += alternate_off;
  } else {
    bytes += "\x1b[";
    AppendNumber(bytes, cursor_row + 1);
    bytes += ";1H";
  }
  return bytes;
}

void TerminalBackend::State::ArmRescue() {
  const int spare = 1 - g_rescue.current;
  if (Store(g_rescue.hand_back[spare], HandBackBytes(LINES - 1))) {
    g_rescue.current = spare;
  }
}

bool TerminalBackend::State::CatchUpAfterStop() {
  if (!g_rescue.resumed) {
    return false;
  }
  g_rescue.resumed = 0;
  writer.Resume();
  Layout(true);
  return true;
}

std::string TerminalBackend::State::Notice() const {
  std::string lines[3] = {
      "TOVA needs a terminal of at least " + std::to_string(grid_cols) + " x " +
          std::to_string(grid_rows) + " characters.",
      "This one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Please make it larger.",
  };
  // The cursor of an open editor has no field to stand on here.
  std::string out = writer.Caps().cursor_invisible + "\x1b[m\x1b[H\x1b[2J";
  for (int i = 0; i < 3 && i < LINES; ++i) {
    out += "\x1b[";
    AppendNumber(out, i + 1);
    out += "H";
    out += lines[i].substr(0, static_cast<std::size_t>(COLS));
  }
  return out;
}

std::optional<TermInput> TerminalBackend::State::ReadUnit(int timeout_ms) {
  // A resize or continue signalled before ncurses' read for ever began would not end it: with
  // one pending, only look (ncurses then reports the resize).
  const bool pending = g_rescue.resized || g_rescue.resumed;
  g_rescue.resized = 0;
  const bool forever = timeout_ms < 0 && !pending;
  wtimeout(stdscr, forever ? -1 : std::max(timeout_ms, 0));
  wint_t ch = 0;
  const int rc = wget_wch(stdscr, &ch);
  if (rc == ERR) {
    if (forever && errno != EINTR) {
      // A wait for ever that fails has lost its terminal (end of input, hang-up): nothing
      // unsaved can be kept, and going on would spin. Said once the normal screen is back,
      // where the user reads it.
      if (g_active != nullptr) {
        g_active->Close();
      }
      std::fputs("tova: the terminal's input has ended\n", stderr);
      std::exit(1);
    }
    return std::nullopt;
  }
  if (rc == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) {
      return TermInput::Other(kOtherResize);
    }
    const auto it = keys.find(static_cast<int>(ch));
    return TermInput::Key(it == keys.end() ? TermKey::kNone : it->second);
  }
  return TermInput::Char(static_cast<char32_t>(ch));
}

std::optional<InputEvent> TerminalBackend::State::MouseEvent(
    const KeyDecoder::MouseReport& report) {
  if (!mouse || IsWheelReport(report)) {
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

std::unique_ptr<TerminalBackend> TerminalBackend::Create(std::string& error) {
  if (g_active != nullptr) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    error = std::string("standard ") + (isatty(STDIN_FILENO) == 0 ? "input" : "output") +
            " is not a terminal; TOVA runs only in one.";
    return nullptr;
  }
  const char* term_env = std::getenv("TERM");
  if (term_env == nullptr || *term_env == '\0') {
    error = "TERM is not set: cannot tell what terminal this is.";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->term = term_env;
  state->linux_console = state->term.rfind("linux", 0) == 0;

  // Only the character set: the rest of the program keeps the C conventions (numbers, sorting).
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  if (tcgetattr(STDIN_FILENO, &g_rescue.shell_in) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  // ncurses sets its modes on the output's terminal, the keyboard's on the input's.
  g_rescue.out_is_terminal = tcgetattr(STDOUT_FILENO, &g_rescue.shell_out) == 0;
  // Ours before ncurses sets up its own, so that ncurses leaves these signals to us.
  state->fatal_signals.emplace(OnFatalSignal);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, &state->saved_stop);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, &state->saved_continue);

  state->screen = newterm(nullptr, stdout, stdin);
  if (state->screen == nullptr) {
    state->fatal_signals.reset();
    sigaction(SIGTSTP, &state->saved_stop, nullptr);
    sigaction(SIGCONT, &state->saved_continue, nullptr);
    error = "cannot set up the terminal (TERM=" + state->term + ")";
    return nullptr;
  }
  // ncurses sees a resize only when it interrupts its read, or after a wait with a time limit:
  // one signalled just before a wait for ever would go unseen until the next key.
  g_rescue.resized = 0;
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &g_rescue.ncurses_resize);
  set_escdelay(kEscDelayMs);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  // Ctrl-S, Ctrl-Q and Ctrl-Z are keys here, not flow control or suspension; Ctrl-C still ends
  // the program (through the SIGINT handler, which gives the terminal back).
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0) {
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    mode.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    def_prog_mode();
  }
  tcgetattr(STDIN_FILENO, &g_rescue.program_in);
  if (g_rescue.out_is_terminal) {
    tcgetattr(STDOUT_FILENO, &g_rescue.program_out);
  }

  // The mouse reports are read here, not by ncurses: its decoder merges a burst of them (a
  // double click in one read is one event, a press followed by motion loses the press).
  const std::string kmous = Cap("kmous");
  if (!kmous.empty()) {
    state->mouse = true;
    for (const char* report : {"\x1b[M", "\x1b[<", kmous.c_str()}) {
      if (key_defined(report) > 0) {
        define_key(report, 0);
      }
    }
  }
  // The one frame ncurses draws: it clears the screen and switches its modes on.
  wrefresh(stdscr);

  TerminalCaps caps;
  caps.utf8 = utf8;
  const int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = (colours >= 8 && !Cap("setaf").empty()) ? colours : 0;
  caps.repeat = !Cap("rep").empty();
  caps.back_colour_erase = tigetflag(const_cast<char*>("bce")) > 0;
  caps.deferred_wrap =
      tigetflag(const_cast<char*>("xenl")) > 0 || tigetflag(const_cast<char*>("am")) <= 0;
  caps.cursor_invisible = Cap("civis");
  caps.cursor_normal = Cap("cnorm");
  caps.cursor_shape = !Cap("Ss").empty();
  caps.linux_cursor_shape = !caps.cursor_shape && state->linux_console;
  std::string start;
  std::string charset_on;
  std::string mouse_on;
  if (!utf8) {
    const std::string acsc = Cap("acsc");
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
      const auto letter = static_cast<unsigned char>(acsc[i]);
      if (letter < 128) {
        caps.acs[letter] = acsc[i + 1];
      }
    }
    caps.enter_acs = Cap("smacs");
    caps.exit_acs = Cap("rmacs");
    charset_on = Cap("enacs");
    start += charset_on;
  }
  if (state->mouse) {
    // Presses and releases, motion while a button is down (drags), in SGR form where the
    // terminal has it (no limit on the column, and a release names its button).
    mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    start += mouse_on;
    // Off in the opposite order; all-motion tracking (1003) was never asked for.
    state->mouse_off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  }
  WriteAll(STDOUT_FILENO, start);
  state->keypad_on = Cap("smkx");
  state->keypad_off = Cap("rmkx");
  state->alternate_on = Cap("smcup");
  state->alternate_off = Cap("rmcup");
  state->writer = ScreenWriter(caps);
  state->MapKeys();
  // After a stop: the modes ncurses and we switched on, as they were.
  Store(g_rescue.take_back, state->alternate_on + state->keypad_on + charset_on + mouse_on);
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
  // Not endwin: after giving back the normal screen it moves the cursor to the bottom row, away
  // from where the output before the program ended, and what follows would start there.
  WriteAll(STDOUT_FILENO, s.HandBackBytes(s.writer.RowBelowContent()));
  SetModes(g_rescue.shell_in, g_rescue.shell_out);
  delscreen(s.screen);
  s.screen = nullptr;
  s.fatal_signals.reset();
  sigaction(SIGTSTP, &s.saved_stop, nullptr);
  sigaction(SIGCONT, &s.saved_continue, nullptr);
  sigaction(SIGWINCH, &g_rescue.ncurses_resize, nullptr);
  if (g_active == this) {
    g_active = nullptr;
  }
}

void TerminalBackend::Present(const VideoMemory& video, const CursorState& cursor) {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  s.CatchUpAfterStop();
  if (s.too_small) {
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
  auto reader = [&s](int t) { return s.ReadUnit(t); };
  for (;;) {
    if (s.CatchUpAfterStop()) {
      InputEvent e;
      e.kind = InputEvent::Kind::kResize;
      return e;
    }
    int wait = -1;
    if (budget_ms >= 0) {
      wait = static_cast<int>(std::max<std::int64_t>(0, budget_ms - (NowMs() - start)));
    }
    const KeyDecoder::Result r = s.decoder.Read(reader, wait);
    if (r.kind == KeyDecoder::Result::Kind::kKey && s.too_small) {
      // The screen cannot be seen: a key would act on what the user does not see.
      continue;
    }
    if (r.kind == KeyDecoder::Result::Kind::kKey) {
      InputEvent e;
      e.kind = InputEvent::Kind::kKey;
      e.key = r.key;
      return e;
    }
    if (r.kind == KeyDecoder::Result::Kind::kOther && r.other == kOtherResize) {
      // ncurses draws its own idea of the resized screen; ours follows in full.
      wrefresh(stdscr);
      s.Layout(true);
      InputEvent e;
      e.kind = InputEvent::Kind::kResize;
      return e;
    }
    if (r.kind == KeyDecoder::Result::Kind::kMouse) {
      if (std::optional<InputEvent> e = s.MouseEvent(r.mouse)) {
        return *e;
      }
      continue;
    }
    if (budget_ms >= 0 && NowMs() - start >= budget_ms) {
      return {};
    }
  }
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
  s.CatchUpAfterStop();
  // Nothing reads ncurses' input meanwhile, which is where it would learn of a resize.
  bool relayout = rows != s.grid_rows || cols != s.grid_cols;
  if (g_rescue.resized) {
    g_rescue.resized = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    relayout = true;
  }
  if (relayout) {
    s.grid_rows = rows;
    s.grid_cols = cols;
    s.Layout(true);
  }
  if (s.too_small) {
    if (!s.notice_shown) {
      WriteAll(STDOUT_FILENO, s.Notice());
      s.notice_shown = true;
      s.writer.Resume();
    }
    return;
  }
  s.writer.SetBlink(blink);
  WriteAll(STDOUT_FILENO, s.writer.RenderGrid(cells.data(), cursor));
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
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&input, 1, timeout_ms);
  if (ready <= 0) {
    return 0;
  }
  const ssize_t n = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
  if (n < 0) {
    return errno == EINTR || errno == EAGAIN ? 0 : -1;
  }
  return n == 0 ? -1 : static_cast<int>(n);
}

void TerminalBackend::Size(int& rows, int& cols) {
  rows = LINES;
  cols = COLS;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
}

void TerminalBackend::DropPendingInput() {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  flushinp();
  s.decoder.Clear();
}

std::int64_t TerminalBackend::NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
    if (s.linux_console) {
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
  return state_->mouse;
}

void TerminalBackend::SetMonochrome(bool monochrome) {
  state_->writer.SetMonochrome(monochrome);
}

}  // namespace tova
