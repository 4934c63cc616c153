// The keys a terminal's description names, and the bytes it sends for each: what the launcher's
// keyboard and the DOS road's both read the terminal's own keys by.
#pragma once

#include <string>

namespace tova {

enum class TermKey {
  kNone,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kCentre,
  kBackTab,
  kBackspace,
  kEnter,
  kCtrlLeft,
  kCtrlRight,
  kCtrlUp,
  kCtrlDown,
  kCtrlHome,
  kCtrlEnd,
  kCtrlPgUp,
  kCtrlPgDn,
};

// What a key's bytes stand for, as a terminal sends them.
struct KeySequence {
  std::string bytes;
  TermKey key = TermKey::kNone;
};

}  // namespace tova
