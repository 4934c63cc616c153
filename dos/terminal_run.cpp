#include "dos/terminal_run.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "dos/bios_key_feeder.h"
#include "dos/dos_keyboard.h"
#include "dos/dos_palette.h"
#include "dos/dos_screen.h"
#include "dos/dosbox_memory.h"
#include "dos/key_pace.h"
#include "dos/screen_marker_program.h"
#include "dos/window_resize_wait.h"
#include "dos/xtest_mouse.h"
#include "platform/host/host_file.h"
#include "platform/process/child_process.h"
#include "platform/process/child_stop.h"
#include "platform/process/process_tree.h"

namespace tova {
namespace {

// How often the screen is looked at and the keys passed on: a change shows about a millisecond
// after it is made, and a look that finds nothing changed costs a few reads of DOSBox's memory.
constexpr int kTickMs = 2;
// After a key is handed to DOSBox the screen is looked at this often for a while, so that the
// program's answer shows as soon as it is made.
constexpr long kQuickLookUs = 250;
constexpr int kQuickLooksMs = 15;
// DOSBox's start-up logo can be cut short only in the few milliseconds between SDL's handler and
// the logo's pictures: DOSBox is looked at this often until then.
constexpr long kLogoLookUs = 100;
// An unchanged text screen is handed to the terminal this often all the same, for a resize of
// the terminal to be taken up.
constexpr int kUnchangedShowMs = 50;
constexpr int kReapLookMs = 100;
constexpr int kSignalLookMs = 10;
// A text screen's palette, which programs seldom change, is looked at this often.
constexpr int kPaletteEveryMs = 20;
constexpr int kStartTickMs = 10;
constexpr int kKeysWaitingTickMs = 1;
// A moving picture at 30 frames a second, and never more than half the time spent sending
// pictures, so that keys keep coming through.
constexpr int kPictureEveryMs = 33;
// DOSBox takes the X server's key events within a frame or two of the emulated machine.
constexpr int kWayChangeMs = 40;
constexpr int kMarkerWaitMs = 20000;

constexpr std::uint32_t kIntraApplicationArea = 0x4F0;
constexpr std::string_view kMarkerSignature = "TOVAMARK";
constexpr int kPatternSearchBytes = 64;
// The byte the resident marker looks at for a Ctrl-Break to give: the intra-application area's
// last.
constexpr std::uint32_t kBreakRequest = 0x4FF;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int Word(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8;
}

// The BIOS timer's count of ticks since midnight (0040:006C) in a copy of the BIOS data area.
std::uint32_t TimerTicksOf(const std::vector<std::uint8_t>& bda) {
  constexpr std::size_t kTimerCount = 0x6C;
  return static_cast<std::uint32_t>(Word(&bda[kTimerCount])) |
         static_cast<std::uint32_t>(Word(&bda[kTimerCount + 2])) << 16;
}

// The keyboard buffer's pointers in a copy of the BIOS data area.
BiosKeyBuffer KeyBufferOf(const std::vector<std::uint8_t>& bda) {
  BiosKeyBuffer buffer;
  buffer.head = Word(&bda[kBiosBufferHead - kBiosDataArea]);
  buffer.tail = Word(&bda[kBiosBufferHead + 2 - kBiosDataArea]);
  const int start = Word(&bda[kBiosBufferStart - kBiosDataArea]);
  const int end = Word(&bda[kBiosBufferStart + 2 - kBiosDataArea]);
  // A BIOS that keeps no limits: the standard buffer.
  if (start != 0 && end > start) {
    buffer.start = start;
    buffer.end = end;
  }
  return buffer;
}

// DOSBox's memory as the key feeder writes it.
class DosboxGuestMemory : public GuestMemory {
 public:
  explicit DosboxGuestMemory(const DosboxMemory& memory) : memory_(memory) {}
  bool Read(std::uint32_t address, std::span<std::uint8_t> out) const override {
    return memory_.ReadLinear(address, out);
  }
  bool Write(std::uint32_t address, std::span<const std::uint8_t> bytes) const override {
    return memory_.WriteLinear(address, bytes);
  }

