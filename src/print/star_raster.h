#pragma once
// Receipt PNG to the Star raster stream: ESC * r A, ESC * r P "0" NUL, one "b" line per row,
// ESC * r B. The image is scaled to 384 or 576 dots and thresholded on luminance.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"

namespace halvorine::print {

// Raster lines above this are refused: no receipt is that long, and a tiny PNG could otherwise
// ask for gigabytes of printer data.
inline constexpr std::uint64_t kMaxRasterLines = 100'000;

// The failure is the decoder's error text.
Result<std::vector<std::uint8_t>> png_to_star_raster(std::span<const std::uint8_t> png);

namespace detail {
// The two decoders behind png_to_star_raster, for tests: the fast one takes only 8-bit gray, gray+alpha,
// RGB and RGBA images that are not interlaced and answers nothing for everything else, damage
// included; the general one takes every PNG and gives libpng's error text.
std::optional<std::vector<std::uint8_t>> png_to_star_raster_fast(std::span<const std::uint8_t> png);
Result<std::vector<std::uint8_t>> png_to_star_raster_general(std::span<const std::uint8_t> png);
}  // namespace detail

// Content that starts with ESC * r A is Star raster data.
bool is_star_raster(std::span<const std::uint8_t> content);

}  // namespace halvorine::print

namespace halvorine::print {

// The dots of a Star raster stream, one byte per dot (1 black), row after row.
struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> black;
  bool dot(std::uint32_t x, std::uint32_t y) const {
    return black[static_cast<std::size_t>(y) * width + x] != 0;
  }
};

// Reads back a stream that png_to_star_raster wrote.
Result<RasterImage> decode_star_raster(std::span<const std::uint8_t> stream);

}  // namespace halvorine::print
