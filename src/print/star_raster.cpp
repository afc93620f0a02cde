// Built with -ffp-contract=off: the luminance sum must not be fused, or (165,165,165) would fall
// just below the threshold and print black.
#include "print/star_raster.h"

#include <libdeflate.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace halvorine::print {
namespace {

constexpr std::uint8_t kEnterRaster[] = {0x1B, 0x2A, 0x72, 0x41};
constexpr std::uint8_t kPageLengthZero[] = {0x1B, 0x2A, 0x72, 0x50, 0x30, 0x00};
constexpr std::uint8_t kLeaveRaster[] = {0x1B, 0x2A, 0x72, 0x42};
constexpr std::uint64_t kMemoryLimit = 512ull * 1024 * 1024;
constexpr double kThreshold = 165.0;

struct Reader {
  std::span<const std::uint8_t> input;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<Reader*>(png_get_error_ptr(png))->error = message ? message : "PNG decode error";
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// The three products of the luminance, per sample value: the same doubles as computing them
// inline, so the sum and its rounding are unchanged.
struct LumaTables {
  double r[256], g[256], b[256];
  LumaTables() {
    for (int v = 0; v < 256; ++v) r[v] = 0.299 * v, g[v] = 0.587 * v, b[v] = 0.114 * v;
  }
};
const LumaTables kLuma;

bool is_black(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (kLuma.g[g] + kLuma.r[r]) + kLuma.b[b] < kThreshold;
}

// Everything libpng touches lives in `job`, so a decoder error (a longjmp back into `decode`)
// leaves nothing half-built on this frame.
struct Job {
  Reader reader;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::uint32_t src_w = 0, src_h = 0;
  std::uint32_t dots = 0;
  std::uint64_t lines = 0;
  std::vector<std::uint32_t> src_x;  // source column of each dot
  std::vector<std::uint8_t> image;   // every row, for interlaced images only
  std::uint32_t stride = 3;          // samples per pixel after the transforms (alpha kept, unread)
  bool gray = false;
  std::vector<std::uint8_t> packed;  // the dots of one line
  std::vector<std::uint8_t> out;
  std::uint64_t compressed = 0;  // bytes of image data in the file
  int passes = 1;
  std::uint64_t y = 0;  // the next output line
  bool done = false;
};

template <bool Gray>
void pack_line_as(Job& j, const std::uint8_t* row) {
  const std::uint32_t* src_x = j.src_x.data();
  const std::size_t stride = j.stride;
  for (std::uint32_t k = 0; k < j.dots / 8; ++k) {
    std::uint8_t byte = 0;
    for (std::uint32_t b = 0; b < 8; ++b) {
      const std::uint8_t* p = row + stride * src_x[8 * k + b];
      const bool black = Gray ? is_black(p[0], p[0], p[0]) : is_black(p[0], p[1], p[2]);
      byte = static_cast<std::uint8_t>((byte << 1) | (black ? 1 : 0));
    }
    j.packed[k] = byte;
  }
}

void pack_line(Job& j, const std::uint8_t* row) {
  j.gray ? pack_line_as<true>(j, row) : pack_line_as<false>(j, row);
}

void append_line(Job& j) {
  j.out.push_back(0x62);
  j.out.push_back(static_cast<std::uint8_t>(j.dots / 8));
  j.out.push_back(0x00);
  j.out.insert(j.out.end(), j.packed.begin(), j.packed.end());
}

// Nearest neighbour: the source index whose cell holds the centre of output cell i.
std::uint32_t nearest(std::uint64_t i, std::uint64_t out_size, std::uint64_t src_size) {
  const std::uint64_t s = ((2 * i + 1) * src_size) / (2 * out_size);
  return static_cast<std::uint32_t>(s < src_size ? s : src_size - 1);
}

// The dot width and line count of the output; false (with the error) for an image too tall to print.
bool plan_lines(Job& j) {
  j.dots = j.src_w < 401 ? 384 : 576;
  double h = std::round((static_cast<double>(j.dots) / j.src_w) * j.src_h);
  if (h < 1) h = 1;
  if (h > 4294967295.0) h = 4294967295.0;
  j.lines = static_cast<std::uint64_t>(h);
  if (j.lines > kMaxRasterLines) {
    j.reader.error = "Image too tall to print: " + std::to_string(j.lines) + " raster lines (at most " +
                     std::to_string(kMaxRasterLines) + ")";
    return false;
  }
  return true;
}

void begin_output(Job& j) {
  j.src_x.resize(j.dots);
  for (std::uint32_t x = 0; x < j.dots; ++x) j.src_x[x] = nearest(x, j.dots, j.src_w);
  j.packed.assign(j.dots / 8, 0);
  j.out.reserve((j.dots / 8 + 3) * j.lines + 16);
  j.out.insert(j.out.end(), std::begin(kEnterRaster), std::end(kEnterRaster));
  j.out.insert(j.out.end(), std::begin(kPageLengthZero), std::end(kPageLengthZero));
}

// Writes every output line that source row `sy` stands for; `y` is the next output line.
void emit_source_row(Job& j, std::uint64_t& y, std::uint32_t sy, const std::uint8_t* row) {
  bool packed = false;
  while (y < j.lines && nearest(y, j.lines, j.src_h) == sy) {
    if (!packed) pack_line(j, row), packed = true;
    append_line(j);
    ++y;
  }
}

void end_output(Job& j) {
  j.out.insert(j.out.end(), std::begin(kLeaveRaster), std::end(kLeaveRaster));
}

// Compressed image data that no honest encoder needs for the picture's rows: deflate never grows data
// by more than a few bytes per 64 KiB block, so twice a row's raw size per row, plus room for small
// images, is generous. Data beyond it would only be inflated to be thrown away.
constexpr std::uint64_t kCompressedSlack = 64 * 1024;

std::uint64_t compressed_limit(std::uint32_t w, std::uint32_t h, int channels, int depth) {
  const std::uint64_t row = (std::uint64_t{w} * channels * depth + 7) / 8 + 1;
  return kCompressedSlack + std::uint64_t{h} * 2 * row;
}

std::string compressed_too_long(std::uint64_t bytes, std::uint32_t h) {
  return "Image data too long for its picture: " + std::to_string(bytes) + " compressed bytes for " +
         std::to_string(h) + " rows";
}

// The bytes of all IDAT chunks, read from the chunk lengths alone (the decoder checks the rest).
std::uint64_t idat_bytes(std::span<const std::uint8_t> png) {
  std::uint64_t total = 0;
  for (std::size_t at = 8; png.size() - at >= 12;) {
    const std::uint32_t len = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                              (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    const std::string_view name(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    if (name == "IDAT") total += len;
    if (name == "IEND" || png.size() - at - 12 < len) break;
    at += 12 + std::size_t{len};
  }
  return total;
}

void on_info(png_structp png, png_infop info) {
  Job& j = *static_cast<Job*>(png_get_progressive_ptr(png));
  j.src_w = png_get_image_width(png, info);
  j.src_h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int channels = png_get_channels(png, info);
  const std::uint64_t native_bytes =
      (static_cast<std::uint64_t>(j.src_w) * j.src_h * channels * depth + 7) / 8;
  if (native_bytes > kMemoryLimit) png_error(png, "Memory limit exceeded");
  if (j.compressed > compressed_limit(j.src_w, j.src_h, channels, depth)) {
    j.reader.error = compressed_too_long(j.compressed, j.src_h);
    png_longjmp(png, 1);
  }
  if (!plan_lines(j)) png_longjmp(png, 1);

  // Every colour type and depth becomes 8-bit gray or RGB samples: no gamma or colour management,
  // 16-bit samples scaled (v×257 gives v). A grey sample v counts as the pixel (v, v, v); alpha
  // stays in the row but plays no part in the threshold.
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_scale_16(png);
  j.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  j.stride = png_get_channels(png, info);
  j.gray = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  if (png_get_bit_depth(png, info) != 8 || row_bytes != j.stride * static_cast<std::size_t>(j.src_w) ||
      j.stride < (j.gray ? 1u : 3u)) {
    png_error(png, "unexpected pixel layout");
  }
  if (j.passes > 1) {
    // Interlaced rows are only complete after the last pass, so the whole image is kept.
    if (static_cast<std::uint64_t>(row_bytes) * j.src_h > kMemoryLimit)
      png_error(png, "Memory limit exceeded");
    j.image.assign(row_bytes * j.src_h, 0);
  }
  begin_output(j);
}

// The last Adam7 pass that holds pixels of a w × h image.
int last_pass(std::uint32_t w, std::uint32_t h) {
  static constexpr std::uint32_t kX0[] = {0, 4, 0, 2, 0, 1, 0}, kY0[] = {0, 0, 4, 0, 2, 0, 1};
  int last = 0;
  for (int p = 0; p < 7; ++p)
    if (w > kX0[p] && h > kY0[p]) last = p;
  return last;
}

void finish_interlaced(Job& j) {
  const std::size_t row_bytes = j.image.size() / j.src_h;
  for (std::uint32_t sy = 0; sy < j.src_h && j.y < j.lines; ++sy)
    emit_source_row(j, j.y, sy, j.image.data() + row_bytes * sy);
  j.done = true;
}

void on_row(png_structp png, png_bytep row, png_uint_32 row_number, int pass) {
  Job& j = *static_cast<Job*>(png_get_progressive_ptr(png));
  if (j.done || row_number >= j.src_h) return;
  if (j.passes > 1) {
    if (row) png_progressive_combine_row(png, j.image.data() + (j.image.size() / j.src_h) * row_number, row);
    if (pass == last_pass(j.src_w, j.src_h) && row_number == j.src_h - 1) finish_interlaced(j);
    return;
  }
  if (!row) return;
  emit_source_row(j, j.y, row_number, row);
  // Rows after the last one needed are not decoded.
  if (j.y >= j.lines) j.done = true;
}

// The image is fed to libpng's progressive reader piece by piece and the feeding stops at the last row
// needed, so compressed data after the picture is never inflated.
bool decode(Job& j) {
  // Once the last row needed is in, what follows plays no part: a damaged chunk after the image data
  // that libpng meets in the same piece does not refuse a complete picture (nor does it elsewhere).
  if (setjmp(png_jmpbuf(j.png))) {
    if (!j.done) return false;
    end_output(j);
    return true;
  }
#ifdef PNG_IGNORE_ADLER32
  // The chunk CRCs already guard the image data; the zlib checksum on top costs a tenth of the time.
  png_set_option(j.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_progressive_read_fn(j.png, &j, on_info, on_row, nullptr);
  constexpr std::size_t kPiece = 64 * 1024;
  const std::span<const std::uint8_t> input = j.reader.input;
  for (std::size_t at = 0; at < input.size() && !j.done; at += kPiece) {
    const std::size_t n = std::min(kPiece, input.size() - at);
    png_process_data(j.png, j.info, const_cast<png_bytep>(input.data() + at), n);
  }
  if (!j.done) {
    j.reader.error = j.lines == 0 ? "unexpected end of PNG data" : "Not enough image data";
    return false;
  }
  end_output(j);
  return true;
}

// ---------------------------------------------------------------------------
// The common receipt PNG (8-bit gray, gray+alpha, RGB or RGBA, not interlaced) decoded without
// libpng: libdeflate inflates the long runs of a receipt several times faster than zlib. Anything
// else, and anything damaged or unusual, goes to libpng, whose answer (and error text) stands.

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Above this the image data is decoded row by row through libpng instead of all at once.
constexpr std::uint64_t kFastImageLimit = 64ull * 1024 * 1024;
// libpng's default limit on either side.
constexpr std::uint32_t kMaxSide = 1'000'000;

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// Undoes the PNG filter of one row in place; `prev` is the row above after unfiltering (zeros for the first).
bool unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
              std::size_t bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      for (std::size_t i = bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
      return true;
    default:
      return false;
  }
}

struct Inflater {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Inflater() {
    if (d) libdeflate_free_decompressor(d);
  }
};

std::optional<std::vector<std::uint8_t>> fast_raster(std::span<const std::uint8_t> png) {
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) return std::nullopt;
  std::size_t at = 8;
  std::uint32_t w = 0, h = 0, channels = 0;
  bool header = false, in_idat = false;
  std::vector<std::uint8_t> zdata;
  while (true) {
    if (png.size() - at < 12) return std::nullopt;
    const std::uint32_t len = be32(png.data() + at);
    if (len > 0x7fffffffu || png.size() - at - 12 < len) return std::nullopt;
    const std::uint8_t* type = png.data() + at + 4;
    const std::uint8_t* data = type + 4;
    if (libdeflate_crc32(0, type, len + 4) != be32(data + len)) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    at += 12 + std::size_t{len};
    if (!header) {
      if (name != "IHDR" || len != 13) return std::nullopt;
      w = be32(data), h = be32(data + 4);
      const std::uint8_t depth = data[8], colour = data[9];
      if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || depth != 8 || data[10] != 0 || data[11] != 0 ||
          data[12] != 0) {
        return std::nullopt;
      }
      channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
      if (channels == 0) return std::nullopt;
      header = true;
    } else if (name == "IDAT") {
      zdata.insert(zdata.end(), data, data + len);
      in_idat = true;
    } else if (in_idat) {
      break;  // the image data is complete; what follows plays no part
    } else if (name == "IHDR" || name == "IEND" || name == "PLTE" || (name[0] & 0x20) == 0) {
      return std::nullopt;  // out of order, or a critical chunk libpng should judge
    }
  }

  Job j;
  j.src_w = w, j.src_h = h, j.stride = channels, j.gray = channels <= 2;
  if (!plan_lines(j) || zdata.size() > compressed_limit(w, h, static_cast<int>(channels), 8))
    return std::nullopt;
  const std::size_t row_bytes = std::size_t{w} * channels;
  const std::uint64_t total = std::uint64_t{h} * (row_bytes + 1);
  if (total > kFastImageLimit) return std::nullopt;

  // zlib header: deflate, a window of at most 32 KiB, a valid check, no preset dictionary.
  if (zdata.size() < 2 || (zdata[0] & 0x0f) != 8 || (zdata[0] >> 4) > 7 ||
      ((zdata[0] << 8) | zdata[1]) % 31 != 0 || (zdata[1] & 0x20) != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> image(total);
  Inflater inflater;
  if (!inflater.d) return std::nullopt;
  std::size_t produced = 0;
  if (libdeflate_deflate_decompress(inflater.d, zdata.data() + 2, zdata.size() - 2, image.data(),
                                    image.size(), &produced) != LIBDEFLATE_SUCCESS ||
      produced != image.size()) {
    return std::nullopt;
  }

  begin_output(j);
  const std::vector<std::uint8_t> zeros(row_bytes, 0);
  const std::uint8_t* prev = zeros.data();
  std::uint64_t y = 0;
  for (std::uint32_t sy = 0; sy < h && y < j.lines; ++sy) {
    std::uint8_t* row = image.data() + std::size_t{sy} * (row_bytes + 1);
    if (!unfilter(row[0], row + 1, prev, row_bytes, channels)) return std::nullopt;
    emit_source_row(j, y, sy, row + 1);
    prev = row + 1;
  }
  end_output(j);
  return std::move(j.out);
}

}  // namespace

namespace detail {

std::optional<std::vector<std::uint8_t>> png_to_star_raster_fast(std::span<const std::uint8_t> png) {
  return fast_raster(png);
}

Result<std::vector<std::uint8_t>> png_to_star_raster_general(std::span<const std::uint8_t> png) {
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) return fail("Invalid PNG signature.");
  Job job;
  job.reader.input = png;
  job.compressed = idat_bytes(png);
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.reader, on_error, on_warning);
  if (!job.png) return fail("Insufficient memory");
  job.info = png_create_info_struct(job.png);
  if (!job.info) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    return fail("Insufficient memory");
  }
  const bool ok = decode(job);
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  if (!ok) return fail(job.reader.error);
  return std::move(job.out);
}

}  // namespace detail

