// A picture of at most 256 colours as sixel images, scaled by whole pixels, kept up to date by
// sending again only the bands of six pixel rows that changed: every image after the first
// starts where the first did and leaves the unchanged bands empty, which a terminal draws as
// transparent (the image's background is left as it is), and paints in the changed bands only
// the columns from the first change to the last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/picture.h"

namespace tova {

class SixelEncoder {
 public:
  // The bytes (a whole DCS string) that bring what the terminal shows up to `picture`, each of
  // its pixels `scale_x` x `scale_y` of the terminal's, cut to `max_height` of them; "" when
  // nothing changed. `registers` is how many colour registers an image may use (more colours
  // than that are sent as the nearest of those it has).
  std::string Update(const IndexedPicture& picture,
                     int scale_x,
                     int scale_y,
                     int max_height,
                     int registers);
  // The terminal shows none of it (cleared): the next update sends every band.
  void Forget() { valid_ = false; }

 private:
  IndexedPicture shown_;
  int scale_x_ = 0;
  int scale_y_ = 0;
  int height_ = 0;
  bool valid_ = false;
};

}  // namespace tova
