/*
 * Checks the conversion of PNG images to the Star raster stream, both through the public function
 * and through its two decoders separately. Test images are built in memory, by encode_png from a
 * pixel function or by hand_png where the row filters must be chosen, then converted and either
 * read back as dots with decode_star_raster or compared byte for byte with another stream. The
 * later tests hold the fast and the general decoder to the same answer, and check which inputs the
 * fast one must decline so that the general one decides.
 */
#include "print/star_raster.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <functional>
#include <random>

#include "print/png_write.h"

namespace halvorine::print {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Picture = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

// Calls `at` row by row from the top left, the order in which the samples are stored, three bytes
// to a pixel.
std::vector<std::uint8_t> rgb_png(std::uint32_t w, std::uint32_t h, const Picture& at,
                                  bool interlaced = false) {
  PngImage img{w, h, PNG_COLOR_TYPE_RGB, 8, interlaced, {}, {}};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgb p = at(x, y);
      img.pixels.insert(img.pixels.end(), p.begin(), p.end());
    }
  return encode_png(img).value();
}

// Uses EXPECT rather than ASSERT because a function that returns a value cannot use ASSERT. After
// a failure the caller gets an image of 0 × 0, so assert the size before calling dot(), which
// indexes the vector without a bounds check.
RasterImage convert(const std::vector<std::uint8_t>& png) {
  auto raster = png_to_star_raster(png);
  EXPECT_TRUE(raster.ok()) << raster.error();
  if (!raster.ok()) return {};
  auto img = decode_star_raster(raster.value());
  EXPECT_TRUE(img.ok()) << img.error();
  return img.ok() ? img.value() : RasterImage{};
}

const Picture kWhite = [](std::uint32_t, std::uint32_t) { return Rgb{255, 255, 255}; };
// An uneven pattern, so that a swapped bit, row or column shows.
bool pattern_black(std::uint32_t x, std::uint32_t y) {
  // The sum moves on by 7 per column and, modulo 11, by 2 per row, so neighbouring rows differ. In
  // row 0, x = 1 gives 7 (white) and x = 2 gives 14 % 11 = 3 (black). Column 0 is forced black to
  // mark the left edge.
  return (x * 7 + y * 13) % 11 < 4 || x == 0;
}
// Both greys lie far from the threshold of 165, so tests with this picture depend on geometry and
// not on rounding.
const Picture kPattern = [](std::uint32_t x, std::uint32_t y) {
  return pattern_black(x, y) ? Rgb{20, 20, 20} : Rgb{240, 240, 240};
};

// Widths up to 400 give 384 dots and wider ones 576; the height scales by the same factor and is
// rounded. 400 × 10 gives 9.6, so 10 lines, and 401 × 10 gives 14.36, so 14. 3000 × 1 would round
// to 0 and is raised to 1.
TEST(StarRaster, ScalesToTheDotWidthAndLineCount) {
  struct Case {
    std::uint32_t w, h, dots, lines;
  } cases[] = {
      {576, 100, 576, 100},  {384, 1000, 384, 1000}, {400, 10, 384, 10}, {401, 10, 576, 14},
      {800, 1000, 576, 720}, {1, 1, 384, 384},       {3000, 1, 576, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto raster = png_to_star_raster(rgb_png(c.w, c.h, kWhite));
    ASSERT_TRUE(raster.ok()) << raster.error();
    // The 14 fixed bytes are the 10 that open the stream and the 4 that close it. Each line adds a
    // 3-byte head and one byte per 8 dots, so 576 × 100 takes 14 + 100 × 75 = 7514 bytes.
    EXPECT_EQ(raster.value().size(), 14u + c.lines * (c.dots / 8 + 3));
    auto img = decode_star_raster(raster.value()).value();
    EXPECT_EQ(img.width, c.dots);
    EXPECT_EQ(img.height, c.lines);
  }
  EXPECT_EQ(png_to_star_raster(rgb_png(576, 100, kWhite)).value().size(), 7514u);
}

// At 576 pixels the scale is 1 and the nearest-neighbour mapping returns x for x and y for y, so a
// shift by a single dot in either direction fails here.
TEST(StarRaster, FullWidthImagePrintsDotForPixel) {
  const RasterImage img = convert(rgb_png(576, 40, kPattern));
  ASSERT_EQ(img.height, 40u);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 576; ++x) ASSERT_EQ(img.dot(x, y), pattern_black(x, y)) << x << "," << y;
}

