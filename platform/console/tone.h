// One tone of a tune, as the sound backends play it.
#pragma once

namespace tova {

struct Tone {
  int frequency_hz = 0;  // 0 = a pause
  int on_ms = 0;
  int off_ms = 0;
};

}  // namespace tova