 private:
  const DosboxMemory& memory_;
};

DosScreen StartScreen(std::string_view program, bool mouse) {
  DosScreen screen;
  screen.cells.assign(static_cast<std::size_t>(screen.rows * screen.cols), MakeCell(' ', 0x07));
  const std::string lines[] = {StartLine(program), mouse ? "" : std::string(kNoMouseLine)};
  for (int row = 0; row < 2; ++row) {
    for (std::size_t i = 0; i < lines[row].size() && i < static_cast<std::size_t>(screen.cols);
         ++i) {
      screen.cells[static_cast<std::size_t>(row * screen.cols) + i] =
          MakeCell(static_cast<std::uint8_t>(lines[row][i]), 0x07);
    }
  }
  screen.cursor.visible = false;
  return screen;
}

// For a graphics mode without a picture here: what to do instead.
DosScreen NoPictureScreen(int mode) {
  DosScreen screen;
  screen.cells.assign(static_cast<std::size_t>(screen.rows * screen.cols), MakeCell(' ', 0x07));
  char number[16];
  std::snprintf(number, sizeof number, "%02Xh", mode);
  const std::string lines[] = {
      "The DOS program shows graphics (video mode " + std::string(number) + "),",
      "which TOVA cannot draw in the terminal. TOVA_DOS_WINDOW=1 shows them in a window.",
      std::string(kStopKeyName) + " stops DOSBox."};
  for (int row = 0; row < 3; ++row) {
    for (std::size_t i = 0; i < lines[row].size() && i < 80; ++i) {
      screen.cells[static_cast<std::size_t>(row * 80) + i] =
          MakeCell(static_cast<std::uint8_t>(lines[row][i]), 0x07);
    }
  }
  screen.cursor.visible = false;
  return screen;
}

}  // namespace

std::span<const std::uint8_t> ScreenMarkerProgram() {
  return {kScreenMarkerProgram, sizeof kScreenMarkerProgram};
}

std::string TerminalConfigText(bool on_x_server, const std::string& mapper_file) {
  // The speed is the user's (DOSBox's "auto" unless they chose another): the launch fixes none.
  std::string text;
  if (on_x_server) {
    // Its window is never seen: few frames drawn, each mode's pixels once (so that every window
    // fits the X server's screen), and the mouse not locked to it, so that DOSBox places its
    // mouse where the pointer is, as a fraction of the window (sensitivity scales that).
    text +=
        "[sdl]\n"
        "fullscreen=false\n"
        "output=surface\n"
        "autolock=false\n"
        "sensitivity=100\n";
    if (!mapper_file.empty()) {
      text += "mapperfile=" + mapper_file + "\n";
    }
    text +=
        "\n[render]\n"
        "frameskip=10\n"
        "scaler=none\n"
        // The keys are those of a US keyboard that type what the terminal sent, which the
        // user's own layout has made already: a DOS layout would make them other characters.
        "\n[dos]\n"
        "keyboardlayout=none\n";
  }
  return text;
}

std::string StartLine(std::string_view program) {
  return "Starting " + std::string(program) + " in DOSBox . . .  " + std::string(kStopKeyName) +
         " stops it.";
}

namespace {

// Whether two looks at the BIOS data area show the same text screen (the key buffer and the
// timer aside).
bool SameTextState(const DosVideoState& a, const DosVideoState& b) {
  return a.mode == b.mode && a.rows == b.rows && a.cols == b.cols &&
         a.page_offset == b.page_offset && a.cursor_row == b.cursor_row &&
         a.cursor_col == b.cursor_col && a.cursor_start == b.cursor_start &&
         a.cursor_end == b.cursor_end && a.blink == b.blink;
}

// One wait in the terminal, in the phases of DOSBox's screen: the start line until the marker
// shows where DOSBox keeps the screen, then the marker's pattern until it is cleared, then the
// program's screen; every tick also takes the signals and passes the keys on.
class TerminalSession {
 public:
  TerminalSession(pid_t child,
                  CellTerminal& terminal,
                  const sigset_t& waited_for,
                  const std::string& marked_file,
                  XTestKeyboard* x_keys,
                  DosboxLogoCut* logo)
      : child_(child),
        terminal_(terminal),
        waited_for_(waited_for),
        marked_file_(marked_file),
        x_keys_(x_keys),
        logo_(logo),
        stop_(child) {
    if (x_keys != nullptr) {
      mouse_.emplace(x_keys->Client());
      resize_wait_.emplace(x_keys->Client());
    }
  }

  TerminalWait Run(std::string_view program);

 private:
  enum class Phase { kStarting, kClearing, kRunning, kEnding };