TEST(StarRaster, NarrowImageIsStretchedPixelToBlock) {
  // 192 → 384 dots: every pixel becomes a 2 × 2 block of dots.
  const RasterImage img = convert(rgb_png(192, 30, kPattern));
  // Sampling at cell centres gives the even blocks: dots 0 and 1 map to (2i + 1) / 4 = 0.25 and
  // 0.75, hence pixel 0, while dots 2 and 3 map to 1.25 and 1.75, hence pixel 1.
  ASSERT_EQ(img.width, 384u);
  ASSERT_EQ(img.height, 60u);
  for (std::uint32_t y = 0; y < 60; ++y)
    for (std::uint32_t x = 0; x < 384; ++x)
      ASSERT_EQ(img.dot(x, y), pattern_black(x / 2, y / 2)) << x << "," << y;
}

// Pixel 0 must land in the top bit of the first data byte (0x80) and pixel 15 in the lowest bit of
// the second (0x01). The 15 bytes compared are the 10 opening ones, the line head and these two;
// in the head, 72 is 576 / 8 and the 0 after it is the high byte of that count.
TEST(StarRaster, StreamLayoutAndBitOrder) {
  const auto png = rgb_png(576, 1, [](std::uint32_t x, std::uint32_t) {
    return x == 0 || x == 15 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  });
  const std::vector<std::uint8_t> s = png_to_star_raster(png).value();
  const std::vector<std::uint8_t> head(s.begin(), s.begin() + 15);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0x1B, 0x2A, 0x72, 0x41, 0x1B, 0x2A, 0x72, 0x50, 0x30, 0x00, 0x62,
                                             72, 0, 0x80, 0x01}));
  EXPECT_EQ(std::vector<std::uint8_t>(s.end() - 4, s.end()),
            (std::vector<std::uint8_t>{0x1B, 0x2A, 0x72, 0x42}));
  EXPECT_TRUE(is_star_raster(s));
}

TEST(StarRaster, ThresholdAt165AndAlphaIgnored) {
  // Columns: grey 164 (black), grey 165 (white), transparent black (black), transparent white (white).
  PngImage img{576, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}};
  const std::uint8_t px[4][4] = {
      {164, 164, 164, 255}, {165, 165, 165, 255}, {0, 0, 0, 0}, {255, 255, 255, 0}};
  // Each of the four colours fills 144 columns, and the width of 576 keeps one dot per pixel, so x
  // / 144 names the colour. Grey 165 must come out white because only a luminance strictly below
  // the threshold prints.
  for (std::uint32_t x = 0; x < 576; ++x) img.pixels.insert(img.pixels.end(), px[x / 144], px[x / 144] + 4);
  const RasterImage r = convert(encode_png(img).value());
  for (std::uint32_t x = 0; x < 576; ++x) ASSERT_EQ(r.dot(x, 0), x / 144 == 0 || x / 144 == 2) << x;
}

