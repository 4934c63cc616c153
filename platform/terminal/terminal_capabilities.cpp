/*
 * Turns a terminfo entry into the facts and byte strings the rest of the terminal code works with.
 * WorkOutCapabilities looks capabilities up by name in a TerminalDescription, strips their
 * padding, derives the screen writer's flags from them and has KeysOf build the key table.
 * TakeOverBytes then joins the resulting strings into one sequence and has ExpandParameters fill
 * in the scroll region, the one string kept with its parameters open. The Description lists name
 * what an entry is read for, so a capability newly looked up here belongs in them too.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <cstring>
#include <utility>

#include "platform/console/window_title.h"

namespace tova {

// The view points into the map's own string, so it holds only while the description lives and that
// entry is unchanged. An entry present but empty can't be told from a missing one.
std::string_view TerminalDescription::String(std::string_view cap) const {
  const auto it = strings.find(cap);
  return it == strings.end() ? std::string_view() : std::string_view(it->second);
}

int TerminalDescription::Number(std::string_view cap) const {
  const auto it = numbers.find(cap);
  return it == numbers.end() ? -1 : it->second;
}

namespace {

// The description's key strings with the keys they stand for.
const std::pair<const char*, TermKey> kKeyCaps[] = {
    {"kf1", TermKey::kF1},      {"kf2", TermKey::kF2},       {"kf3", TermKey::kF3},
    {"kf4", TermKey::kF4},      {"kf5", TermKey::kF5},       {"kf6", TermKey::kF6},
    {"kf7", TermKey::kF7},      {"kf8", TermKey::kF8},       {"kf9", TermKey::kF9},
    {"kf10", TermKey::kF10},    {"kf11", TermKey::kF11},     {"kf12", TermKey::kF12},
    {"kcuu1", TermKey::kUp},    {"kcud1", TermKey::kDown},   {"kcub1", TermKey::kLeft},
    {"kcuf1", TermKey::kRight}, {"khome", TermKey::kHome},   {"kend", TermKey::kEnd},
    {"kpp", TermKey::kPgUp},    {"knp", TermKey::kPgDn},     {"kich1", TermKey::kIns},
    {"kdch1", TermKey::kDel},   {"kcbt", TermKey::kBackTab}, {"kbs", TermKey::kBackspace},
    {"kent", TermKey::kEnter},  {"ka1", TermKey::kHome},     {"ka3", TermKey::kPgUp},
    {"kb2", TermKey::kCentre},  {"kc1", TermKey::kEnd},      {"kc3", TermKey::kPgDn},
    {"kfnd", TermKey::kHome},   {"kslt", TermKey::kEnd},     {"kLFT", TermKey::kLeft},
    {"kRIT", TermKey::kRight},  {"kHOM", TermKey::kHome},    {"kEND", TermKey::kEnd},
    {"kIC", TermKey::kIns},     {"kDC", TermKey::kDel},      {"kPRV", TermKey::kPgUp},
    {"kNXT", TermKey::kPgDn},
};

// What tmux, xterm, rxvt and the Linux console send, whatever TERM claims: the description may
// lack some of them (Home and End under xterm's, Ctrl+arrows under screen's), and tmux encodes
// keys by itself.
const std::pair<const char*, TermKey> kCommonSequences[] = {
    {"\x1b[1~", TermKey::kHome},        {"\x1b[4~", TermKey::kEnd},
    {"\x1b[7~", TermKey::kHome},        {"\x1b[8~", TermKey::kEnd},
    {"\x1b[H", TermKey::kHome},         {"\x1b[F", TermKey::kEnd},
    {"\x1bOH", TermKey::kHome},         {"\x1bOF", TermKey::kEnd},
    {"\x1b[2~", TermKey::kIns},         {"\x1b[3~", TermKey::kDel},
    {"\x1b[5~", TermKey::kPgUp},        {"\x1b[6~", TermKey::kPgDn},
    {"\x1b[A", TermKey::kUp},           {"\x1b[B", TermKey::kDown},
    {"\x1b[C", TermKey::kRight},        {"\x1b[D", TermKey::kLeft},
    {"\x1bOA", TermKey::kUp},           {"\x1bOB", TermKey::kDown},
    {"\x1bOC", TermKey::kRight},        {"\x1bOD", TermKey::kLeft},
    {"\x1b[Z", TermKey::kBackTab},      {"\x1bOM", TermKey::kEnter},
    {"\x1bOP", TermKey::kF1},           {"\x1bOQ", TermKey::kF2},
    {"\x1bOR", TermKey::kF3},           {"\x1bOS", TermKey::kF4},
    {"\x1b[11~", TermKey::kF1},         {"\x1b[12~", TermKey::kF2},
    {"\x1b[13~", TermKey::kF3},         {"\x1b[14~", TermKey::kF4},
    {"\x1b[[A", TermKey::kF1},          {"\x1b[[B", TermKey::kF2},
    {"\x1b[[C", TermKey::kF3},          {"\x1b[[D", TermKey::kF4},
    {"\x1b[[E", TermKey::kF5},          {"\x1b[15~", TermKey::kF5},
    {"\x1b[17~", TermKey::kF6},         {"\x1b[18~", TermKey::kF7},
    {"\x1b[19~", TermKey::kF8},         {"\x1b[20~", TermKey::kF9},
    {"\x1b[21~", TermKey::kF10},        {"\x1b[23~", TermKey::kF11},
    {"\x1b[24~", TermKey::kF12},        {"\x1b[1;5D", TermKey::kCtrlLeft},
    {"\x1b[1;5C", TermKey::kCtrlRight}, {"\x1b[1;5A", TermKey::kCtrlUp},
    {"\x1b[1;5B", TermKey::kCtrlDown},  {"\x1b[1;5H", TermKey::kCtrlHome},
    {"\x1b[1;5F", TermKey::kCtrlEnd},   {"\x1b[5;5~", TermKey::kCtrlPgUp},
    {"\x1b[6;5~", TermKey::kCtrlPgDn},  {"\x1bOd", TermKey::kCtrlLeft},
    {"\x1bOc", TermKey::kCtrlRight},    {"\x1b[1;2D", TermKey::kLeft},
    {"\x1b[1;2C", TermKey::kRight},
};

// The first meaning given to a byte sequence wins: the description's strings go in before the
// common ones, and within kKeyCaps the earlier row beats a later one. Where kf1 is Esc O P, for
// instance, the common row for the same bytes is skipped. Changing the order of the two loops or
// of the rows can therefore change what a key does.
std::vector<KeySequence> KeysOf(const TerminalDescription& d) {
  std::vector<KeySequence> keys;
  auto known = [&keys](std::string_view bytes) {
    for (const KeySequence& k : keys) {
      if (k.bytes == bytes) {
        return true;
      }
    }
    return false;
  };
  const std::string_view mouse = d.String("kmous");
  for (const auto& [cap, key] : kKeyCaps) {
    const std::string bytes = WithoutPadding(d.String(cap));
    // A mouse report's introducer is no key; reports are decoded as such.
    if (!bytes.empty() && bytes != mouse && !known(bytes)) {
      keys.push_back({bytes, key});
    }
  }
  for (const auto& [bytes, key] : kCommonSequences) {
    if (!known(bytes)) {
      keys.push_back({bytes, key});
    }
  }
  return keys;
}

}  // namespace

// Built once, on the first call. The key names are appended from kKeyCaps, so a row added to that
// table is read from the database without a second list to keep in step.
const std::vector<std::string>& DescriptionStrings() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {
        "acsc",  "civis", "clear", "cnorm", "csr",  "cup",  "enacs",
        "kmous", "rep",   "rmacs", "rmcup", "rmir", "rmkx", "setaf",
        "sgr0",  "smacs", "smam",  "smcup", "smkx", "smm",  "Ss",
    };
    for (const auto& [cap, key] : kKeyCaps) {
      n.emplace_back(cap);
    }
    return n;
  }();
  return names;
}

const std::vector<std::string>& DescriptionFlags() {
  static const std::vector<std::string> names = {"am", "bce", "xenl", "RGB", "Tc"};
  return names;
}

const std::vector<std::string>& DescriptionNumbers() {
  static const std::vector<std::string> names = {"colors"};
  return names;
}

// Copies the text and leaves out each "$<", run of digits, dots, stars and slashes, and ">". Text
// that only starts like padding is kept as it stands: "$<>" has nothing between the brackets, and
// "$<5" is never closed.
std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "$<") == 0) {
      std::size_t end = i + 2;
      while (end < text.size() &&
             ((text[end] >= '0' && text[end] <= '9') || std::strchr(".*/", text[end]) != nullptr)) {
        ++end;
      }
      if (end > i + 2 && end < text.size() && text[end] == '>') {
        // `end` is on the ">", and the loop's own increment steps past it.
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Runs the string as a small stack program: %p pushes a parameter, %{n} a constant, %+ and %-
// combine the top two, and %d and %c pop one and write it. What can't be understood makes the
// whole result empty, so that half a control sequence is never returned.
std::string ExpandParameters(std::string_view text, const std::vector<int>& params) {
  std::vector<int> p = params;
  // Always nine slots, so %i can touch the first two and %p1 to %p9 can index without a check.
  // Parameters not given count as 0, and ones past the ninth are dropped.
  p.resize(9, 0);
  std::vector<int> stack;
  auto pop = [&stack] {
    if (stack.empty()) {
      return 0;
    }
    const int v = stack.back();
    stack.pop_back();
    return v;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) {
      return "";
    }
    const char op = text[i];
    switch (op) {
      case '%':
        out += '%';
        break;
      // Changes the parameters themselves, for terminals that count from 1. It has to come before
      // the %p that uses them, since a value already pushed is a copy.
      case 'i':
        ++p[0];
        ++p[1];
        break;
      case 'p':
        if (i + 1 >= text.size() || text[i + 1] < '1' || text[i + 1] > '9') {
          return "";
        }
        stack.push_back(p[text[++i] - '1']);
        break;
      case 'd':
        out += std::to_string(pop());
        break;
      case 'c':
        out += static_cast<char>(pop());
        break;
      case '{': {
        int v = 0;
        while (++i < text.size() && text[i] >= '0' && text[i] <= '9') {
          v = v * 10 + (text[i] - '0');
        }
        if (i >= text.size() || text[i] != '}') {
          return "";
        }
        stack.push_back(v);
        break;
      }
      case '+':
      case '-': {
        // The right operand was pushed last and so comes off first: "%p1%{1}%-" with 5 pops 1,
        // then 5, and pushes 4.
        const int b = pop();
        const int a = pop();
        stack.push_back(op == '+' ? a + b : a - b);
        break;
      }
      // Conditionals and printf-style widths such as %2d end here too.
      default:
        return "";
    }
  }
  return out;
}

