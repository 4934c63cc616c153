// Reading the headless console's screen, cell by cell, as the screen tests do. Rows and columns
// count from 1, as the console's do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace tova::testing_support {

// The characters of `length` cells from (row, col).
inline std::string TextAt(const VideoMemory& video, int row, int col, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    text += static_cast<char>(CellChar(video.At(row, col + i)));
  }
  return text;
}

// The characters of the whole row.
inline std::string RowText(const VideoMemory& video, int row) {
  return TextAt(video, row, 1, kScreenCols);
}

// The attribute of `length` cells from (row, col), or -1 when they differ.
inline int AttrAt(const VideoMemory& video, int row, int col, int length = 1) {
  const int first = CellAttr(video.At(row, col));
  for (int i = 1; i < length; ++i) {
    if (CellAttr(video.At(row, col + i)) != first) {
      return -1;
    }
  }
  return first;
}

// A different character and attribute in every cell, so that any stray or missing write shows.
inline Cell Sentinel(int row, int col) {
  return MakeCell(static_cast<std::uint8_t>('A' + (row * 7 + col) % 26),
                  static_cast<std::uint8_t>(0x10 + (row + col) % 0x60));
}

// Fills the screen with Sentinel cells.
inline void FillWithSentinels(Console& console) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = Sentinel(row, col);
      console.WriteTextAt(std::string(1, static_cast<char>(CellChar(cell))), row, col,
                          CellAttr(cell));
    }
  }
}

}  // namespace tova::testing_support
