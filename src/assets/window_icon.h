#pragma once
// The program's built-in default window icon.
#include <cstddef>
#include <cstdint>
#include <span>

namespace halvorine::assets {

inline constexpr int kWindowIconSize = 32;  // pixels, square

// 32 x 32 pixels, 4 bytes per pixel (red, green, blue, alpha, not premultiplied), rows top to bottom.
std::span<const std::uint8_t, 4096> window_icon_rgba();

}  // namespace halvorine::assets