  void TakeSignals();
  bool DosboxGone(std::int64_t now);
  bool LogoWatched() const { return logo_ != nullptr && logo_->Watching(); }
  // Stops DOSBox: at once, or asked first and killed after the grace.
  void Stop(bool at_once);
  void Fail(std::string error);

  // Locate the screen.
  void LocateScreen(std::int64_t now);
  bool FoundScreen();
  void AwaitClearedPattern();
  // Show it.
  void ShowScreen(std::int64_t now);
  DosPalette ReadPalette(std::int64_t now);
  void ShowText(const DosVideoState& state, std::int64_t now);
  void ShowPicture(const DosVideoState& state, const GraphicsLayout& layout, std::int64_t now);
  // Pass the keys on.
  std::vector<DosKey> ReadKeys();
  void TakeKeys(const std::vector<DosKey>& keys);
  void ReportMouse(const TerminalMouseReport& report);
  void PassKeys();

  const pid_t child_;
  CellTerminal& terminal_;
  const sigset_t& waited_for_;
  const std::string& marked_file_;
  XTestKeyboard* const x_keys_;
  DosboxLogoCut* const logo_;
  GroupStop stop_;
  TerminalWait outcome_;
  Phase phase_ = Phase::kStarting;
  std::int64_t started_ = NowMs();

  DosboxMemory memory_;
  const std::vector<std::uint8_t> pattern_ = ScreenMarkerPattern(kPatternSearchBytes / 2);
  const std::vector<std::uint8_t> palette_pattern_ = PaletteMarkerPattern(16);
  std::vector<std::uint8_t> palette_bytes_ = std::vector<std::uint8_t>(kPaletteBytes);
  const DosPalette default_palette_ = DosPalette::Default();
  std::vector<std::uint8_t> bda_ = std::vector<std::uint8_t>(kBiosDataAreaSize);
  std::vector<std::uint8_t> video_;
  DosScreen shown_;
  std::int64_t last_picture_ = 0;
  std::int64_t picture_every_ = kPictureEveryMs;
  // The last picture made, and what it was made of.
  IndexedPicture picture_;
  int picture_mode_ = -1;
  std::vector<std::uint8_t> picture_video_;
  std::vector<std::uint8_t> picture_palette_;

