// A small program of the toolkit alone, on the real terminal, for the end-to-end tests and the
// benchmarks: a text field, then a pick list, then what they returned.
//
//   toolkit_demo [--items N] [--limit M] [--text TEXT] [--width W]
//
// The field is on row 3 (column 8, W cells, 20 unless told); the list opens with its top-left
// corner at row 4, column 30, with N names (40 unless told), of which M (3) may be marked.
// Afterwards row 22 shows the field's result, row 23 the marked names, and any key ends the
// program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/terminal_backend.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/screen_colors.h"
#include "ui/text_in.h"
#include "ui/vert_menu.h"

namespace tova {
namespace {

constexpr int kBackground = 0x1F;
constexpr int kFieldAttribute = 0x70;
constexpr int kFieldRow = 3;
constexpr int kFieldCol = 8;
constexpr int kListRow = 4;
constexpr int kListCol = 30;
// Picked names padded to the pickers' fixed width: 12 and three blanks.
constexpr std::size_t kPaddedName = 15;

constexpr std::string_view kWords[] = {
    "ABACUS", "ACORN",  "BANJO",  "BEACON", "CACTUS", "CANYON", "DELTA",  "DINGO",
    "EAGLE",  "EMBER",  "FALCON", "FJORD",  "GALAXY", "GECKO",  "HARBOR", "HAZEL",
    "IGLOO",  "INDIGO", "JASPER", "JUNGLE", "KAYAK",  "KOALA",  "LAGOON", "LEMON",
    "MAGNET", "MANGO",  "NECTAR", "NOVA",   "OASIS",  "PANDA",  "QUARTZ", "RADAR",
    "SALMON", "TANGO",  "UMBRA",  "VELVET", "WALRUS", "XENON",  "YACHT",  "ZEBRA",
};

// The 40 words as .BAS names; more than 40 are numbered names whose first letters run from A to
// Z in order, as a sorted listing would give them.
std::vector<std::string> Names(int count) {
  std::vector<std::string> items(1);
  const int words = static_cast<int>(std::size(kWords));
  for (int i = 0; i < count; ++i) {
    std::string name;
    if (count <= words) {
      name = std::string(kWords[i]) + ".BAS";
    } else {
      char buffer[16];
      const char letter = static_cast<char>('A' + static_cast<long>(i) * 26 / count);
      std::snprintf(buffer, sizeof buffer, "%c%07d.BAS", letter, i + 1);
      name = buffer;
    }
    name.resize(kPaddedName, ' ');
    items.push_back(name);
  }
  return items;
}

int Run(Console& console, int count, int limit, std::string text, int width) {
  // Made first, so that the list's opening is the pick list's own work.
  std::vector<std::string> items = Names(count);
  for (int row = 1; row <= kScreenRows; ++row) {
    console.WriteTextAt(std::string(kScreenCols, ' '), row, 1, kBackground);
  }
  console.WriteTextAt("Toolkit demo", 1, 2, kBackground);
  console.WriteTextAt("Name:", kFieldRow, 2, kBackground);

  console.SetCursor(kFieldRow, kFieldCol);
  int exit_code = -1;
  TextIn(console, text, width, false, false, exit_code, kFieldAttribute);
  console.WriteTextAt("Field: [" + text + "] exit " + std::to_string(exit_code), 22, 2,
                      kBackground);

  std::vector<int> picked(static_cast<std::size_t>(limit) + 1, 0);
  DisplayConfig config;
  SetPickerColors(config);
  VertMenu menu(console, 500);
  PickList list(menu);
  console.SetCursor(kListRow, kListCol, 0);
  int marked = 0;
  list.Run(items, picked, marked, config);

  std::string line = "Picked " + std::to_string(marked) + ":";
  for (int i = 1; i <= marked; ++i) {
    line += " " + items[static_cast<std::size_t>(picked[static_cast<std::size_t>(i)])];
  }
  console.WriteTextAt(line.substr(0, kScreenCols - 2), 23, 2, kBackground);
  console.WriteTextAt("Current item " + std::to_string(list.CurrentItem()) + ". Press a key.", 24,
                      2, kBackground);
  console.SetCursor(-1, -1, 0);
  console.WaitForKey();
  return 0;
}

int ArgumentNumber(const char* text, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) {
    std::fprintf(stderr, "toolkit_demo: %s is not a number from %d to %d\n", text, low, high);
    std::exit(2);
  }
  return static_cast<int>(value);
}

}  // namespace
}  // namespace tova

int main(int argc, char** argv) {
  int count = 40;
  int limit = 3;
  int width = 20;
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "toolkit_demo: %s needs a value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--items") {
      count = tova::ArgumentNumber(value, 1, 10000000);
    } else if (arg == "--limit") {
      limit = tova::ArgumentNumber(value, 0, 1000);
    } else if (arg == "--width") {
      width = tova::ArgumentNumber(value, 1, 70);
    } else if (arg == "--text") {
      text = value;
    } else {
      std::fprintf(stderr, "toolkit_demo: unknown option %s\n", argv[i - 1]);
      return 2;
    }
  }
  std::string error;
  std::unique_ptr<tova::TerminalBackend> backend =
      tova::TerminalBackend::Create(tova::TerminalEnvironment::FromProcess(), error);
  if (backend == nullptr) {
    std::fprintf(stderr, "toolkit_demo: %s\n", error.c_str());
    return 1;
  }
  tova::Console console(*backend);
  const int status = tova::Run(console, count, limit, text, width);
  backend->Close();
  return status;
}
