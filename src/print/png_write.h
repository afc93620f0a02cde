#pragma once
// A small PNG encoder over libpng: receipts kept by the simulated machine are saved as PNG so a
// person can look at them, and tests build their source images with it.
#include <cstdint>
#include <vector>

#include "core/result.h"

namespace halvorine::print {

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 2;  // libpng's PNG_COLOR_TYPE_*: 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  int bit_depth = 8;   // 1, 2, 4, 8 or 16
  bool interlaced = false;
  std::vector<std::uint8_t> palette;  // RGB triples, for palette images
  std::vector<std::uint8_t> pixels;   // packed rows as PNG stores them (16-bit samples big-endian)
};

Result<std::vector<std::uint8_t>> encode_png(const PngImage& image);

// A black-and-white picture, one byte per dot (1 black, 0 white), as 8-bit gray PNG.
Result<std::vector<std::uint8_t>> encode_bilevel_png(std::uint32_t width, std::uint32_t height,
                                                     const std::vector<std::uint8_t>& black);

}  // namespace halvorine::print
