/*
 * Consumes the text from the front, one character per pass: tabs and printable ASCII are copied,
 * in UTF-8 mode whole well-formed sequences follow, and what is left is replaced byte by byte
 * through the code page 437 lookups. Every pass removes at least one byte, so the loop ends.
 */
#include "platform/console/printable_text.h"

#include <langinfo.h>

#include <cstdint>
#include <cstring>

#include "platform/dos_view/cp437.h"

namespace tova {
namespace {

// The length of the well-formed UTF-8 character at the start of `text` that is not a control
// (C1 included), or 0.
std::size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  // U+0080 to U+009F are well-formed two-byte sequences yet controls, hence the lower bound of
  // 0xA0.
  if (overlong || surrogate || c > 0x10FFFF || c < 0xA0) {
    return 0;
  }
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      out += static_cast<char>(byte);
      text.remove_prefix(1);
      continue;
    }
    if (utf8) {
      if (const std::size_t length = PrintableUtf8Length(text); length > 0) {
        out += text.substr(0, length);
        text.remove_prefix(length);
        continue;
      }
      // Only this one byte is replaced and the next is examined afresh: C3 41 gives the glyph of
      // C3, then a plain A.
      out += Cp437ToUtf8(byte);
    } else {
      out += Cp437ToAscii(byte).ascii;
    }
    text.remove_prefix(1);
  }
  return out;
}

std::string PrintableText(std::string_view text) {
  // The codeset follows the locale in force at the time of the call, so setlocale has to come
  // first.
  return PrintableText(text, std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
}

}  // namespace tova
