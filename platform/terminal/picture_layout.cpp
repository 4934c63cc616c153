/*
 * Chooses a picture's scale and place on the cells, and samples a picture down to a smaller size.
 * LayOutPicture tries three sizes in order: the mode's doubling times a whole factor, a whole
 * factor without the doubling, and a reduced size at scale 1. Just the last changes the layout's
 * width and height.
 */
#include "platform/terminal/picture_layout.h"

#include <algorithm>

namespace tova {

PictureLayout LayOutPicture(int width,
                            int height,
                            int cols,
                            int rows,
                            int cell_width,
                            int cell_height) {
  PictureLayout layout;
  layout.width = width;
  layout.height = height;
  const int room_width = cols * cell_width;
  const int room_height = rows * cell_height;
  if (width <= 0 || height <= 0 || room_width <= 0 || room_height <= 0) {
    return layout;
  }
  const int double_x = width <= 320 ? 2 : 1;
  const int double_y = height <= 200 ? 2 : 1;
  // For 320 x 200 in 1300 x 900 pixels: min(1300 / 640, 900 / 400) = 2, so each pixel becomes 4 x
  // 4.
  const int factor = std::min(room_width / (width * double_x), room_height / (height * double_y));
  if (factor >= 1) {
    layout.scale_x = factor * double_x;
    layout.scale_y = factor * double_y;
  } else if (width <= room_width && height <= room_height) {
    // Without the doubling it fits: at its own size, or larger by what both sides allow.
    layout.scale_x = layout.scale_y = std::min(room_width / width, room_height / height);
  } else {
    const double ratio = std::min(static_cast<double>(room_width) / width,
                                  static_cast<double>(room_height) / height);
    // At least 1, as a very flat or narrow picture could otherwise round down to nothing.
    layout.width = std::max(1, static_cast<int>(width * ratio));
    layout.height = std::max(1, static_cast<int>(height * ratio));
  }
  layout.col = (room_width - layout.width * layout.scale_x) / 2 / cell_width;
  layout.row = (room_height - layout.height * layout.scale_y) / 2 / cell_height;
  return layout;
}

IndexedPicture ShrinkPicture(const IndexedPicture& picture, int width, int height) {
  IndexedPicture shrunk;
  shrunk.width = width;
  shrunk.height = height;
  shrunk.palette = picture.palette;
  shrunk.pixels.resize(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    // Rounding down keeps the index inside the source: from 400 rows to 300, row 2 takes source
    // row 2 and row 3 takes row 4, leaving out 3.
    const int from_y = y * picture.height / height;
    for (int x = 0; x < width; ++x) {
      shrunk.pixels[static_cast<std::size_t>(y * width + x)] =
          picture
              .pixels[static_cast<std::size_t>(from_y * picture.width + x * picture.width / width)];
    }
  }
  return shrunk;
}

}  // namespace tova
