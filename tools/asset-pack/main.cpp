// halvorine-asset-pack: packs the web export into the program's asset package.
//
//   halvorine-asset-pack --input DIR --source OUT.cpp --data OUT.bin --function NAME
//                        [--depfile OUT.d] [--quality 0-11]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "asset_pack.h"

namespace {

// Returns 2 for a bad command line, where failed() returns 1 for a packing step that went wrong,
// so a calling build can tell the two apart.
int usage(const char* why) {
  std::fprintf(stderr,
               "halvorine-asset-pack: %s\n"
               "usage: halvorine-asset-pack --input DIR --source OUT.cpp --data OUT.bin --function NAME "
               "[--depfile OUT.d] [--quality 0-11]\n",
               why);
  return 2;
}

int failed(const std::string& message) {
  std::fprintf(stderr, "halvorine-asset-pack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace halvorine;
  using namespace halvorine::asset_pack;
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // rfind with position 0 matches only a leading "--". Each option needs a value after it, so an
    // option in last place is refused here, before argv[++i] could read past the arguments.
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return usage(("unexpected argument " + name).c_str());
    // `--quality 9` becomes args["quality"] = "9". The extra increment skips the value, and a
    // repeated option keeps its last value.
    args[name.substr(2)] = argv[++i];
  }
  for (const char* required : {"input", "source", "data", "function"}) {
    if (!args.count(required)) return usage((std::string("--") + required + " is missing").c_str());
  }
  const std::string& function = args["function"];
  // `pack_2` passes; `2pack`, `a-b` and an empty name do not.
  const bool identifier =
      !function.empty() && !(function[0] >= '0' && function[0] <= '9') &&
      function.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
          std::string::npos;
  if (!identifier) return usage("--function takes a C++ identifier");
  PackOptions pack_options;
  if (args.count("quality")) {
    char* end = nullptr;
    const long q = std::strtol(args["quality"].c_str(), &end, 10);
    // strtol leaves end at the first character it can't use, so `9x` stops at the x and is
    // refused. A number too large for long is clamped to its limit and fails the range test.
    if (*end != '\0' || q < 0 || q > 11) return usage("--quality takes a number from 0 to 11");
    pack_options.quality = static_cast<int>(q);
  }

  Result<Collected> collected = collect_files(args["input"]);
  if (!collected) return failed(collected.error());
  Result<Pack> pack = pack_files(collected.value().files, pack_options);
  if (!pack) return failed(pack.error());
  Result<TableLayout> layout = build_table(pack.value().keys);
  if (!layout) return failed(layout.error());
  // Must come before write_package, so a failed check ends the run with nothing written.
  if (Status s = check_table(pack.value(), layout.value()); !s) return failed(s.error());
  if (Status s =
          write_package(pack.value(), layout.value(), {args["source"], args["data"], args["function"]});
      !s) {
    return failed(s.error());
  }
  // Reached only once the package is written; it reuses the collected result from the first step.
  if (args.count("depfile")) {
    if (Status s = write_depfile(args["depfile"], args["source"], collected.value()); !s)
      return failed(s.error());
  }

  std::size_t compressed = 0, original = 0;
  for (const Stream& s : pack.value().streams) {
    compressed += s.compressed.size();
    original += s.original_size;
  }
  std::printf(
      "asset package %s: %zu keys, %zu streams, %zu -> %zu bytes, %zu displacement pairs, k1 %016llX\n",
      args["function"].c_str(), pack.value().keys.size(), pack.value().streams.size(), original, compressed,
      layout.value().displacements.size(), static_cast<unsigned long long>(layout.value().k1));
  return 0;
}
