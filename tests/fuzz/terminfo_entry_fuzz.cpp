// Random compiled terminfo entries (TERMINFO can name any directory): taken apart without reading
// past their end, and what is worked out of them stays sane.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/terminal/key_translation.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminfo_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  TerminalDescription description;
  description.name = "fuzz";
  if (!ParseTerminfo(file, description)) {
    return 0;
  }
  for (const auto& [name, value] : description.strings) {
    FUZZ_CHECK(value.size() < size, "a string longer than the entry: " + name);
    FUZZ_CHECK(ExpandParameters(value, {0, 24, 79}).size() <= value.size() * 11 + 64,
               "a parameter grew beyond its digits: " + name);
  }
  const TerminalCapabilities caps = WorkOutCapabilities(description, size % 2 == 0);
  FUZZ_CHECK(TakeOverBytes(caps, 25).size() <= size * 11 + 64, "take-over bytes beyond the entry");
  // The terminal's own keys decode without a byte held for ever.
  KeyDecoder decoder(caps.keys, true);
  for (const KeySequence& k : caps.keys) {
    FUZZ_CHECK(!k.bytes.empty(), "a key of no bytes");
    decoder.Feed(k.bytes, 0);
  }
  while (decoder.Next(1000).kind != KeyDecoder::Result::Kind::kNothing) {
  }
  FUZZ_CHECK(decoder.MsUntilDue(1000) == -1, "bytes held after every delay is over");
  return 0;
}
