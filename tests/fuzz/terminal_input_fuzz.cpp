// Random terminal input, in random pieces at random times, into the key decoder with the keys of
// common terminals: every key it gives is a key code, no glyph becomes a control key, and once
// every delay is over nothing stays held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "event_script.h"
#include "fuzz_support.h"
#include "platform/terminal/key_translation.h"
#include "platform/terminal/terminal_capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  InputReader in(data, size);
  TerminalDescription description;
  description.name = "xterm-256color";
  description.strings = {{"kf1", "\x1bOP"}, {"kend", "\x1bOF"}, {"kHOM", "\x1b[7$"}};
  KeyDecoder decoder(WorkOutCapabilities(description, true).keys, in.Bool());
  std::int64_t now = 0;
  auto drain = [&] {
    for (KeyDecoder::Result r = decoder.Next(now); r.kind != KeyDecoder::Result::Kind::kNothing;
         r = decoder.Next(now)) {
      if (r.kind == KeyDecoder::Result::Kind::kKey) {
        FUZZ_CHECK(r.key != 0 && r.key >= -255 && r.key <= 255,
                   "not a key code: " + std::to_string(r.key));
        // DEL is Backspace, and its glyph, the house, no key.
        FUZZ_CHECK(r.key != 127, "key 127");
      }
      const int due = decoder.MsUntilDue(now);
      FUZZ_CHECK(due >= -1 && due <= KeyDecoder::kEscDelayMs, "a wait beyond the Esc delay");
    }
  };
  while (!in.Empty()) {
    now += in.Int(0, 40);
    decoder.Feed(in.Text(static_cast<std::size_t>(in.Int(0, 16))), now);
    drain();
  }
  now += KeyDecoder::kEscDelayMs;
  drain();
  FUZZ_CHECK(decoder.MsUntilDue(now) == -1, "bytes held after every delay is over");
  return 0;
}
