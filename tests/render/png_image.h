// Reading the PNG files that a browser writes as screenshots: 8 bits per
// channel, RGB or RGBA, not interlaced. Enough to count the pixels of a
// colour; not a general decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render_test {

struct Pixel {
  std::uint8_t r, g, b, a;
};

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;  // row by row from the top

  const Pixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Raises std::runtime_error for a file that is not such a PNG.
PngImage ReadPng(const std::string& path);

}  // namespace render_test
