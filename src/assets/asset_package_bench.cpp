// Speed of the embedded asset package: the lookup of a key, and `get` (a fresh decompression) of the
// largest script and of /index.html, beside reading the same bytes from a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/embedded_asset_package.h"

namespace {
namespace fs = std::filesystem;
using halvorine::assets::AssetPackage;
using halvorine::assets::embedded_asset_package;

// Decompresses each script once to learn its size. Equal sizes keep the first key in sorted order;
// the result is empty when no script yields any bytes.
std::string largest_script(const AssetPackage& package) {
  std::string best;
  std::size_t best_size = 0;
  for (const std::string_view key : package.keys()) {
    if (!key.ends_with(".js")) continue;
    const std::size_t size = package.get(key).value_or(std::vector<std::uint8_t>{}).size();
    if (size > best_size) best = key, best_size = size;
  }
  return best;
}

void lookup(benchmark::State& state, std::string key) {
  const AssetPackage& package = embedded_asset_package();
  // DoNotOptimize keeps the compiler from dropping a lookup whose result is not used.
  for (auto _ : state) benchmark::DoNotOptimize(package.find(key));
}

void get(benchmark::State& state, std::string key) {
  const AssetPackage& package = embedded_asset_package();
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = package.get(key);
    // The same file is decoded each time, so the last size stands for all rounds. Freeing the
    // buffer falls inside the timed loop as well.
    size = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  // Throughput counts decompressed bytes, which makes it comparable with the file_read figures.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetLabel(key + ", " + std::to_string(size) + " bytes");
}

void read_file(benchmark::State& state, std::string key) {
  const auto bytes = embedded_asset_package().get(key).value_or(std::vector<std::uint8_t>{});
  // The process id keeps two runs at the same time from sharing a file.
  const fs::path path = fs::temp_directory_path() / ("halvorine-asset-bench-" + std::to_string(::getpid()));
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before timing starts.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    // Opening the file and allocating a buffer are timed too, since get also starts from nothing
    // on each round.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> back(bytes.size());
    in.read(reinterpret_cast<char*>(back.data()), static_cast<std::streamsize>(back.size()));
    benchmark::DoNotOptimize(back);
  }
  fs::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(key + ", " + std::to_string(bytes.size()) + " bytes");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Chosen before registration, because the key is passed as an argument to three of the
  // benchmarks.
  const std::string script = largest_script(embedded_asset_package());
  if (script.empty()) {
    std::fprintf(stderr, "asset_package_bench: the embedded package holds no script\n");
    return 1;
  }
  benchmark::RegisterBenchmark("lookup/index.html", lookup, std::string("/index.html"));
  benchmark::RegisterBenchmark("lookup/largest_script", lookup, script);
  // A key that is absent is still hashed and compared with the entry in its slot.
  benchmark::RegisterBenchmark("lookup/missing_key", lookup, std::string("/no/such/page.html"));
  benchmark::RegisterBenchmark("get/largest_script", get, script);
  benchmark::RegisterBenchmark("get/index.html", get, std::string("/index.html"));
  benchmark::RegisterBenchmark("file_read/largest_script", read_file, script);
  benchmark::RegisterBenchmark("file_read/index.html", read_file, std::string("/index.html"));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
