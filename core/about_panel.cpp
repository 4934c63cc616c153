#include "core/about_panel.h"

#include <string_view>

namespace tova {
namespace {

// The panel's own colours, the same on every display.
constexpr int kBlue = 1;
constexpr int kLightCyan = 11;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kBrightWhite = 15;

constexpr std::string_view kLongName = "Tova Task Launch Desk";
constexpr int kLongNameColumn = 19;

struct Line {
  int row;
  int col;
  std::string_view text;
  int fg;
};

constexpr Line kLines[] = {
    {2, 23, "Version 1.0", kLightCyan},
    {4, 24, "Built with", kYellow},
    {5, 23, "C++20, POSIX", kBrightWhite},
    {6, 23, "and terminfo", kBrightWhite},
    {8, 16, "A front end for QB and QBX", kLightCyan},
    {10, 23, "Many thanks", kYellow},
    {11, 18, "to all who tested it", kLightCyan},
    {12, 2, "Free to copy and to share. It comes with no warranty.", kLightCyan},
};

// Word by word: each initial in light magenta, the rest of the word in bright white, and the
// panel's own fill between the words.
void PrintLongName(Window& window) {
  int col = kLongNameColumn;
  std::size_t pos = 0;
  while (pos < kLongName.size()) {
    std::size_t end = kLongName.find(' ', pos);
    if (end == std::string_view::npos) {
      end = kLongName.size();
    }
    const std::string_view word = kLongName.substr(pos, end - pos);
    window.WindowPrint(1, col, word.substr(0, 1), kLightMagenta, kBlue);
    window.WindowPrint(1, col + 1, word.substr(1), kBrightWhite, kBlue);
    col += static_cast<int>(word.size()) + 1;
    pos = end + 1;
  }
}

}  // namespace

void ShowAbout(Window& window, Console& console) {
  window.OpenWindow(6, 12, 19, 68, kSingleFrame, kBrightWhite, kBlue, kShadowRight, "", kNoTitle,
                    kBrightWhite);
  PrintLongName(window);
  for (const Line& line : kLines) {
    window.WindowPrint(line.row, line.col, line.text, line.fg, kBlue);
  }
  console.WaitForKey();
  window.CloseWindow();
}

}  // namespace tova
