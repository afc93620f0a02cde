// PNG → Star raster for a 576 × 2,000 receipt (goal: under 10 ms), and the whole print of that
// receipt on the built-in simulated machine (decode, raster, route choice, spooler job).
#include <benchmark/benchmark.h>
#include <png.h>

#include "platform/sim/sim_machine.h"
#include "print/base64.h"
#include "print/native_print.h"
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

void BM_NativePrint_576x2000_SimulatedMachine(benchmark::State& state) {
  auto sim = platform::sim::SimMachine::load_text(platform::sim::SimMachine::default_description(), {});
  if (!sim) {
    state.SkipWithError(sim.error().c_str());
    return;
  }
  UsbSessionSlot session;
  StarPortSlot port;
  UsbPrintState print_state{sim.value()->platform(), session, port};
  NativePrintPayload payload;
  payload.printer_name = "Star TSP (USB 0003)";
  payload.kind = "usb";
  payload.png_b64 = base64_encode(receipt_png(576, 2000));
  for (auto _ : state) {
    const Status s = native_print(print_state, payload);
    if (!s) state.SkipWithError(s.error().c_str());
    state.PauseTiming();
    sim.value()->clear_journal();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NativePrint_576x2000_SimulatedMachine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvorine::print
