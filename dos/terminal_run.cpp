#include "dos/terminal_run.h"

#include <dirent.h>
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
#include "dos/dos_screen.h"
#include "dos/dosbox_memory.h"
#include "dos/screen_marker_program.h"
#include "platform/host/host_file.h"
#include "platform/process/child_process.h"
#include "platform/process/child_stop.h"

namespace tova {
namespace {

// How often the screen is looked at and the keys passed on: often enough that a change shows
// within a frame of a fast terminal, seldom enough to cost next to nothing.
constexpr int kTickMs = 4;
constexpr int kStartTickMs = 10;
// DOSBox's start-up logo is watched for at most a few hundred milliseconds.
constexpr int kLogoLookMs = 1;
constexpr int kPictureEveryMs = 40;
// DOSBox takes the X server's key events within a frame or two of the emulated machine.
constexpr int kWayChangeMs = 40;
constexpr int kMarkerWaitMs = 20000;

constexpr std::uint32_t kIntraApplicationArea = 0x4F0;
constexpr std::string_view kMarkerSignature = "TOVAMARK";
constexpr int kPatternSearchBytes = 64;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

DosScreen StartScreen(std::string_view program) {
  DosScreen screen;
  screen.cells.assign(static_cast<std::size_t>(screen.rows * screen.cols), MakeCell(' ', 0x07));
  const std::string line = StartLine(program);
  for (std::size_t i = 0; i < line.size() && i < static_cast<std::size_t>(screen.cols); ++i) {
    screen.cells[i] = MakeCell(static_cast<std::uint8_t>(line[i]), 0x07);
  }
  screen.cursor.visible = false;
  return screen;
}

// The processes below `root`, nearest first.
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) {
        continue;
      }
      // One line of numbers and a name of at most 16 characters.
      constexpr std::size_t kStatLimit = 4096;
      std::string stat;
      std::string reason;
      if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", kStatLimit, stat, reason)) {
        continue;
      }
      // pid (name) state ppid ...: the name may hold blanks and parentheses.
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 4 > stat.size()) {
        continue;
      }
      parents.emplace_back(pid, static_cast<pid_t>(std::atoi(stat.c_str() + close + 4)));
    }
    closedir(proc);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> queue = {root};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    for (const auto& [pid, parent] : parents) {
      if (parent == queue[next]) {
        found.push_back(pid);
        queue.push_back(pid);
      }
    }
  }
  return found;
}

// For a graphics mode without a picture here: what to do instead.
DosScreen NoPictureScreen(int mode) {
  DosScreen screen;
  screen.cells.assign(static_cast<std::size_t>(screen.rows * screen.cols), MakeCell(' ', 0x07));
  char number[8];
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
  // At full speed DOSBox keeps a processor busy even while the program waits for a key; a fixed
  // speed lets it rest between the emulated machine's timer ticks.
  std::string text =
      "[cpu]\n"
      "cycles=fixed 10000\n";
  if (on_x_server) {
    // Its window is never seen: few frames drawn, and the mouse left alone.
    text +=
        "\n[sdl]\n"
        "output=surface\n"
        "autolock=false\n";
    if (!mapper_file.empty()) {
      text += "mapperfile=" + mapper_file + "\n";
    }
    text +=
        "\n[render]\n"
        "frameskip=10\n";
  }
  return text;
}

std::string StartLine(std::string_view program) {
  return "Starting " + std::string(program) + " in DOSBox . . .  " + std::string(kStopKeyName) +
         " stops it.";
}

