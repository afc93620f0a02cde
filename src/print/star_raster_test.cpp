#include "print/star_raster.h"

#include <gtest/gtest.h>
#include <png.h>

#include <functional>

#include "print/png_write.h"

namespace halvorine::print {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Picture = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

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
  return (x * 7 + y * 13) % 11 < 4 || x == 0;
}
const Picture kPattern = [](std::uint32_t x, std::uint32_t y) {
  return pattern_black(x, y) ? Rgb{20, 20, 20} : Rgb{240, 240, 240};
};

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
    EXPECT_EQ(raster.value().size(), 14u + c.lines * (c.dots / 8 + 3));
    auto img = decode_star_raster(raster.value()).value();
    EXPECT_EQ(img.width, c.dots);
    EXPECT_EQ(img.height, c.lines);
  }
  EXPECT_EQ(png_to_star_raster(rgb_png(576, 100, kWhite)).value().size(), 7514u);
}

TEST(StarRaster, FullWidthImagePrintsDotForPixel) {
  const RasterImage img = convert(rgb_png(576, 40, kPattern));
  ASSERT_EQ(img.height, 40u);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 576; ++x) ASSERT_EQ(img.dot(x, y), pattern_black(x, y)) << x << "," << y;
}

TEST(StarRaster, NarrowImageIsStretchedPixelToBlock) {
  // 192 → 384 dots: every pixel becomes a 2 × 2 block of dots.
  const RasterImage img = convert(rgb_png(192, 30, kPattern));
  ASSERT_EQ(img.width, 384u);
  ASSERT_EQ(img.height, 60u);
  for (std::uint32_t y = 0; y < 60; ++y)
    for (std::uint32_t x = 0; x < 384; ++x)
      ASSERT_EQ(img.dot(x, y), pattern_black(x / 2, y / 2)) << x << "," << y;
}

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
  for (std::uint32_t x = 0; x < 576; ++x) img.pixels.insert(img.pixels.end(), px[x / 144], px[x / 144] + 4);
  const RasterImage r = convert(encode_png(img).value());
  for (std::uint32_t x = 0; x < 576; ++x) ASSERT_EQ(r.dot(x, 0), x / 144 == 0 || x / 144 == 2) << x;
}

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

}  // namespace
}  // namespace halvorine::print
