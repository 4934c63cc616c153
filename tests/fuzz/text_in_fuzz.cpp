// Random texts, field widths, places and modes and key and mouse streams into the one-line
// editor. The editor writes only its own field, returns a text that fits it and that the field
// shows, keeps a digits-only field to digits and a capitals field to capitals, and hides the
// cursor when it leaves.
#include <algorithm>
#include <string>

#include "event_script.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "ui/text_in.h"

namespace tova::fuzz {
namespace {

bool OnlyOf(const std::string& text, bool (*allowed)(unsigned char)) {
  return std::all_of(text.begin(), text.end(),
                     [allowed](char c) { return allowed(static_cast<unsigned char>(c)); });
}

bool DigitOrBlank(unsigned char c) {
  return (c >= '0' && c <= '9') || c == ' ';
}

bool NotSmall(unsigned char c) {
  return c < 'a' || c > 'z';
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  InputReader in(data, size);
  const int row = in.Int(1, kScreenRows);
  const int col = in.Int(1, kScreenCols);
  const int max_length = in.Int(1, kScreenCols - col + 1);
  const bool digits_only = in.Bool();
  const bool capitals = in.Bool();
  const int attribute = in.Byte();
  // Now and then longer than the field: such a text is not edited.
  const std::string given = in.Text(static_cast<std::size_t>(in.Int(0, max_length + 2)));

  HeadlessBackend backend;
  backend.SetHasMouse(in.Bool());
  backend.SetIdlePollLimitMs(5000);
  Console console(backend);
  FillSentinel(console);
  const VideoMemory before = console.Video();
  ScriptEvents(in, backend, 300, key::kEsc);
  console.SetCursor(row, col, 0);
  std::string text = given;
  int exit_code = -1;
  TextIn(console, text, max_length, digits_only, capitals, exit_code, attribute);

  FUZZ_CHECK(exit_code >= 0 && exit_code <= 2, "exit code " + std::to_string(exit_code));
  if (given.size() > static_cast<std::size_t>(max_length)) {
    FUZZ_CHECK(text == given && exit_code == 0, "a text longer than its field was edited");
    FUZZ_CHECK(console.Video().cells == before.cells, "a text longer than its field was shown");
    return 0;
  }
  FUZZ_CHECK(text.size() <= static_cast<std::size_t>(max_length),
             "a text of " + std::to_string(text.size()) + " characters from a field of " +
                 std::to_string(max_length));
  const std::string stray =
      DifferenceOutside(console.Video(), before, {row, col, row, col + max_length - 1});
  FUZZ_CHECK(stray.empty(), "the editor wrote outside its field at " + stray);
  for (int i = 0; i < max_length; ++i) {
    const Cell cell = console.Video().At(row, col + i);
    const char shown = static_cast<std::size_t>(i) < text.size() ? text[i] : ' ';
    FUZZ_CHECK(CellChar(cell) == static_cast<std::uint8_t>(shown) && CellAttr(cell) == attribute,
               "the field shows other than the text it returns at cell " + std::to_string(i + 1));
  }
  if (digits_only && OnlyOf(given, DigitOrBlank)) {
    FUZZ_CHECK(OnlyOf(text, DigitOrBlank), "a digits-only field took \"" + text + "\"");
  }
  if (capitals && OnlyOf(given, NotSmall)) {
    FUZZ_CHECK(OnlyOf(text, NotSmall), "a capitals field took \"" + text + "\"");
  }
  FUZZ_CHECK(!console.Cursor().visible, "the cursor is still shown");
  return 0;
}
