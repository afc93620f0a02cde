// PNG → Star raster for a 576 × 2,000 receipt (goal: well under 10 ms).
#include <benchmark/benchmark.h>
#include <png.h>

#include "print/png_write.h"
#include "print/star_raster.h"

namespace halvorine::print {
namespace {

// A receipt-like picture: text-height bands of black strokes on white, already black and white.
std::vector<std::uint8_t> receipt_png(std::uint32_t w, std::uint32_t h) {
  PngImage img{w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}};
  img.pixels.resize(static_cast<std::size_t>(w) * h * 4, 255);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool ink = (y % 32) < 20 && ((x / 3 + y / 4) % 5 == 0);
      if (ink) std::fill_n(img.pixels.begin() + (static_cast<std::size_t>(y) * w + x) * 4, 3, 0);
    }
  return encode_png(img).value();
}

void BM_PngToStarRaster_576x2000(benchmark::State& state) {
  const std::vector<std::uint8_t> png = receipt_png(576, 2000);
  for (auto _ : state) {
    auto raster = png_to_star_raster(png);
    benchmark::DoNotOptimize(raster);
  }
  state.SetLabel(std::to_string(png.size()) + " byte PNG");
}
BENCHMARK(BM_PngToStarRaster_576x2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvorine::print
