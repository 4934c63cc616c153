#include "platform/terminal/terminal_backend.h"

#include <langinfo.h>
#include <poll.h>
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
struct EmergencyRestore {
  char bytes[512] = {};
  std::size_t length = 0;
  termios saved{};
  volatile std::sig_atomic_t armed = 0;
};
EmergencyRestore g_emergency;
TerminalBackend* g_active = nullptr;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OnFatalSignal(int sig) {
  if (g_emergency.armed) {
    g_emergency.armed = 0;
    std::size_t done = 0;
    while (done < g_emergency.length) {
      const ssize_t n = write(STDOUT_FILENO, g_emergency.bytes + done, g_emergency.length - done);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) {
          continue;
        }
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_emergency.saved);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void CloseAtExit() {
  if (g_active != nullptr) {
    g_active->Close();
  }
}

// A terminfo string, or "" when the terminal has none.
std::string Cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) {
    return "";
  }
  return s;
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
  std::string mouse_off;

  void Layout(bool clear);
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
  too_small = LINES < kScreenRows || COLS < kScreenCols;
  notice_shown = false;
  origin_row = too_small ? 0 : (LINES - kScreenRows) / 2;
  origin_col = too_small ? 0 : (COLS - kScreenCols) / 2;
  writer.Reset(LINES, COLS, origin_row, origin_col, clear);
}

std::string TerminalBackend::State::Notice() const {
  std::string lines[3] = {
      "TOVA needs a terminal of at least " + std::to_string(kScreenCols) + " x " +
          std::to_string(kScreenRows) + " characters.",
      "This one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Please make it larger.",
  };
  std::string out = "\x1b[m\x1b[H\x1b[2J";
  for (int i = 0; i < 3 && i < LINES; ++i) {
    out += "\x1b[";
    AppendNumber(out, i + 1);
    out += "H";
    out += lines[i].substr(0, static_cast<std::size_t>(COLS));
  }
  return out;
}

std::optional<TermInput> TerminalBackend::State::ReadUnit(int timeout_ms) {
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  const int rc = wget_wch(stdscr, &ch);
  if (rc == ERR) {
    if (timeout_ms < 0 && errno != EINTR) {
      // A wait for ever that fails has lost its terminal (end of input, hang-up): nothing
      // unsaved can be kept, and going on would spin.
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

  if (tcgetattr(STDIN_FILENO, &g_emergency.saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  // Ours before ncurses sets up its own, so that ncurses leaves these signals to us.
  for (int sig : kSignals) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }

  state->screen = newterm(nullptr, stdout, stdin);
  if (state->screen == nullptr) {
    for (int sig : kSignals) {
      signal(sig, SIG_DFL);
    }
    error = "cannot set up the terminal (TERM=" + state->term + ")";
    return nullptr;
  }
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
    start += Cap("enacs");
  }
  if (state->mouse) {
    // Presses and releases, motion while a button is down (drags), in SGR form where the
    // terminal has it (no limit on the column, and a release names its button).
    start += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    state->mouse_off = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
  }
  WriteAll(STDOUT_FILENO, start);
  state->writer = ScreenWriter(caps);
  state->MapKeys();
  state->Layout(false);

  // What a signal handler writes: our rendition and cursor back, the mouse off, then what
  // endwin would send (keypad off, the normal screen back).
  std::string emergency = state->writer.Restore();
  if (caps.cursor_shape) {
    emergency += "\x1b[0 q";
  }
  if (caps.linux_cursor_shape) {
    emergency += "\x1b[?0c";
  }
  emergency += state->mouse_off + Cap("rmkx") + Cap("rmcup");
  if (emergency.size() <= sizeof(g_emergency.bytes)) {
    std::memcpy(g_emergency.bytes, emergency.data(), emergency.size());
    g_emergency.length = emergency.size();
  }
  g_emergency.armed = 1;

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
  g_emergency.armed = 0;
  WriteAll(STDOUT_FILENO, s.writer.Restore() + s.mouse_off);
  // Our own output has moved the cursor behind ncurses' back: let it start from the bottom row.
  mvcur(-1, -1, LINES - 1, 0);
  endwin();
  delscreen(s.screen);
  s.screen = nullptr;
  for (int sig : kSignals) {
    signal(sig, SIG_DFL);
  }
  if (g_active == this) {
    g_active = nullptr;
  }
}

void TerminalBackend::Present(const VideoMemory& video, const CursorState& cursor) {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  if (s.too_small) {
    if (!s.notice_shown) {
      WriteAll(STDOUT_FILENO, s.Notice());
      s.notice_shown = true;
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