// Compares whole streams, so a format passes only if its size, scaling and dots all equal those of
// the 8-bit RGB image. The 16-bit, palette and interlaced cases are declined by the fast decoder
// and so exercise the libpng transforms and the interlace handling.
TEST(StarRaster, EveryPngFormatPrintsLikeItsEightBitRgbTwin) {
  const std::uint32_t w = 300, h = 17;
  // Values on both sides of the threshold; all grey so that every colour type can hold them.
  const auto value = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    static const std::uint8_t v[] = {0, 164, 165, 255, 100, 200};
    return v[(x + 3 * y) % 6];
  };
  const auto twin = png_to_star_raster(rgb_png(w, h, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t v = value(x, y);
    return Rgb{v, v, v};
  }));
  ASSERT_TRUE(twin.ok());

  const auto build = [&](int type, int depth, bool interlaced) {
    PngImage img{w, h, type, depth, interlaced, {}, {}};
    // The palette lists the six greys in the order of the table in `value`, so the index (x + 3 *
    // y) % 6 stands for the same grey that the other formats store directly.
    if (type == PNG_COLOR_TYPE_PALETTE)
      img.palette = {0, 0, 0, 164, 164, 164, 165, 165, 165, 255, 255, 255, 100, 100, 100, 200, 200, 200};
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t v = value(x, y);
        const int samples = type == PNG_COLOR_TYPE_GRAY         ? 1
                            : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                            : type == PNG_COLOR_TYPE_RGB        ? 3
                            : type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                : 1;
        for (int s = 0; s < samples; ++s) {
          // Alpha is the last sample of a pixel. It gets 77, neither opaque nor fully transparent,
          // so blending it into the colour would change the greys and could move dots across the
          // threshold.
          const bool alpha = (type & PNG_COLOR_MASK_ALPHA) && s == samples - 1;
          const std::uint8_t sample = type == PNG_COLOR_TYPE_PALETTE
                                          ? static_cast<std::uint8_t>((x + 3 * y) % 6)
                                      : alpha ? 77
                                              : v;
          if (depth == 16) {
            img.pixels.push_back(sample);  // v × 257: high and low byte equal
            img.pixels.push_back(sample);
          } else {
            img.pixels.push_back(sample);
          }
        }
      }
    return encode_png(img).value();
  };
  struct Case {
    const char* label;
    int type, depth;
    bool interlaced;
  } cases[] = {
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
      {"gray8", PNG_COLOR_TYPE_GRAY, 8, false},
      {"gray16", PNG_COLOR_TYPE_GRAY, 16, false},
      {"gray-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, false},
      {"interlaced rgb", PNG_COLOR_TYPE_RGB, 8, true},
      {"interlaced palette", PNG_COLOR_TYPE_PALETTE, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto raster = png_to_star_raster(build(c.type, c.depth, c.interlaced));
    ASSERT_TRUE(raster.ok()) << raster.error();
    EXPECT_EQ(raster.value(), twin.value());
  }
}

// The text and JPEG inputs are 11 bytes long, enough to reach the signature comparison, while the
// empty one is refused by its size. The tall image is tiny as a file, but 1 × 300 pixels scale to
// 384 × 300 = 115,200 lines, above the limit of 100,000.
TEST(StarRaster, RefusesWhatIsNotAPrintablePng) {
  std::vector<std::uint8_t> png = rgb_png(576, 50, kPattern);
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* error_part;
  } cases[] = {
      {"empty", {}, "signature"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "signature"},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}, "signature"},
      {"cut short", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2), ""},
      {"tall", rgb_png(1, 300, kWhite), "too tall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = png_to_star_raster(c.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
  }
}

