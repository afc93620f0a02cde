#pragma once
// Reading a Star raster stream back into dots, and saving it as a PNG so that a person can look at a
// receipt the simulated machine received.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace halvorine::platform::sim {

struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> black;  // width × height, row by row; 1 is a black dot

  bool at(std::uint32_t x, std::uint32_t y) const { return black[std::size_t(y) * width + x] != 0; }
};

// True when the bytes begin with ESC * r A.
bool is_star_raster(std::span<const std::uint8_t> bytes);

// ESC * r A, an optional ESC * r P … NUL, "b" n1 n2 lines of equal length, ESC * r B, nothing after.
// Absent for anything else.
std::optional<RasterImage> decode_star_raster(std::span<const std::uint8_t> bytes);

// A 1-bit greyscale PNG, black dots black. False when the file cannot be written.
bool write_raster_png(const RasterImage& image, const std::filesystem::path& file);

}  // namespace halvorine::platform::sim
