/*
 * Parses a raster stream strictly from front to back into one byte per dot, and packs such dots
 * into a 1-bit PNG. The decoder gives up at the first departure from the expected form, so a
 * partial image is never returned.
 */
#include "platform/sim/star_raster_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace halvorine::platform::sim {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool has_command(std::span<const std::uint8_t> b, std::size_t at, std::uint8_t letter) {
  // The length test comes first, so a short or exhausted buffer gives false without being read.
  return at + 4 <= b.size() && b[at] == kEsc && b[at + 1] == '*' && b[at + 2] == 'r' && b[at + 3] == letter;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool is_star_raster(std::span<const std::uint8_t> bytes) {
  return has_command(bytes, 0, 'A');
}

std::optional<RasterImage> decode_star_raster(std::span<const std::uint8_t> b) {
  if (!has_command(b, 0, 'A')) return std::nullopt;
  std::size_t i = 4;
  if (has_command(b, i, 'P')) {
    i += 4;
    while (i < b.size() && b[i] != 0) ++i;
    // The text ran to the end without its NUL, so the stream is cut off.
    if (i >= b.size()) return std::nullopt;
    ++i;
  }
  RasterImage image;
  std::size_t line_bytes = 0;
  bool first = true;
  while (i < b.size() && b[i] == 'b') {
    if (i + 3 > b.size()) return std::nullopt;
    // Low byte first: 72 and 0 mean 72 bytes, which is 576 dots; 0 and 1 mean 256 bytes.
    const std::size_t n = b[i + 1] + std::size_t(b[i + 2]) * 256;
    i += 3;
    if (first) {
      line_bytes = n;
      image.width = static_cast<std::uint32_t>(n * 8);
      first = false;
    } else if (n != line_bytes) {
      return std::nullopt;
    }
    if (i + n > b.size()) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
      // The highest bit is the leftmost dot: 0x80 gives one black dot and seven white ones.
      for (int bit = 0; bit < 8; ++bit) image.black.push_back((b[i + k] >> (7 - bit)) & 1);
    }
    i += n;
    ++image.height;
  }
  // A stream without lines passes and gives a 0 by 0 image, which `write_raster_png` refuses.
  if (!has_command(b, i, 'B') || i + 4 != b.size()) return std::nullopt;
  return image;
}

bool write_raster_png(const RasterImage& image, const std::filesystem::path& file) {
  // Checked before the file is opened, so an empty image leaves no file behind.
  if (image.width == 0 || image.height == 0) return false;
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.string().c_str(), "wb"));
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // With no error handler installed, libpng reports a failure by jumping back to here.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, out.get());
  png_set_IHDR(png, info, image.width, image.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rounded up to whole bytes: 10 dots need 2.
  std::vector<png_byte> row((image.width + 7) / 8);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Dot 10 is bit 0x20 of byte 1. Black dots keep the 0 set by the fill.
      if (!image.at(x, y)) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));  // white is 1 in grey
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace halvorine::platform::sim
