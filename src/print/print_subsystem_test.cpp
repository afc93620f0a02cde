/*
 * Drives the whole subsystem through its no-argument factory, with environment variables choosing
 * the simulated machine and its output folder. One test prints a PNG and decodes the resulting job
 * file back into dots; the other starts from a machine file that does not exist and expects the
 * reason in the error. The variables belong to the whole process, so each test sets them before
 * calling the factory.
 */
#include "print/print_subsystem.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "print/base64.h"
#include "print/png_write.h"
#include "print/star_raster.h"

namespace halvorine::print {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The program's own road on this build: the built-in simulated machine, its jobs in HALVORINE_SIM_OUT.
TEST(PrintSubsystem, ReceiptOnTheBuiltInMachineLandsInTheOutputFolderAsTheSamePicture) {
  // The process id keeps test runs going on at the same time out of each other's folder, and
  // clearing it first makes the count of exactly one job meaningful.
  const fs::path out = fs::temp_directory_path() / ("halvorine-print-test-" + std::to_string(::getpid()));
  fs::remove_all(out);
  ::setenv("HALVORINE_SIM_OUT", out.c_str(), 1);
  ::unsetenv("HALVORINE_SIM_MACHINE");
  auto printing = make_print_subsystem();
  printing->star_port_setup_worker();

  // A receipt with an uneven pattern, printed at its own width so every pixel is one dot.
  std::vector<std::uint8_t> black(576 * 60);
  // Every seventh pixel in running order is black, and 576 % 7 is 2, so the pattern shifts by two
  // columns from row to row. Together with the solid row 30 this makes swapped or displaced rows
  // show up in the comparison.
  for (std::size_t i = 0; i < black.size(); ++i) black[i] = (i % 7 == 0) || (i / 576 == 30);
  NativePrintPayload payload;
  payload.printer_name = "Star TSP (USB 0003)";
  payload.kind = "usb";
  payload.png_b64 = base64_encode(encode_bilevel_png(576, 60, black).value());
  const Status printed = printing->native_print(payload);
  ASSERT_TRUE(printed.ok()) << printed.error();
  printing->reset_usb_session();

  std::vector<fs::path> jobs;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().extension() == ".bin") jobs.push_back(e.path());
  }
  ASSERT_EQ(jobs.size(), 1u);
  auto dots = decode_star_raster(read_file(jobs[0]));
  ASSERT_TRUE(dots.ok()) << dots.error();
  ASSERT_EQ(dots.value().width, 576u);
  ASSERT_EQ(dots.value().height, 60u);
  EXPECT_EQ(dots.value().black, black);

  const auto list = printing->list_printers();
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list.value().at(0).at("name"), "Star TSP100 Cutter (TSP143)");
  fs::remove_all(out);
  ::unsetenv("HALVORINE_SIM_OUT");
}

TEST(PrintSubsystem, ABrokenMachineFileMakesEveryCommandSayWhy) {
  ::setenv("HALVORINE_SIM_MACHINE", "/nonexistent/machine.json", 1);
  // The variable is needed only while the factory runs, because the platform is opened there.
  auto printing = make_print_subsystem();
  ::unsetenv("HALVORINE_SIM_MACHINE");
  NativePrintPayload payload;
  payload.printer_name = "Star";
  payload.data = {1};
  const Status s = printing->native_print(payload);
  ASSERT_FALSE(s.ok());
  // `rfind` from position 0 tests for a prefix, so the rest of the reason is left open.
  EXPECT_EQ(s.error().rfind("Printing is unavailable: ", 0), 0u) << s.error();
  printing->reset_usb_session();
  printing->star_port_setup_worker();
}

}  // namespace
}  // namespace halvorine::print
