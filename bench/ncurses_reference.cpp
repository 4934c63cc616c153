// Benchmark reference, not a product: the real launcher painting through plain ncurses. It runs
// the same start-up and key loop as the tova program, so it shows exactly the same cells, but
// its backend does what a minimal ncurses program does: every cell goes through mvadd_wch and
// refresh() lets ncurses decide what to send. launcher_bench.sh compares tova's first frame and
// keys against it, so the comparison is with ncurses painting the same screen.
#include <curses.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/launcher.h"
#include "core/settings_storage.h"
#include "platform/console/console.h"
#include "platform/dos_view/cp437.h"
#include "platform/dos_view/disk.h"

namespace {

// DOS colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses' order.
constexpr short kCursesOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// One pair per attribute a cell can have: foreground 0-15 on background 0-7.
short PairOf(int fg, int bg) {
  return static_cast<short>(1 + fg + 16 * bg);
}

class CursesBackend : public tova::ConsoleBackend {
 public:
  CursesBackend() {
    std::setlocale(LC_ALL, "");
    // The same Esc delay as tova, so Esc costs both the same wait.
    set_escdelay(25);
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    nonl();
    start_color();
    // Without 16 colours the bright foregrounds are the dark ones in bold.
    bold_for_bright_ = COLORS < 16;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        const short fg_colour = bold_for_bright_ || fg < 8
                                    ? kCursesOf[fg & 7]
                                    : static_cast<short>(kCursesOf[fg & 7] + 8);
        init_pair(PairOf(fg, bg), fg_colour, kCursesOf[bg]);
      }
    }
  }
  ~CursesBackend() override { endwin(); }

  CursesBackend(const CursesBackend&) = delete;
  CursesBackend& operator=(const CursesBackend&) = delete;

  // Every cell, every time: ncurses' own comparison with what it sent last picks the changes.
  void Present(const tova::VideoMemory& video, const tova::CursorState& cursor) override {
    for (int row = 1; row <= tova::kScreenRows; ++row) {
      for (int col = 1; col <= tova::kScreenCols; ++col) {
        const tova::Cell cell = video.At(row, col);
        const int attribute = tova::CellAttr(cell);
        const int fg = attribute & 15;
        attr_t attrs = A_NORMAL;
        if (bold_for_bright_ && fg >= 8) {
          attrs |= A_BOLD;
        }
        if ((attribute & 0x80) != 0) {
          attrs |= A_BLINK;
        }
        const wchar_t text[2] = {static_cast<wchar_t>(tova::Cp437ToUnicode(tova::CellChar(cell))),
                                 0};
        cchar_t wide{};
        setcchar(&wide, text, attrs, PairOf(fg, (attribute >> 4) & 7), nullptr);
        // The bottom-right cell reports an error (the cursor cannot move past it) but is drawn.
        mvadd_wch(row - 1, col - 1, &wide);
      }
    }
    curs_set(cursor.visible ? 1 : 0);
    move(cursor.row - 1, cursor.col - 1);
    refresh();
  }

  // Only the keys the benchmark sends; anything else is no event.
  tova::InputEvent ReadEvent(int timeout_ms) override {
    timeout(timeout_ms);
    tova::InputEvent event;
    int code = 0;
    switch (getch()) {
      case KEY_DOWN:
        code = tova::key::kDown;
        break;
      case KEY_F(1):
        code = tova::key::kF1;
        break;
      case KEY_F(10):
        code = tova::key::kF10;
        break;
      case 27:
        code = tova::key::kEsc;
        break;
      default:
        return event;
    }
    event.kind = tova::InputEvent::Kind::kKey;
    event.key = code;
    return event;
  }

  void DropPendingInput() override { flushinp(); }

  std::int64_t NowMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  // Sound is not part of what is measured.
  void PlayTones(const std::vector<tova::Tone>&) override {}
  bool HasColour() const override { return true; }
  bool HasMouse() const override { return false; }
  // The benchmark runs in colour.
  void SetMonochrome(bool) override {}

 private:
  bool bold_for_bright_ = false;
};

}  // namespace

// tova's start-up up to the end of its key loop; the launch hand-off is not measured.
int main() {
  std::string self_file_name;
  if (!tova::FindSelfFileName(self_file_name)) {
    std::puts("ncurses_reference: start it from its own directory");
    return 1;
  }
  std::string error;
  tova::Disk disk;
  const char* home = std::getenv("HOME");
  if (!disk.Configure(std::getenv("TOVA_DRIVES"), home != nullptr ? home : "/", error)) {
    std::fprintf(stderr, "ncurses_reference: %s\n", error.c_str());
    return 1;
  }
  bool started = false;
  {
    CursesBackend backend;
    tova::Console console(backend);
    tova::Launcher launcher(console, disk);
    started = launcher.Start(self_file_name, false, error);
    if (started) {
      launcher.RunKeyLoop();
    }
  }  // endwin
  if (!started) {
    std::fprintf(stderr, "ncurses_reference: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