// A PNG written by hand, so that each row can carry a chosen filter type: libpng's writer picks
// its own, and every one of the five must decode alike on both roads.
// `after_rows` goes into the same compressed stream after the last row.
std::vector<std::uint8_t> hand_png(std::uint32_t w, std::uint32_t h, std::uint8_t colour,
                                   std::uint32_t channels, const std::vector<std::uint8_t>& samples,
                                   const std::vector<std::uint8_t>& after_rows = {}) {
  const std::size_t n = std::size_t{w} * channels;
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> zero(n, 0);
  // Filter types 0 to 4 take turns by row, so an image needs at least five rows to use them all.
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* cur = samples.data() + y * n;
    // Predictions are made from the unfiltered samples, as a decoder has already restored the left
    // and upper neighbours when it needs them. The first row has nothing above it and uses zeros.
    const std::uint8_t* up = y ? cur - n : zero.data();
    const std::uint8_t f = static_cast<std::uint8_t>(y % 5);
    filtered.push_back(f);
    for (std::size_t i = 0; i < n; ++i) {
      const int a = i >= channels ? cur[i - channels] : 0, b = up[i],
                c = i >= channels ? up[i - channels] : 0;
      // Distances for the Paeth predictor. Ties go to the left sample, then the upper, then the
      // upper left; another order here would encode rows that decode to different samples.
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int pred = f == 0   ? 0
                       : f == 1 ? a
                       : f == 2 ? b
                       : f == 3 ? (a + b) / 2
                                : (pa <= pb && pa <= pc ? a
                                   : pb <= pc           ? b
                                                        : c);
      // The difference wraps modulo 256: sample 10 with prediction 250 is stored as 16, and
      // decoding adds 16 + 250 = 266, which wraps back to 10.
      filtered.push_back(static_cast<std::uint8_t>(cur[i] - pred));
    }
  }
  filtered.insert(filtered.end(), after_rows.begin(), after_rows.end());
  libdeflate_compressor* z = libdeflate_alloc_compressor(6);
  // Reserves the worst-case size so that compression has room, then shrinks the buffer to the size
  // actually written.
  std::vector<std::uint8_t> zdata(libdeflate_zlib_compress_bound(z, filtered.size()));
  zdata.resize(libdeflate_zlib_compress(z, filtered.data(), filtered.size(), zdata.data(), zdata.size()));
  libdeflate_free_compressor(z);

  // The image data split over two chunks, as writers often do.
  const std::size_t half = zdata.size() / 2;
  // The text chunk ahead of the image data is ancillary, so the fast decoder must step over it,
  // and it must join the two IDAT chunks before inflating.
  return assemble_png(w, h, colour,
                      {{"tEXt", {'a', 0, 'b'}},
                       {"IDAT", std::vector<std::uint8_t>(zdata.begin(), zdata.begin() + half)},
                       {"IDAT", std::vector<std::uint8_t>(zdata.begin() + half, zdata.end())}});
}

TEST(StarRaster, FastAndGeneralDecodersAgreeOnEveryFilterAndKind) {
  // A fixed seed gives the same samples on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Kind {
    const char* label;
    std::uint8_t colour;
    std::uint32_t channels;
  } kinds[] = {{"gray", 0, 1}, {"gray-alpha", 4, 2}, {"rgb", 2, 3}, {"rgba", 6, 4}};
  // Narrow (stretched to 384), exact 576, and wider (shrunk): the row and column mapping differ.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{300, 23}, {576, 41}, {800, 37}};
  for (const Kind& k : kinds)
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::string(k.label) + " " + std::to_string(w) + "x" + std::to_string(h));
      std::vector<std::uint8_t> samples(std::size_t{w} * h * k.channels);
      // Runs of text-like ink with noise around the threshold, so that all filters do real work.
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 37) % 3 == 0 ? static_cast<std::uint8_t>(150 + rng() % 30)
                                       : static_cast<std::uint8_t>(rng());
      const std::vector<std::uint8_t> png = hand_png(w, h, k.colour, k.channels, samples);
      // Both decoders are called directly, since png_to_star_raster would not reach the general
      // one once the fast one succeeds. At 800 × 37 only 27 lines are printed, so some rows are
      // skipped in the output but must still be unfiltered, because the row below builds on them.
      const auto fast = detail::png_to_star_raster_fast(png);
      const auto general = detail::png_to_star_raster_general(png);
      ASSERT_TRUE(fast.has_value());
      ASSERT_TRUE(general.ok()) << general.error();
      EXPECT_EQ(*fast, general.value());
    }
}