  const DosboxGuestMemory guest_{memory_};
  KeyFeeder feeder_{guest_};
  KeyPace pace_;
  DosKeyDecoder decoder_{terminal_.KeySequences(), terminal_.Utf8Input()};
  std::deque<DosKey> waiting_;  // typed, not yet given to the program
  std::int64_t last_x_key_ = 0;
  std::int64_t quick_looks_until_ = 0;  // after a key handed over
  bool child_signalled_ = false;        // SIGCHLD came
  std::int64_t next_reap_look_ = 0;
  std::int64_t next_signal_look_ = 0;
  // What the text screen was last shown from, to pass over a look that finds nothing changed.
  DosVideoState shown_state_;
  std::vector<std::uint8_t> shown_video_;
  std::vector<std::uint8_t> shown_palette_;
  std::int64_t shown_at_ = 0;
  std::int64_t palette_read_at_ = 0;
  bool input_ended_ = false;
  // The terminal's mouse takes DOSBox's own, on the X server; without one there is none.
  std::optional<XTestMouse> mouse_;
  std::optional<WindowResizeWait> resize_wait_;
  std::deque<TerminalMouseReport> held_mouse_;  // while the window takes a new mode
  DosVideoState video_state_;
};

TerminalWait TerminalSession::Run(std::string_view program) {
  shown_ = StartScreen(program, x_keys_ != nullptr);
  terminal_.ShowCells(shown_.cells, shown_.rows, shown_.cols, shown_.cursor, true);
  if (std::string error; !memory_.Open(child_, error)) {
    // The system forbids it (ptrace restricted further than for a parent).
    Fail(error + "; TOVA_DOS_WINDOW=1 runs DOS programs in the DOSBox window");
  }
  while (!DosboxGone(NowMs())) {
    if (const std::int64_t at = NowMs(); at >= next_signal_look_) {
      // Signals are looked for every few ticks: a look for none costs as much as a read.
      next_signal_look_ = at + kSignalLookMs;
      TakeSignals();
    }
    stop_.Tick();
    const std::int64_t now = NowMs();
    if (phase_ == Phase::kStarting) {
      if (LogoWatched()) {
        logo_->Look();
      }
      LocateScreen(now);
    } else if (phase_ == Phase::kClearing) {
      AwaitClearedPattern();
    }
    if (phase_ == Phase::kRunning) {
      ShowScreen(now);
    }
    TakeKeys(ReadKeys());
    if (phase_ == Phase::kRunning) {
      PassKeys();
    }
  }
  if (mouse_) {
    mouse_->ReleaseAll();
  }
  return outcome_;
}

void TerminalSession::TakeSignals() {
  const timespec zero{0, 0};
  for (int got = sigtimedwait(&waited_for_, nullptr, &zero); got > 0;
       got = sigtimedwait(&waited_for_, nullptr, &zero)) {
    if (got == SIGTERM || got == SIGHUP) {
      outcome_.exit_signal = got;
      Stop(false);
    } else if (got == SIGINT || got == SIGQUIT) {
      outcome_.stopped = true;
      Stop(true);
    } else if (got == SIGCHLD) {
      child_signalled_ = true;
    }
  }
}

// Looked at when SIGCHLD came (or, should none come, every so often): a wait for nothing every
// tick would cost as much as a look at the screen.
bool TerminalSession::DosboxGone(std::int64_t now) {
  if (!child_signalled_ && now < next_reap_look_ && sigismember(&waited_for_, SIGCHLD) == 1) {
    return false;
  }
  child_signalled_ = false;
  next_reap_look_ = now + kReapLookMs;
  return ChildGone(child_, outcome_.wait_status);
}

void TerminalSession::Stop(bool at_once) {
  if (at_once) {
    stop_.Kill();
  } else {
    stop_.Ask();
  }
  phase_ = Phase::kEnding;
}

void TerminalSession::Fail(std::string error) {
  if (outcome_.error.empty()) {
    outcome_.error = std::move(error);
  }
  Stop(true);
}

// Once the marker has created its file, the pattern is on the screen and the signature in the
// BIOS's area, in the memory of DOSBox itself or (a build started by a wrapper) of one of the
// processes it started; the marker ends once it has its acknowledgement.
void TerminalSession::LocateScreen(std::int64_t now) {
  if (access(marked_file_.c_str(), F_OK) == 0) {
    bool located = FoundScreen();
    std::vector<pid_t> others;
    if (!located) {
      // The child itself again (a wrapper that replaced itself with DOSBox was another program
      // when its memory was opened), then what it started.
      others = Descendants(child_);
      others.insert(others.begin(), child_);
    }
    for (const pid_t below : others) {
      std::string ignored;
      if (memory_.Open(below, ignored) && FoundScreen()) {
        located = true;
        break;
      }
    }
    if (located && !memory_.HasPalette()) {
      // Without it the palette is a mode set's: a program's own colours are not followed.
      memory_.FindPalette(palette_pattern_, kPaletteHeadBytes);
    }
    if (!located) {
      Fail("cannot find DOSBox's text screen in its memory");
    } else if (feeder_.PutMarkerAck()) {
      phase_ = Phase::kClearing;
    }
  } else if (now - started_ > kMarkerWaitMs) {
    Fail("DOSBox did not show its screen within " + std::to_string(kMarkerWaitMs / 1000) +
         " seconds");
  }
}

bool TerminalSession::FoundScreen() {
  std::array<std::uint8_t, 8> signature{};
  return memory_.FindVideoMemory(pattern_) && memory_.FindConventionalMemory() &&
         memory_.ReadLinear(kIntraApplicationArea, signature) &&
         std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()) ==
             kMarkerSignature;
}

void TerminalSession::AwaitClearedPattern() {
  std::array<std::uint8_t, 2> first{};
  if (memory_.ReadVideo(0, first) && (first[0] != pattern_[0] || first[1] != pattern_[1])) {
    phase_ = Phase::kRunning;
    if (x_keys_ != nullptr) {
      x_keys_->PointAtWindow();
    }
    terminal_.ReportAllInput();
  }
}

void TerminalSession::ShowScreen(std::int64_t now) {
  if (!memory_.ReadLinear(kBiosDataArea, bda_)) {
    return;
  }
  pace_.Observe(KeyBufferOf(bda_), now);
  const DosVideoState state = VideoStateOf(bda_);
  video_state_ = state;
  if (resize_wait_) {
    resize_wait_->Look(state, TimerTicksOf(bda_), now);
  }
  if (state.Text()) {
    ShowText(state, now);
    return;
  }
  shown_video_.clear();
  const GraphicsLayout layout = GraphicsLayoutOf(state.mode);
  if (layout.kind == GraphicsLayout::Kind::kNone) {
    shown_ = NoPictureScreen(state.mode);
    terminal_.SetTextColours(TextColours(ReadPalette(now)));
    terminal_.ShowCells(shown_.cells, shown_.rows, shown_.cols, shown_.cursor, shown_.blink);
  } else if (now - last_picture_ >= picture_every_) {
    ShowPicture(state, layout, now);
  }
}

// The palette as the program has set it (read only when it is needed, or due).
DosPalette TerminalSession::ReadPalette(std::int64_t now) {
  palette_read_at_ = now;
  DosPalette palette = default_palette_;
  if (!memory_.ReadPalette(palette_bytes_) || !PaletteFromBytes(palette_bytes_, palette)) {
    palette = default_palette_;
  }
  return palette;
}

void TerminalSession::ShowText(const DosVideoState& state, std::int64_t now) {
  video_.resize(static_cast<std::size_t>(state.TextBytes()));
  if (!memory_.ReadVideo(state.page_offset, video_)) {
    return;
  }
  // A look that finds nothing changed ends here: the palette is looked at less often.
  const bool unchanged = SameTextState(state, shown_state_) && video_ == shown_video_;
  if (unchanged && now - palette_read_at_ < kPaletteEveryMs && now - shown_at_ < kUnchangedShowMs) {
    return;
  }
  const DosPalette palette = ReadPalette(now);
  if (unchanged && palette_bytes_ == shown_palette_ && now - shown_at_ < kUnchangedShowMs) {
    return;
  }
  shown_state_ = state;
  shown_video_ = video_;
  shown_palette_ = palette_bytes_;
  shown_at_ = now;
  shown_ = TextScreen(state, video_);
  // The writer sends only what changed; a resize of the terminal is taken up here.
  terminal_.SetTextColours(TextColours(palette));
  terminal_.ShowCells(shown_.cells, shown_.rows, shown_.cols, shown_.cursor, shown_.blink);
}

void TerminalSession::ShowPicture(const DosVideoState& state,
                                  const GraphicsLayout& layout,
                                  std::int64_t now) {
  // A picture is larger than a text screen, and sending it costs more: less often.
  last_picture_ = now;
  video_.resize(static_cast<std::size_t>(layout.Bytes()));
  // The 16-colour modes from the page shown (four bytes to an address).
  const std::uint32_t from =
      layout.kind == GraphicsLayout::Kind::kPlanar ? state.page_offset * 4 : 0;
  const DosPalette palette = ReadPalette(now);
  if (!memory_.ReadVideo(from, video_)) {
    return;
  }
  // The picture made again only when the memory or the palette changed; shown each time all
  // the same, which sends nothing when nothing changed and takes up a resize.
  if (state.mode != picture_mode_ || video_ != picture_video_ ||
      palette_bytes_ != picture_palette_) {
    picture_ = GraphicsPicture(layout, video_, palette);
    picture_mode_ = state.mode;
    picture_video_ = video_;
    picture_palette_ = palette_bytes_;
  }
  terminal_.ShowPicture(picture_);
  picture_every_ = std::max<std::int64_t>(kPictureEveryMs, 2 * (NowMs() - now));
}

// The keys the terminal sent within the tick; waiting for them is the tick's pause.
std::vector<DosKey> TerminalSession::ReadKeys() {
  if (input_ended_) {
    const timespec tick{0, kTickMs * 1000000L};
    nanosleep(&tick, nullptr);
    return {};
  }
  std::array<char, 256> bytes{};
  // Keys waiting for the program to read those before them are looked after more often.
  const int wait_ms = phase_ == Phase::kStarting ? kStartTickMs
                      : waiting_.empty()         ? kTickMs
                                                 : kKeysWaitingTickMs;
  // Quick looks after a key handed over, and while DOSBox's logo is watched: the moment to cut
  // it short lasts a few milliseconds.
  const bool quick = (phase_ == Phase::kRunning && NowMs() < quick_looks_until_) ||
                     (phase_ == Phase::kStarting && LogoWatched());
  const int n =
      terminal_.ReadBytes(bytes.data(), static_cast<int>(bytes.size()), quick ? 0 : wait_ms);
  if (n == 0 && quick) {
    const timespec pause{0, (phase_ == Phase::kStarting ? kLogoLookUs : kQuickLookUs) * 1000};
    nanosleep(&pause, nullptr);
  }
  if (n < 0) {
    // The terminal hung up: as SIGHUP.
    input_ended_ = true;
    if (outcome_.exit_signal == 0) {
      outcome_.exit_signal = SIGHUP;
    }
    Stop(false);
  } else if (n > 0) {
    return decoder_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(n)), NowMs());
  } else {
    return decoder_.Due(NowMs());
  }
  return {};
}

