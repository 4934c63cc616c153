// Random terminal input, in random pieces at random times, into the tokenizer and into both
// decoders that read its units, with the keys of common terminals: the units hold every byte
// once and in order, every key the launcher's decoder gives is a key code, no glyph becomes a
// control key, every DOS key is a key, and once every delay is over nothing stays held.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dos/dos_keyboard.h"
#include "event_script.h"
#include "fuzz_support.h"
#include "platform/console/terminal_input_tokenizer.h"
#include "platform/terminal/key_translation.h"
#include "platform/terminal/terminal_capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  InputReader in(data, size);
  TerminalDescription description;
  description.name = "xterm-256color";
  description.strings = {{"kf1", "\x1bOP"}, {"kend", "\x1bOF"}, {"kHOM", "\x1b[7$"}};
  const bool utf8 = in.Bool();
  const std::vector<KeySequence> keys = WorkOutCapabilities(description, true).keys;
  KeyDecoder decoder(keys, utf8);
  DosKeyDecoder dos_decoder(keys, utf8);
  TerminalInputTokenizer tokenizer(keys, utf8);
  std::string fed;
  std::string framed;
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
    for (const DosKey& key : dos_decoder.Due(now)) {
      FUZZ_CHECK(key.kind != DosKey::Kind::kKey || key.word != 0, "a DOS key of word 0");
    }
    while (const std::optional<InputToken> t = tokenizer.Next(now)) {
      FUZZ_CHECK(!t->bytes.empty(), "an empty unit");
      framed += t->bytes;
    }
    FUZZ_CHECK(fed.compare(0, framed.size(), framed) == 0, "units that are not the bytes fed");
  };
  while (!in.Empty()) {
    now += in.Int(0, 40);
    const std::string piece = in.Text(static_cast<std::size_t>(in.Int(0, 16)));
    fed += piece;
    decoder.Feed(piece, now);
    for (const DosKey& key : dos_decoder.Feed(piece, now)) {
      FUZZ_CHECK(key.kind != DosKey::Kind::kKey || key.word != 0, "a DOS key of word 0");
    }
    tokenizer.Feed(piece, now);
    drain();
  }
  now += KeyDecoder::kEscDelayMs;
  drain();
  FUZZ_CHECK(decoder.MsUntilDue(now) == -1, "bytes held after every delay is over");
  FUZZ_CHECK(!dos_decoder.Pending(), "DOS bytes held after every delay is over");
  FUZZ_CHECK(framed == fed, "units that are not the bytes fed");
  return 0;
}
