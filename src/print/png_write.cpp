/*
 * Encodes images to PNG in memory through libpng, and builds PNG streams chunk by chunk without
 * it. encode_png creates the libpng structs, write feeds them the image, and the callbacks collect
 * bytes or an error text in the Writer they all share. A libpng error leaves by longjmp, so
 * whatever must survive or be freed belongs to the Writer or to encode_png, not to write.
 */
#include "print/png_write.h"

#include <libdeflate.h>
#include <png.h>

#include <string>

namespace halvorine::print {
namespace {

// Owns the buffers for the whole encode. Held as locals of write, the vectors would have their
// destructors skipped by a longjmp.
struct Writer {
  const PngImage* image = nullptr;
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
  std::string error;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// libpng requires that an error handler does not return; the jump lands at the setjmp in write,
// which then returns false.
void on_error(png_structp png, png_const_charp message) {
  static_cast<Writer*>(png_get_error_ptr(png))->error = message ? message : "PNG encode error";
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}
void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<Writer*>(png_get_io_ptr(png));
  w->out.insert(w->out.end(), data, data + length);
}
void on_flush(png_structp) {}

bool write(Writer& w) {
  // Must come before the libpng calls below, since an error in one of them jumps back here.
  if (setjmp(png_jmpbuf(w.png))) return false;
  const PngImage& img = *w.image;
  png_set_write_fn(w.png, &w, on_write, on_flush);
  png_set_IHDR(w.png, w.info, img.width, img.height, img.bit_depth, img.color_type,
               img.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (img.color_type == PNG_COLOR_TYPE_PALETTE) {
    // The bound i + 2 drops an incomplete last triple: 7 bytes give two colours.
    for (std::size_t i = 0; i + 2 < img.palette.size(); i += 3) {
      w.palette.push_back(png_color{img.palette[i], img.palette[i + 1], img.palette[i + 2]});
    }
    png_set_PLTE(w.png, w.info, w.palette.data(), static_cast<int>(w.palette.size()));
  }
  png_write_info(w.png, w.info);
  const std::size_t row_bytes = png_get_rowbytes(w.png, w.info);
  // Checked before row pointers are made, as libpng would read past the end of a short buffer.
  if (img.pixels.size() < row_bytes * img.height) png_error(w.png, "pixel data shorter than the image");
  w.rows.resize(img.height);
  for (std::uint32_t y = 0; y < img.height; ++y)
    w.rows[y] = const_cast<png_bytep>(img.pixels.data() + row_bytes * y);
  png_write_image(w.png, w.rows.data());
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const PngImage& image) {
  Writer w;
  w.image = &image;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
  if (!w.png) return fail("Insufficient memory");
  w.info = png_create_info_struct(w.png);
  if (!w.info) {
    png_destroy_write_struct(&w.png, nullptr);
    return fail("Insufficient memory");
  }
  const bool ok = write(w);
  // Runs after success and failure alike, so both returns below leave nothing allocated.
  png_destroy_write_struct(&w.png, &w.info);
  if (!ok) return fail(w.error);
  return std::move(w.out);
}

Result<std::vector<std::uint8_t>> encode_bilevel_png(std::uint32_t width, std::uint32_t height,
                                                     const std::vector<std::uint8_t>& black) {
  PngImage img;
  img.width = width;
  img.height = height;
  img.color_type = PNG_COLOR_TYPE_GRAY;
  img.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < img.pixels.size() && i < black.size(); ++i) img.pixels[i] = black[i] ? 0 : 255;
  return encode_png(img);
}

std::vector<std::uint8_t> assemble_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                                       const std::vector<PngChunk>& chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  const auto chunk = [&](const std::string& type, const std::vector<std::uint8_t>& data) {
    be32(static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so the start is taken after the length is
    // written.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    be32(libdeflate_crc32(0, out.data() + start, out.size() - start));
  };
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
  // Bit depth 8 and the colour type, then compression, filter and interlace methods, all 0.
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  chunk("IHDR", ihdr);
  for (const auto& [type, data] : chunks) chunk(type, data);
  chunk("IEND", {});
  return out;
}

}  // namespace halvorine::print