void TerminalSession::TakeKeys(const std::vector<DosKey>& keys) {
  for (DosKey key : keys) {
    if (key.kind == DosKey::Kind::kStop) {
      outcome_.stopped = true;
      Stop(true);
    } else if (key.kind == DosKey::Kind::kMouse) {
      // At once, not behind keys that wait: the pointer is where the terminal's is now. Only
      // while DOSBox's window takes a new mode does it wait, as its buttons would be lost.
      if (!held_mouse_.empty() || (resize_wait_ && resize_wait_->Waiting(NowMs()))) {
        held_mouse_.push_back(key.mouse);
      } else {
        ReportMouse(key.mouse);
      }
    } else if (phase_ != Phase::kEnding) {
      if (key.pasted && x_keys_ == nullptr) {
        // A pasted character's word is all it needs in the buffer; its shift flags would make
        // every change of case wait for the program to have read the keys before.
        key.shift = 0;
      }
      waiting_.push_back(key);
    }
  }
}

void TerminalSession::ReportMouse(const TerminalMouseReport& report) {
  // The text screen's cells, or the 80 x 25 a picture covers, centred; a terminal too small for
  // them shows a notice instead: nothing to point at.
  const int grid_rows = video_state_.Text() ? shown_.rows : 25;
  const int grid_cols = video_state_.Text() ? shown_.cols : 80;
  int rows = 0, cols = 0;
  terminal_.Size(rows, cols);
  if (mouse_ && phase_ == Phase::kRunning && rows >= grid_rows && cols >= grid_cols) {
    mouse_->Report(report, video_state_, (rows - grid_rows) / 2, (cols - grid_cols) / 2, NowMs());
  }
}

