// Benchmark peer, not a product: the least a program painting a full 80 x 25 screen through
// ncursesw does. It paints every cell (a shaded backdrop, a double-lined window with twelve
// parameter rows and two buttons, a title and a key bar), as the launcher's parameter screens do;
// F9 paints the second screen, Down moves the highlight, F10 or Esc ends it. pty_driver.py starts
// it beside the launcher, the same way, and holds the launcher's first frame and memory to it.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr int kRows = 12;

enum Pair : short { kBackdrop = 1, kWindow, kBar, kButton, kButtonBar, kKeys, kTitle };

void Put(int y, int x, const wchar_t* text, short pair, attr_t attributes = A_NORMAL) {
  for (int i = 0; text[i] != L'\0'; ++i) {
    const wchar_t one[2] = {text[i], L'\0'};
    cchar_t cell;
    setcchar(&cell, one, attributes, pair, nullptr);
    mvadd_wch(y, x + i, &cell);
  }
}

void Repeat(int y, int x, int count, const wchar_t* one, short pair) {
  for (int i = 0; i < count; ++i) {
    Put(y, x + i, one, pair);
  }
}

void ParameterRow(int screen, int row, int current) {
  wchar_t text[53];
  std::swprintf(text, 53, L" [%lc] Switch %c%02d %-35ls", row % 3 == 0 ? L'x' : L' ',
                screen == 0 ? 'A' : 'B', row + 1,
                row % 2 == 0 ? L"value: ON" : L"value: C:\\QB45\\PROGRAMS");
  Put(5 + row, 14, text, row == current ? kBar : kWindow);
}

void Paint(int screen, int current) {
  for (int y = 0; y < LINES; ++y) {
    Repeat(y, 0, COLS, y % 2 == 0 ? L"\u2591" : L"\u2592", kBackdrop);
  }
  wchar_t line[81];
  std::swprintf(line, 81, L" %-79ls",
                screen == 0 ? L"Parameters of the first environment"
                            : L"Parameters of the second environment");
  Put(0, 0, line, kTitle, A_BOLD);
  std::swprintf(line, 81, L" %-79ls", L"F1-Help  F9-Other screen  F10-Exit");
  Put(LINES - 1, 0, line, kKeys);
  // The window: rows 3 to 20, columns 12 to 67, with a rule above the buttons.
  Put(3, 12, L"\u2554", kWindow);
  Repeat(3, 13, 54, L"\u2550", kWindow);
  Put(3, 67, L"\u2557", kWindow);
  for (int y = 4; y < 20; ++y) {
    Put(y, 12, L"\u2551", kWindow);
    Repeat(y, 13, 54, L" ", kWindow);
    Put(y, 67, L"\u2551", kWindow);
  }
  Put(18, 12, L"\u255f", kWindow);
  Repeat(18, 13, 54, L"\u2500", kWindow);
  Put(18, 67, L"\u2562", kWindow);
  Put(20, 12, L"\u255a", kWindow);
  Repeat(20, 13, 54, L"\u2550", kWindow);
  Put(20, 67, L"\u255d", kWindow);
  Put(3, 33, L" Parameters ", kWindow, A_BOLD);
  for (int row = 0; row < kRows; ++row) {
    ParameterRow(screen, row, current);
  }
  Put(19, 26, L"< OK >", kButtonBar);
  Put(19, 42, L"<Cancel>", kButton);
  refresh();
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  // The launcher's Esc delay, so that Esc costs both the same wait.
  if (std::getenv("ESCDELAY") == nullptr) {
    set_escdelay(25);
  }
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  init_pair(kBackdrop, COLOR_WHITE, COLOR_BLUE);
  init_pair(kWindow, COLOR_BLACK, COLOR_WHITE);
  init_pair(kBar, COLOR_WHITE, COLOR_CYAN);
  init_pair(kButton, COLOR_BLACK, COLOR_WHITE);
  init_pair(kButtonBar, COLOR_YELLOW, COLOR_RED);
  init_pair(kKeys, COLOR_BLACK, COLOR_CYAN);
  init_pair(kTitle, COLOR_YELLOW, COLOR_BLUE);
  int screen = 0;
  int current = 0;
  Paint(screen, current);
  for (;;) {
    const int key = getch();
    if (key == 27 || key == KEY_F(10)) {
      break;
    }
    if (key == KEY_F(9)) {
      screen ^= 1;
      current = 0;
      Paint(screen, current);
    } else if (key == KEY_DOWN || key == KEY_UP) {
      const int old = current;
      current = (current + (key == KEY_DOWN ? 1 : kRows - 1)) % kRows;
      ParameterRow(screen, old, current);
      ParameterRow(screen, current, current);
      refresh();
    }
  }
  endwin();
  return 0;
}