// Works from its arguments alone, so the same description, character set and colour term give the
// same answer. Fields for which the description has nothing keep an empty string or a false flag.
TerminalCapabilities WorkOutCapabilities(const TerminalDescription& d,
                                         bool utf8,
                                         std::string_view colour_term) {
  TerminalCapabilities caps;
  auto cap = [&d](std::string_view name) { return WithoutPadding(d.String(name)); };
  TerminalCaps& screen = caps.screen;
  screen.utf8 = utf8;
  const int colours = d.Number("colors");
  // A colour count is of use only with a string to set colours, so both are needed; a missing
  // count reads as -1 and gives 0 as well. Direct colour below depends on this result, so
  // COLORTERM alone can't switch it on.
  screen.colours = (colours >= 8 && !cap("setaf").empty()) ? colours : 0;
  // Direct colour as the description says it (ncurses' RGB, tmux's Tc) or the terminal does.
  screen.direct_colour =
      screen.colours >= 8 &&
      (d.Flag("RGB") || d.Flag("Tc") || colour_term == "truecolor" || colour_term == "24bit");
  screen.repeat = !cap("rep").empty();
  screen.back_colour_erase = d.Flag("bce");
  // False only for a terminal that wraps at once on filling the last column (am without xenl).
  // With xenl the wrap waits for the next character, and without am there is none, so in both
  // cases the cursor stays on the row.
  screen.deferred_wrap = d.Flag("xenl") || !d.Flag("am");
  screen.cursor_invisible = cap("civis");
  screen.cursor_normal = cap("cnorm");
  screen.cursor_shape = !cap("Ss").empty();
  // A test of the beginning only, so names such as "linux-16color" count as well.
  caps.linux_console = d.name.rfind("linux", 0) == 0;
  screen.linux_cursor_shape = !screen.cursor_shape && caps.linux_console;
  if (!utf8) {
    const std::string acsc = cap("acsc");
    // acsc is a run of pairs, the line-drawing letter and then the byte that draws it: "j+q-" sets
    // acs['j'] to '+' and acs['q'] to '-'. An odd byte left at the end is ignored, as are letters
    // outside ASCII. In UTF-8 the table and the two switching strings stay unset.
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
      const auto letter = static_cast<unsigned char>(acsc[i]);
      if (letter < 128) {
        screen.acs[letter] = acsc[i + 1];
      }
    }
    screen.enter_acs = cap("smacs");
    screen.exit_acs = cap("rmacs");
  }
  caps.cursor_addressing = !cap("cup").empty();
  caps.xterm_controls = TakesXtermControls(d.name);
  caps.keypad_on = cap("smkx");
  caps.keypad_off = cap("rmkx");
  caps.alternate_on = cap("smcup");
  caps.alternate_off = cap("rmcup");
  caps.charset_on = cap("enacs");
  caps.reset_rendition = cap("sgr0");
  caps.insert_off = cap("rmir");
  caps.auto_margins_on = cap("smam");
  caps.meta_on = cap("smm");
  caps.clear = cap("clear");
  caps.scroll_region = cap("csr");
  // kmous serves only as the sign that the terminal has a mouse; the strings that turn reporting
  // on and off are fixed ones.
  caps.mouse = !d.String("kmous").empty();
  if (caps.mouse) {
    // Presses and releases, motion while a button is down (drags), in SGR form where the
    // terminal has it (no limit on the column, and a release names its button); off in the
    // opposite order. All-motion tracking (1003) is never asked for.
    caps.mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    caps.mouse_off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  }
  caps.keys = KeysOf(d);
  return caps;
}

// The order matters. The alternate screen comes first, so that the erase falls on it and the
// user's own screen is left alone where the terminal has both. The erase comes last, after the
// rendition is reset, because a terminal with back-colour erase fills with whatever background is
// current.
std::string TakeOverBytes(const TerminalCapabilities& caps, int rows) {
  std::string out = caps.charset_on + caps.alternate_on;
  if (!caps.scroll_region.empty()) {
    // Rows are counted from 0 here. For 25 rows the parameters are 0 and 24, and the usual
    // "\x1b[%i%p1%d;%p2%dr" turns them into "\x1b[1;25r".
    out += ExpandParameters(caps.scroll_region, {0, rows - 1});
  }
  out += caps.reset_rendition + caps.insert_off + caps.auto_margins_on + caps.keypad_on +
         caps.meta_on + caps.clear;
  return out;
}

}  // namespace tova
