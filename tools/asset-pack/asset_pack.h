#pragma once
// The packer behind halvorine-asset-pack: walks a web export, stores identical files once as verified
// brotli streams, builds the perfect-hash table over the keys and writes the package as generated C++.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/perfect_hash.h"
#include "core/result.h"

namespace halvorine::asset_pack {

// The file the web build writes at the top of the export to mark a finished build; it is not packed.
inline constexpr std::string_view kBuildStamp = ".build-stamp";

struct SourceFile {
  std::string key;  // "/" + the path inside the export, "/"-separated, case kept
  std::filesystem::path path;
};

struct Collected {
  std::vector<SourceFile> files;               // sorted bytewise by key
  std::vector<std::filesystem::path> folders;  // every folder walked, the root included
};

// Every regular file under `root` (symbolic links and special files are left out). Fails on a name that
// is not valid UTF-8 or on a folder that cannot be read.
Result<Collected> collect_files(const std::filesystem::path& root);

struct Stream {
  std::vector<std::uint8_t> compressed;
  std::size_t original_size = 0;
};

struct Pack {
  std::vector<std::string> keys;           // sorted bytewise
  std::vector<std::size_t> stream_of_key;  // index into `streams`, one per key
  std::vector<Stream> streams;             // distinct file contents, in order of first key
};

struct PackOptions {
  int quality = 11;      // brotli quality, 0-11
  unsigned threads = 0;  // 0: up to four, as the machine allows
};

// Reads the files, stores identical contents once, compresses each and checks that every stream
// decompresses back to its source.
Result<Pack> pack_files(const std::vector<SourceFile>& files, const PackOptions& options = {});

struct TableOptions {
  std::uint64_t first_k1 = assets::kFirstHashKey1;
  std::uint32_t search_limit = 0;  // how many values of d1 and of d2 to try per bucket; 0: the key count
  unsigned max_attempts = 64;      // hash keys to try before giving up
};

struct TableLayout {
  std::uint64_t k0 = assets::kHashKey0;
  std::uint64_t k1 = 0;
  std::vector<assets::Displacement> displacements;
  std::vector<std::size_t> key_at_slot;  // which key each table slot holds
  unsigned attempts = 0;                 // hash keys tried, the one used included
};

// Hash-and-displace over the keys (about five keys per displacement pair). When a bucket cannot be
// placed, a new k1 is drawn from a generator with a fixed seed, so a build is reproducible.
Result<TableLayout> build_table(const std::vector<std::string>& keys, const TableOptions& options = {});

// Looks every key up through the program's own lookup and fails unless each finds itself.
Status check_table(const Pack& pack, const TableLayout& layout);

struct OutputNames {
  std::filesystem::path source;  // the generated C++
  std::filesystem::path data;    // the streams, back to back, pulled in by the C++ with .incbin
  std::string function;          // name of the accessor in halvorine::assets
};

Status write_package(const Pack& pack, const TableLayout& layout, const OutputNames& names);

// A make-style dependency file: the generated source depends on every file and folder collected.
Status write_depfile(const std::filesystem::path& depfile, const std::filesystem::path& target,
                     const Collected& collected);

}  // namespace halvorine::asset_pack
