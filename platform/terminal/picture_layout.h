// Where a graphics mode's picture goes as an image on a terminal's cells, and at what size: as
// DOSBox's window shows the modes (those of 200 rows twice as tall, those of 320 columns twice
// as wide), larger by a whole factor where the cells have room, centred by whole cells; a
// picture that does not fit even at its own size is shown whole with rows and columns left out
// evenly. Pure.
#pragma once

#include "platform/console/picture.h"

namespace tova {

struct PictureLayout {
  // The size the picture is sent at before scaling (its own, or smaller to fit).
  int width = 0;
  int height = 0;
  // Each of those pixels as scale_x x scale_y of the terminal's.
  int scale_x = 1;
  int scale_y = 1;
  // The image's top-left cell, from the room's top left (0-based).
  int row = 0;
  int col = 0;
  bool operator==(const PictureLayout&) const = default;
};

// The layout of a `width` x `height` picture on `rows` x `cols` cells of `cell_width` x
// `cell_height` pixels.
PictureLayout LayOutPicture(int width,
                            int height,
                            int cols,
                            int rows,
                            int cell_width,
                            int cell_height);

// `picture` with rows and columns left out evenly, to `width` x `height`.
IndexedPicture ShrinkPicture(const IndexedPicture& picture, int width, int height);

}  // namespace tova
