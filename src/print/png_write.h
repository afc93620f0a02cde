#pragma once
// A small PNG encoder over libpng: receipts kept by the simulated machine are saved as PNG so a
// person can look at them, and tests build their source images with it.
#include <cstdint>
#include <string>
#include <utility>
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

// A PNG file put together by hand: the signature, IHDR for an 8-bit, not interlaced w × h image of the
// colour type, the chunks in order (type and data, CRCs added), then IEND. For tests and benchmarks that
// need streams no encoder writes.
using PngChunk = std::pair<std::string, std::vector<std::uint8_t>>;
std::vector<std::uint8_t> assemble_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                                       const std::vector<PngChunk>& chunks);

}  // namespace halvorine::print