// A stream that runs on after the picture's rows: what follows the last row is not inflated, and more
// compressed data than the rows could need is refused before decoding starts.
TEST(StarRaster, ImageDataAfterTheLastRowIsNotInflated) {
  const std::uint32_t w = 576, h = 10;
  std::vector<std::uint8_t> samples(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = pattern_black(i / 4 % w, i / 4 / w) ? 10 : 250;
  const auto clean = png_to_star_raster(hand_png(w, h, 6, 4, samples));
  ASSERT_TRUE(clean.ok()) << clean.error();

  // 16 MiB of zeros compress to a few tens of kilobytes at most, under the limit of 65,536 + 10 ×
  // 2 × 2305 = 111,636 bytes. The fast decoder gives up, as its buffer holds just the 10 × 2305
  // bytes of the rows, and the general one stops after the last row.
  const auto zeros =
      png_to_star_raster(hand_png(w, h, 6, 4, samples, std::vector<std::uint8_t>(16 << 20, 0)));
  ASSERT_TRUE(zeros.ok()) << zeros.error();
  EXPECT_EQ(zeros.value(), clean.value());

  std::mt19937 rng(3);
  // Random bytes hardly compress, so these 262,144 stay well above the same limit. The fast
  // decoder declines and the general one reports the error.
  std::vector<std::uint8_t> noise(256 * 1024);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  const std::vector<std::uint8_t> padded = hand_png(w, h, 6, 4, samples, noise);
  EXPECT_FALSE(detail::png_to_star_raster_fast(padded).has_value());
  const auto refused = png_to_star_raster(padded);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("Image data too long for its picture"), std::string::npos)
      << refused.error();
}

TEST(StarRaster, DamagedOrUnusualPngsAreLeftToTheGeneralDecoder) {
  const std::vector<std::uint8_t> good = rgb_png(576, 60, kPattern);
  // Shows that the undamaged image does take the fast road, so the cut and checksum cases below
  // are declined because of their damage.
  ASSERT_TRUE(detail::png_to_star_raster_fast(good).has_value());
  std::vector<std::uint8_t> bad_crc = good;
  bad_crc[50] ^= 0x01;  // inside the image data
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"cut inside the image data", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"checksum mismatch", bad_crc},
      {"16-bit",
       [] {
         PngImage img{4, 4, PNG_COLOR_TYPE_RGB, 16, false, {}, std::vector<std::uint8_t>(4 * 4 * 6, 200)};
         return encode_png(img).value();
       }()},
      {"interlaced", rgb_png(50, 50, kPattern, true)},
      {"too tall", rgb_png(1, 300, kWhite)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(detail::png_to_star_raster_fast(c.bytes).has_value());
    // Whether an input prints or fails is left open here; the public function must only give the
    // same result, or the same error text, as the general decoder.
    const auto whole = png_to_star_raster(c.bytes);
    const auto general = detail::png_to_star_raster_general(c.bytes);
    ASSERT_EQ(whole.ok(), general.ok());
    if (whole.ok())
      EXPECT_EQ(whole.value(), general.value());
    else
      EXPECT_EQ(whole.error(), general.error());
  }
}

// A chunk after the complete image data that libpng refuses (a name of four 0xff bytes, whose CRC is
// 0xffffffff too), then bytes that are no chunk at all: both decoders print the picture alike.
TEST(StarRaster, DamageAfterTheImageDataLeavesACompletePictureToPrint) {
  const std::vector<std::uint8_t> good = rgb_png(576, 60, kPattern);
  const auto clean = detail::png_to_star_raster_general(good);
  ASSERT_TRUE(clean.ok()) << clean.error();
  // An IEND chunk carries no data and takes 12 bytes: length, name and CRC. It is cut off here and
  // put back after the junk.
  std::vector<std::uint8_t> damaged(good.begin(), good.end() - 12);  // without IEND
  // The first 12 bytes form an empty chunk and the last 3 are stray. Its CRC has to be right,
  // because the fast decoder checks the chunk after the image data before it stops there. In the
  // general decoder libpng's error arrives when the last row is already in, so the stream is still
  // closed and returned.
  const std::uint8_t junk[] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  damaged.insert(damaged.end(), std::begin(junk), std::end(junk));
  damaged.insert(damaged.end(), good.end() - 12, good.end());

  const auto fast = detail::png_to_star_raster_fast(damaged);
  const auto general = detail::png_to_star_raster_general(damaged);
  ASSERT_TRUE(fast.has_value());
  ASSERT_TRUE(general.ok()) << general.error();
  EXPECT_EQ(general.value(), clean.value());
  EXPECT_EQ(*fast, clean.value());
}

}  // namespace
}  // namespace halvorine::print