// Ctrl-Break has no key on DOSBox's keyboard, and its hot keys are its own: those go into the
// BIOS's buffer, the others through the X server when there is one. One way takes over from the
// other once the keys it gave are read and their shift keys released, so that neither's shift
// state leaks into the other's keys.
void TerminalSession::PassKeys() {
  const std::int64_t at = NowMs();
  feeder_.Feed(at);
  for (; !waiting_.empty(); waiting_.pop_front()) {
    const DosKey& key = waiting_.front();
    if (x_keys_ != nullptr && x_keys_->Takes(key)) {
      if (!feeder_.Idle() || !pace_.MaySend() || (resize_wait_ && resize_wait_->Waiting(at))) {
        break;
      }
      if (x_keys_->Send(key, at)) {
        pace_.Sent(at);
        quick_looks_until_ = at + kQuickLooksMs;
      }
      last_x_key_ = at;
    } else {
      if ((x_keys_ != nullptr && !x_keys_->Idle(at)) || at - last_x_key_ < kWayChangeMs ||
          pace_.InFlight()) {
        break;
      }
      feeder_.Add(key);
      quick_looks_until_ = at + kQuickLooksMs;
      if (key.kind == DosKey::Kind::kBreak) {
        // The buffer's word and flag are the feeder's; INT 1Bh, which DOSBox's BIOS never calls,
        // is asked of the marker, resident, at its next timer tick: a program that reads no keys
        // is stopped too.
        const std::uint8_t asked[1] = {1};
        (void)guest_.Write(kBreakRequest, asked);
      }
    }
  }
  feeder_.Feed(at);
  if (!held_mouse_.empty() && !resize_wait_->Waiting(at)) {
    for (; !held_mouse_.empty(); held_mouse_.pop_front()) {
      ReportMouse(held_mouse_.front());
    }
  }
  if (x_keys_ != nullptr) {
    x_keys_->Tick(at);
  }
  if (mouse_) {
    mouse_->Tick(at);
  }
}

}  // namespace

TerminalWait WaitInTerminal(pid_t child,
                            CellTerminal& terminal,
                            const sigset_t& waited_for,
                            std::string_view program,
                            const std::string& marked_file,
                            XTestKeyboard* x_keys,
                            DosboxLogoCut* logo) {
  return TerminalSession(child, terminal, waited_for, marked_file, x_keys, logo).Run(program);
}

}  // namespace tova
