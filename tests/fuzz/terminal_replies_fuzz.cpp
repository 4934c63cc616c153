// Random terminal input in random pieces through the taking of the terminal's answers: what was
// typed comes out the same, and the same answers are taken, however the input is cut.
#include <cstddef>
#include <cstdint>
#include <string>

#include "event_script.h"
#include "fuzz_support.h"
#include "platform/terminal/terminal_replies.h"

// Runs TakeReplies over the input in one call and then over consecutive slices sharing one buffer,
// and compares the typed text and the collected answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  InputReader in(data, size);
  const int cuts = in.Int(1, 8);
  // The full input, including the bytes that also decide the cuts.
  const std::string input(reinterpret_cast<const char*>(data), size);

  TerminalReplies whole;
  std::string buffer = input;
  std::string typed_whole = TakeReplies(buffer, whole);
  // Whatever is still in the buffer counts as typed, in both passes.
  typed_whole += buffer;

  TerminalReplies pieces;
  std::string typed_pieces;
  buffer.clear();
  std::size_t at = 0;
  for (int cut = 0; cut < cuts && at < input.size(); ++cut) {
    // The last cut takes all that is left: 10 bytes in 3 cuts may go as 4, 0 and 6.
    const std::size_t length =
        cut + 1 == cuts ? input.size() - at
                        : static_cast<std::size_t>(in.Int(0, static_cast<int>(input.size() - at)));
    // The buffer is not cleared between slices, so a sequence split by a cut can be completed.
    buffer.append(input, at, length);
    at += length;
    typed_pieces += TakeReplies(buffer, pieces);
  }
  // Here `at` equals the input's size, so this appends nothing and the next call sees only the
  // remainder.
  buffer.append(input, at, std::string::npos);
  typed_pieces += TakeReplies(buffer, pieces);
  typed_pieces += buffer;

  FUZZ_CHECK(typed_whole == typed_pieces, "what was typed depends on how the input was cut");
  FUZZ_CHECK(typed_whole.size() <= input.size(), "more typed than came");
  FUZZ_CHECK(
      whole.primary == pieces.primary && whole.primary_attributes == pieces.primary_attributes &&
          whole.secondary_kind == pieces.secondary_kind && whole.cell_width == pieces.cell_width &&
          whole.cell_height == pieces.cell_height && whole.text_width == pieces.text_width &&
          whole.version == pieces.version && whole.colour_registers == pieces.colour_registers,
      "the answers taken depend on how the input was cut");
  return 0;
}