TerminalWait WaitInTerminal(pid_t child,
                            CellTerminal& terminal,
                            const sigset_t& waited_for,
                            std::string_view program,
                            const std::string& marked_file,
                            XTestKeyboard* x_keys,
                            DosboxLogoCut* logo) {
  TerminalWait outcome;
  std::deque<DosKey> waiting;  // typed, not yet given to the program
  std::int64_t last_x_key = 0;
  enum class Phase { kStarting, kClearing, kRunning, kEnding };
  Phase phase = Phase::kStarting;
  DosboxMemory memory;
  const DosboxGuestMemory guest(memory);
  KeyFeeder feeder(guest);
  DosKeyDecoder decoder(terminal.KeySequences(), terminal.Utf8Input());
  const std::vector<std::uint8_t> pattern = ScreenMarkerPattern(kPatternSearchBytes / 2);
  const std::int64_t started = NowMs();
  GroupStop group_stop(child);
  std::int64_t last_picture = 0;
  bool input_ended = false;

  const DosScreen start_screen = StartScreen(program);
  terminal.ShowCells(start_screen.cells, start_screen.rows, start_screen.cols, start_screen.cursor,
                     true);
  DosScreen shown = start_screen;

  // Stops DOSBox: at once, or asked first and killed after the grace.
  const auto stop = [&](bool at_once) {
    if (at_once) {
      group_stop.Kill();
    } else {
      group_stop.Ask();
    }
    phase = Phase::kEnding;
  };
  const auto fail = [&](std::string error) {
    if (outcome.error.empty()) {
      outcome.error = std::move(error);
    }
    stop(true);
  };

  if (std::string error; !memory.Open(child, error)) {
    // The system forbids it (ptrace restricted further than for a parent).
    fail(error + "; TOVA_DOS_WINDOW=1 runs DOS programs in the DOSBox window");
  }

  std::vector<std::uint8_t> bda(kBiosDataAreaSize);
  std::vector<std::uint8_t> video;
  for (;;) {
    if (ChildGone(child, outcome.wait_status)) {
      break;
    }
    const timespec zero{0, 0};
    for (int got = sigtimedwait(&waited_for, nullptr, &zero); got > 0;
         got = sigtimedwait(&waited_for, nullptr, &zero)) {
      if (got == SIGTERM || got == SIGHUP) {
        outcome.exit_signal = got;
        stop(false);
      } else if (got == SIGINT || got == SIGQUIT) {
        outcome.stopped = true;
        stop(true);
      }
    }
    group_stop.Tick();
    const std::int64_t now = NowMs();

    const bool logo_watched = logo != nullptr && logo->Watching();
    if (logo_watched && phase == Phase::kStarting) {
      logo->Look();
    }
    if (phase == Phase::kStarting) {
      std::array<std::uint8_t, 8> signature{};
      if (access(marked_file.c_str(), F_OK) == 0) {
        // The pattern is on the screen and the signature in the BIOS's area, in the memory of
        // DOSBox itself or (a build started by a wrapper) of one of the processes it started.
        const auto found = [&] {
          return memory.FindVideoMemory(pattern) && memory.FindConventionalMemory() &&
                 memory.ReadLinear(kIntraApplicationArea, signature) &&
                 std::string_view(reinterpret_cast<const char*>(signature.data()),
                                  signature.size()) == kMarkerSignature;
        };
        bool located = found();
        std::vector<pid_t> others;
        if (!located) {
          // The child itself again (a wrapper that replaced itself with DOSBox was another
          // program when its memory was opened), then what it started.
          others = Descendants(child);
          others.insert(others.begin(), child);
        }
        for (const pid_t below : others) {
          std::string ignored;
          if (memory.Open(below, ignored) && found()) {
            located = true;
            break;
          }
        }
        if (!located) {
          fail("cannot find DOSBox's text screen in its memory");
        } else if (feeder.PutMarkerAck()) {
          phase = Phase::kClearing;
        }
      } else if (now - started > kMarkerWaitMs) {
        fail("DOSBox did not show its screen within " + std::to_string(kMarkerWaitMs / 1000) +
             " seconds");
      }
    } else if (phase == Phase::kClearing) {
      std::array<std::uint8_t, 2> first{};
      if (memory.ReadVideo(0, first) && (first[0] != pattern[0] || first[1] != pattern[1])) {
        phase = Phase::kRunning;
        if (x_keys != nullptr) {
          x_keys->PointAtWindow();
        }
      }
    }
    if (phase == Phase::kRunning && memory.ReadLinear(kBiosDataArea, bda)) {
      const DosVideoState state = VideoStateOf(bda);
      if (state.Text()) {
        video.resize(static_cast<std::size_t>(state.TextBytes()));
        if (memory.ReadVideo(state.page_offset, video)) {
          shown = TextScreen(state, video);
        }
      } else if (const GraphicsLayout layout = GraphicsLayoutOf(state.mode); layout.width == 0) {
        shown = NoPictureScreen(state.mode);
      } else if (now - last_picture >= kPictureEveryMs) {
        // A picture is larger than a text screen, and reducing it costs more: less often.
        last_picture = now;
        video.resize(static_cast<std::size_t>(layout.Bytes()));
        if (memory.ReadVideo(0, video)) {
          shown = GraphicsScreen(layout, video);
        }
      }
      // Every tick: the writer sends only what changed, and nothing when nothing did; a resize
      // of the terminal is taken up here.
      terminal.ShowCells(shown.cells, shown.rows, shown.cols, shown.cursor, shown.blink);
    }

    std::vector<DosKey> keys;
    if (input_ended) {
      const timespec tick{0, kTickMs * 1000000L};
      nanosleep(&tick, nullptr);
    } else {
      std::array<char, 256> bytes{};
      const int n = terminal.ReadBytes(bytes.data(), static_cast<int>(bytes.size()),
                                       phase != Phase::kStarting ? kTickMs
                                       : logo_watched            ? kLogoLookMs
                                                                 : kStartTickMs);
      if (n < 0) {
        // The terminal hung up: as SIGHUP.
        input_ended = true;
        if (outcome.exit_signal == 0) {
          outcome.exit_signal = SIGHUP;
        }
        stop(false);
      } else if (n > 0) {
        keys = decoder.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(n)), NowMs());
      } else {
        keys = decoder.Due(NowMs());
      }
    }
    for (const DosKey& key : keys) {
      if (key.kind == DosKey::Kind::kStop) {
        outcome.stopped = true;
        stop(true);
      } else if (phase != Phase::kEnding) {
        waiting.push_back(key);
      }
    }
    if (phase == Phase::kRunning) {
      const std::int64_t at = NowMs();
      feeder.Feed(at);
      for (; !waiting.empty(); waiting.pop_front()) {
        // Ctrl-Break has no key on DOSBox's keyboard, and its hot keys are its own: those go
        // into the BIOS's buffer. One way takes over from the other once the keys it gave are
        // read and their shift keys released, so that neither's shift state leaks into the
        // other's keys.
        const DosKey& key = waiting.front();
        const bool through_x = x_keys != nullptr && x_keys->Takes(key);
        if (through_x) {
          if (!feeder.Idle()) {
            break;
          }
          x_keys->Send(key, at);
          last_x_key = at;
        } else {
          if (x_keys != nullptr && !x_keys->Idle(at)) {
            break;
          }
          if (at - last_x_key < kWayChangeMs) {
            break;
          }
          feeder.Add(key);
        }
      }
      feeder.Feed(at);
      if (x_keys != nullptr) {
        x_keys->Tick(at);
      }
    }
  }
  return outcome;
}

}  // namespace tova
