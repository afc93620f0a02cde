#include "assets/window_icon.h"

#include <gtest/gtest.h>

#include <array>

namespace halvorine::assets {
namespace {

// A few pixels of the drawing, which also pin the byte order (red, green, blue, alpha) and rows top first.
TEST(WindowIcon, IsTheDrawingAsStraightRgbaRows) {
  const std::span<const std::uint8_t, 4096> icon = window_icon_rgba();
  const auto pixel = [&](int x, int y) {
    const std::size_t at = static_cast<std::size_t>(y * kWindowIconSize + x) * 4;
    return std::array<std::uint8_t, 4>{icon[at], icon[at + 1], icon[at + 2], icon[at + 3]};
  };
  using Rgba = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(0, 0), (Rgba{0, 0, 0, 0}));                // outside the rounded corner
  EXPECT_EQ(pixel(2, 16), (Rgba{0x1f, 0x4e, 0x79, 0xff}));   // the product colour
  EXPECT_EQ(pixel(10, 12), (Rgba{0xff, 0xff, 0xff, 0xff}));  // the receipt's paper
  EXPECT_EQ(pixel(16, 31), (Rgba{0, 0, 0, 0}));              // below the background, bottom row
}

}  // namespace
}  // namespace halvorine::assets