Result<std::vector<std::uint8_t>> png_to_star_raster(std::span<const std::uint8_t> png) {
  if (auto fast = fast_raster(png)) return std::move(*fast);
  return detail::png_to_star_raster_general(png);
}

bool is_star_raster(std::span<const std::uint8_t> content) {
  return content.size() >= 4 && std::memcmp(content.data(), kEnterRaster, 4) == 0;
}

}  // namespace halvorine::print

namespace halvorine::print {

Result<RasterImage> decode_star_raster(std::span<const std::uint8_t> s) {
  const std::size_t header = sizeof kEnterRaster + sizeof kPageLengthZero;
  if (s.size() < header + sizeof kLeaveRaster || std::memcmp(s.data(), kEnterRaster, 4) != 0 ||
      std::memcmp(s.data() + 4, kPageLengthZero, sizeof kPageLengthZero) != 0) {
    return fail("not a Star raster stream");
  }
  if (std::memcmp(s.data() + s.size() - 4, kLeaveRaster, 4) != 0)
    return fail("Star raster stream does not end with ESC * r B");
  RasterImage img;
  std::size_t at = header;
  const std::size_t end = s.size() - 4;
  while (at < end) {
    if (s[at] != 0x62 || at + 3 > end) return fail("bad raster line at byte " + std::to_string(at));
    const std::size_t n = s[at + 1] + 256u * s[at + 2];
    if (img.height == 0) img.width = static_cast<std::uint32_t>(n * 8);
    if (n * 8 != img.width || at + 3 + n > end) return fail("bad raster line at byte " + std::to_string(at));
    for (std::size_t x = 0; x < img.width; ++x) img.black.push_back((s[at + 3 + x / 8] >> (7 - x % 8)) & 1);
    ++img.height;
    at += 3 + n;
  }
  return img;
}

}  // namespace halvorine::print
