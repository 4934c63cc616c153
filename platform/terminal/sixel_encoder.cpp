/*
 * Encodes an indexed picture as a sixel string that repaints only what differs from the last
 * picture it was given. Update compares the new picture with shown_, widens the differences to one
 * column range per band of six scaled rows, assigns colour registers for those ranges, then writes
 * the bands from top to bottom. The remembered picture, scales and height are replaced as soon as
 * the comparison is done, so the caller must send each returned string, in order, or later
 * differences will be taken from a picture the terminal does not have. The string holds no cursor
 * position.
 */
#include "platform/terminal/sixel_encoder.h"

#include <algorithm>
#include <limits>

namespace tova {
namespace {

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// `count` sixels of `bits` (six rows, the top one in bit 0), as a repeat where that is shorter.
void AppendRun(std::string& out, int bits, int count) {
  const char sixel = static_cast<char>('?' + bits);
  if (count > 3) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// Scales 0-255 to the 0-100 that sixel colour definitions take, rounding to nearest: 2 gives 327 /
// 255 = 1, and 255 gives 100.
int Percent(std::uint8_t value) {
  return (value * 100 + 127) / 255;
}

// Squared distance with green weighted most and red least. It only ranks candidates, so no root is
// taken.
int Distance(Rgb a, Rgb b) {
  const int r = a.r - b.r;
  const int g = a.g - b.g;
  const int bl = a.b - b.b;
  return 2 * r * r + 4 * g * g + 3 * bl * bl;
}

}  // namespace

// Scales repeat each pixel scale_x times across and scale_y times down, and max_height cuts the
// scaled height. An empty result means either unusable sizes, which leave the remembered state
// alone, or no visible change.
std::string SixelEncoder::Update(const IndexedPicture& picture,
                                 int scale_x,
                                 int scale_y,
                                 int max_height,
                                 int registers) {
  const int width = picture.width;
  const int scaled_width = width * scale_x;
  const int height = std::min(picture.height * scale_y, max_height);
  if (width <= 0 || height <= 0 || scale_x <= 0 || scale_y <= 0) {
    return "";
  }
  // A different size or scale makes the old columns incomparable, so every row is then marked as
  // changed over its full width.
  const bool all = !valid_ || shown_.width != width || shown_.height != picture.height ||
                   scale_x != scale_x_ || scale_y != scale_y_ || height != height_;
  // The columns that changed in each of the picture's rows ([first, last], first > last for
  // none).
  std::vector<int> first(static_cast<std::size_t>(picture.height), all ? 0 : width);
  std::vector<int> last(static_cast<std::size_t>(picture.height), all ? width - 1 : -1);
  if (!all) {
    // A pixel can change colour while keeping its index, so entries whose palette colour differs
    // count as changes wherever they are used.
    std::array<bool, 256> recoloured{};
    for (std::size_t i = 0; i < 256; ++i) {
      recoloured[i] = picture.palette[i] != shown_.palette[i];
    }
    for (int y = 0; y < picture.height; ++y) {
      const std::uint8_t* now = &picture.pixels[static_cast<std::size_t>(y * width)];
      const std::uint8_t* was = &shown_.pixels[static_cast<std::size_t>(y * width)];
      for (int x = 0; x < width; ++x) {
        if (now[x] != was[x] || recoloured[now[x]]) {
          first[static_cast<std::size_t>(y)] = std::min(first[static_cast<std::size_t>(y)], x);
          last[static_cast<std::size_t>(y)] = x;
        }
      }
    }
  }
  // Rounded up: a height of 20 gives 4 bands, the last holding only rows 18 and 19.
  const int bands = (height + 5) / 6;
  // Each band's changed columns of the picture.
  std::vector<int> band_first(static_cast<std::size_t>(bands), width);
  std::vector<int> band_last(static_cast<std::size_t>(bands), -1);
  int last_band = -1;
  for (int band = 0; band < bands; ++band) {
    // Rows here are scaled ones. With scale_y 4, band 0 covers picture row 0 and half of row 1,
    // and band 1 the rest of row 1 and row 2, so one changed picture row can mark two bands.
    for (int row = band * 6; row < std::min(band * 6 + 6, height); ++row) {
      const auto y = static_cast<std::size_t>(row / scale_y);
      band_first[static_cast<std::size_t>(band)] =
          std::min(band_first[static_cast<std::size_t>(band)], first[y]);
      band_last[static_cast<std::size_t>(band)] =
          std::max(band_last[static_cast<std::size_t>(band)], last[y]);
    }
    if (band_first[static_cast<std::size_t>(band)] <= band_last[static_cast<std::size_t>(band)]) {
      last_band = band;
    }
  }
  // This must follow the comparison above, which reads the old picture. From here on only the new
  // one is used.
  shown_ = picture;
  scale_x_ = scale_x;
  scale_y_ = scale_y;
  height_ = height;
  valid_ = true;
  if (last_band < 0) {
    return "";
  }

  // The registers of the colours the changed bands use: their palette entries where the
  // terminal has 256, else numbered as they come; past the terminal's count, the nearest.
  std::array<int, 256> register_of;
  register_of.fill(-1);
  std::vector<int> defined;  // palette entries, by register
  // Gives an entry its register on first use; later calls return at once, so the order of the scan
  // below decides which entries get registers of their own.
  const auto use = [&](std::uint8_t entry) {
    if (register_of[entry] >= 0) {
      return;
    }
    // If entries 3 and 9 have one colour, 9 is drawn with register 3. That saves a definition and
    // lets neighbouring pixels of both merge into one run.
    if (registers >= 256) {
      // Entries of one colour share the first one's register.
      std::uint8_t same = entry;
      for (int other = 0; other < entry; ++other) {
        if (picture.palette[static_cast<std::size_t>(other)] == picture.palette[entry]) {
          same = static_cast<std::uint8_t>(other);
          break;
        }
      }
      if (register_of[same] < 0) {
        register_of[same] = same;
        defined.push_back(same);
      }
      register_of[entry] = same;
    } else if (static_cast<int>(defined.size()) < registers) {
      register_of[entry] = static_cast<int>(defined.size());
      defined.push_back(entry);
    } else {
      int best = 0;
      int best_distance = std::numeric_limits<int>::max();
      for (std::size_t r = 0; r < defined.size(); ++r) {
        const int d =
            Distance(picture.palette[entry], picture.palette[static_cast<std::size_t>(defined[r])]);
        if (d < best_distance) {
          best = static_cast<int>(r);
          best_distance = d;
        }
      }
      register_of[entry] = best;
    }
  };
  // Every register must be settled before output starts, since the definitions precede all the
  // bands. Unchanged bands have first > last and add nothing.
  for (int band = 0; band <= last_band; ++band) {
    for (int row = band * 6; row < std::min(band * 6 + 6, height); ++row) {
      const std::uint8_t* line = &picture.pixels[static_cast<std::size_t>(row / scale_y * width)];
      for (int x = band_first[static_cast<std::size_t>(band)];
           x <= band_last[static_cast<std::size_t>(band)]; ++x) {
        use(line[x]);
      }
    }
  }

  // DCS: aspect 1:1 (9), the background left as it is (1); raster attributes for the size.
  std::string out = "\x1bP9;1q\"1;1;";
  AppendNumber(out, scaled_width);
  out += ';';
  AppendNumber(out, height);
  for (std::size_t r = 0; r < defined.size(); ++r) {
    const Rgb c = picture.palette[static_cast<std::size_t>(defined[r])];
    out += '#';
    AppendNumber(out, registers >= 256 ? defined[r] : static_cast<int>(r));
    out += ";2;";
    AppendNumber(out, Percent(c.r));
    out += ';';
    AppendNumber(out, Percent(c.g));
    out += ';';
    AppendNumber(out, Percent(c.b));
  }
  // One sixel per register and column: the byte at reg * columns + column holds a bit for each of
  // the band's rows where that register paints.
  std::vector<std::uint8_t> bits;  // per register and column of the band
  std::vector<int> registers_used;
  // At least one, because with no registers to give out the nearest search falls back to register
  // 0, which still needs its row in bits.
  const int register_count = registers >= 256 ? 256 : std::max(1, registers);
  for (int band = 0; band <= last_band; ++band) {
    // The line feed comes before the test for an unchanged band, so skipped bands still move the
    // position down six rows.
    if (band > 0) {
      out += '-';
    }
    const int x0 = band_first[static_cast<std::size_t>(band)];
    const int x1 = band_last[static_cast<std::size_t>(band)] + 1;
    if (x0 >= x1) {
      continue;
    }
    const int columns = x1 - x0;
    bits.assign(static_cast<std::size_t>(register_count * columns), 0);
    registers_used.clear();
    for (int r = 0; r < 6 && band * 6 + r < height; ++r) {
      const std::uint8_t* line =
          &picture.pixels[static_cast<std::size_t>((band * 6 + r) / scale_y * width)];
      for (int x = x0; x < x1; ++x) {
        const int reg = register_of[line[x]];
        std::uint8_t& b = bits[static_cast<std::size_t>(reg * columns + (x - x0))];
        // A nonzero byte means the register is already listed, which spares the search for most
        // repeated pixels.
        if (b == 0 &&
            std::find(registers_used.begin(), registers_used.end(), reg) == registers_used.end()) {
          registers_used.push_back(reg);
        }
        b = static_cast<std::uint8_t>(b | 1 << r);
      }
    }
    // Each colour's extent in the band; colours that do not overlap go in one pass from left
    // to right, a carriage return ($) only before a pass that must go back.
    struct Extent {
      int reg, start, end;
    };
    std::vector<Extent> extents;
    for (const int reg : registers_used) {
      const std::uint8_t* row = &bits[static_cast<std::size_t>(reg * columns)];
      int first_column = 0;
      while (first_column < columns && row[first_column] == 0) {
        ++first_column;
      }
      int end = columns;
      while (end > first_column && row[end - 1] == 0) {
        --end;
      }
      extents.push_back({reg, first_column, end});
    }
    // Ordering by start lets one sweep pick extents that fit after each other. With [0,3), [2,5)
    // and [3,6), the first pass takes the first and third, and the second pass the remaining one.
    std::stable_sort(extents.begin(), extents.end(),
                     [](const Extent& a, const Extent& b) { return a.start < b.start; });
    std::vector<bool> done(extents.size(), false);
    // Each pass starts at x = 0 and so takes at least the first extent left, which guarantees the
    // loop ends.
    for (std::size_t left = 0, passes = 0; left < extents.size(); ++passes) {
      if (passes > 0) {
        out += '$';
      }
      int x = 0;  // where this pass has got to, in the band's columns
      for (std::size_t i = 0; i < extents.size(); ++i) {
        if (done[i] || extents[i].start < x) {
          continue;
        }
        const Extent& e = extents[i];
        done[i] = true;
        ++left;
        out += '#';
        AppendNumber(out, e.reg);
        // Up to the first column this colour paints: empty sixels, which paint nothing.
        if (const int skip = (x0 + e.start) * scale_x - (x == 0 ? 0 : (x0 + x) * scale_x);
            skip > 0) {
          AppendRun(out, 0, skip);
        }
        const std::uint8_t* row = &bits[static_cast<std::size_t>(e.reg * columns)];
        // Equal neighbouring sixels are joined before scaling, so 5 columns at scale_x 2 become a
        // single run of 10.
        for (int column = e.start; column < e.end;) {
          int run = 1;
          while (column + run < e.end && row[column + run] == row[column]) {
            ++run;
          }
          AppendRun(out, row[column], run * scale_x);
          column += run;
        }
        x = e.end;
      }
    }
  }
  out += "\x1b\\";
  return out;
}

}  // namespace tova
