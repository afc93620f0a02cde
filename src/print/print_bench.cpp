// PNG → Star raster for a 576 × 2,000 receipt (goal: under 10 ms), and the whole print of that
// receipt on the built-in simulated machine (decode, raster, route choice, spooler job).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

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

// A 576 × 10 RGBA picture whose compressed stream carries `zeros_mib` MiB of zeros after its rows. The
// stream is built from one flushed block of zeros repeated, so even gigabytes cost little to make.
std::vector<std::uint8_t> png_with_trailing_zeros(std::size_t zeros_mib) {
  const std::uint32_t w = 576, h = 10;
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < h; ++y) {
    rows.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) rows.insert(rows.end(), {0, 0, 0, 255});
  }
  z_stream z{};
  deflateInit(&z, 6);
  std::vector<std::uint8_t> buf(4 << 20);
  const auto run = [&](std::vector<std::uint8_t> in, int flush) {
    z.next_in = in.data(), z.avail_in = static_cast<uInt>(in.size());
    z.next_out = buf.data(), z.avail_out = static_cast<uInt>(buf.size());
    deflate(&z, flush);
    return std::vector<std::uint8_t>(buf.data(), z.next_out);
  };
  std::vector<std::uint8_t> zdata = run(rows, Z_FULL_FLUSH);
  const std::vector<std::uint8_t> block = run(std::vector<std::uint8_t>(1 << 20, 0), Z_FULL_FLUSH);
  for (std::size_t i = 0; i < zeros_mib; ++i) zdata.insert(zdata.end(), block.begin(), block.end());
  const std::vector<std::uint8_t> end = run({}, Z_FINISH);
  zdata.insert(zdata.end(), end.begin(), end.end());
  deflateEnd(&z);

  return assemble_png(w, h, 6, {{"IDAT", zdata}});
}

// The picture with 0, 64 MiB and 1 GiB of zeros after its rows: the time should stay that of the picture.
void BM_PngWithZerosAfterItsRows(benchmark::State& state) {
  const std::vector<std::uint8_t> png = png_with_trailing_zeros(static_cast<std::size_t>(state.range(0)));
  std::string outcome;
  for (auto _ : state) {
    auto raster = png_to_star_raster(png);
    outcome = raster.ok() ? "printed" : raster.error();
    benchmark::DoNotOptimize(raster);
  }
  state.SetLabel(std::to_string(png.size()) + " byte PNG: " + outcome);
}
BENCHMARK(BM_PngWithZerosAfterItsRows)->Arg(0)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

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
