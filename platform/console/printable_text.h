// Text from outside (host file names, batch lines, environment values) made fit to write to a
// terminal line by line: a character the terminal would take as a control (C0, DEL, C1, a
// sequence that is not UTF-8) is shown as the code page 437 glyph of its byte, as the text
// screen shows it, so that no such text can move the cursor, set the title or switch modes.
#pragma once

#include <string>
#include <string_view>

namespace tova {

// `text` as a terminal shows it harmlessly. With `utf8`, well-formed UTF-8 above the C1 range
// passes unchanged and every other byte becomes its glyph in UTF-8; without, printable ASCII
// passes and every other byte becomes its plain-ASCII stand-in. A tab stays a tab: it only
// moves the cursor to the next tab stop, as it does on the console.
std::string PrintableText(std::string_view text, bool utf8);

// The same for the character set of the current locale (LC_CTYPE).
std::string PrintableText(std::string_view text);

}  // namespace tova
