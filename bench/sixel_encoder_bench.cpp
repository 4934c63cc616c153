// The sixel encoder on the 256-colour mode's full picture (320 x 200 at twice its size), on a
// one-pixel change, and on a 16 x 16 square moved by a pixel: the time of one update, and its
// bytes (the counter "bytes"). dos_graphics_bench.py compares the full picture with libsixel's.
#include <benchmark/benchmark.h>

#include "platform/terminal/sixel_encoder.h"

namespace tova {
namespace {

IndexedPicture Blocks() {
  IndexedPicture p;
  p.width = 320;
  p.height = 200;
  p.pixels.resize(320 * 200);
  for (int i = 0; i < 256; ++i) {
    p.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                              static_cast<std::uint8_t>(255 - i),
                                              static_cast<std::uint8_t>(i * 7)};
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      p.pixels[static_cast<std::size_t>(y * 320 + x)] =
          static_cast<std::uint8_t>(y * 16 / 200 * 16 + x / 20);
    }
  }
  return p;
}

void FullPicture(benchmark::State& state) {
  const IndexedPicture picture = Blocks();
  SixelEncoder encoder;
  std::size_t bytes = 0;
  for (auto _ : state) {
    encoder.Forget();
    bytes = encoder.Update(picture, 2, 2, 400, 256).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FullPicture)->Unit(benchmark::kMicrosecond);

void OnePixel(benchmark::State& state) {
  IndexedPicture picture = Blocks();
  SixelEncoder encoder;
  encoder.Update(picture, 2, 2, 400, 256);
  std::size_t bytes = 0;
  for (auto _ : state) {
    picture.pixels[100 * 320 + 77] ^= 1;
    bytes = encoder.Update(picture, 2, 2, 400, 256).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(OnePixel)->Unit(benchmark::kMicrosecond);

void MovedSquare(benchmark::State& state) {
  IndexedPicture picture = Blocks();
  SixelEncoder encoder;
  encoder.Update(picture, 2, 2, 400, 256);
  const IndexedPicture background = picture;
  int left = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    picture.pixels = background.pixels;
    left = (left + 1) % 300;
    for (int y = 92; y < 108; ++y) {
      for (int x = left; x < left + 16; ++x) {
        picture.pixels[static_cast<std::size_t>(y * 320 + x)] = 14;
      }
    }
    bytes = encoder.Update(picture, 2, 2, 400, 256).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(MovedSquare)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tova

BENCHMARK_MAIN();
