#include "platform/terminal/terminfo_database.h"

#include <unistd.h>

#include <ncursesw/term.h>

namespace tova {

bool ReadTerminalDescription(const std::string& term,
                             TerminalDescription& description,
                             std::string& error) {
  int status = 0;
  TERMINAL* const before = cur_term;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0) {
    error = "cannot set up the terminal (TERM=" + term + "): " +
            (status < 0 ? "no terminfo database was found"
                        : "the terminfo database does not describe it");
    return false;
  }
  description = TerminalDescription{};
  description.name = term;
  for (const std::string& cap : DescriptionStrings()) {
    const char* s = tigetstr(cap.c_str());
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) {
      description.strings[cap] = s;
    }
  }
  for (const std::string& cap : DescriptionFlags()) {
    if (tigetflag(cap.c_str()) > 0) {
      description.flags.insert(cap);
    }
  }
  for (const std::string& cap : DescriptionNumbers()) {
    const int n = tigetnum(cap.c_str());
    if (n >= 0) {
      description.numbers[cap] = n;
    }
  }
  // The entry has been copied out: its memory goes back.
  del_curterm(cur_term);
  set_curterm(before);
  return true;
}

}  // namespace tova
