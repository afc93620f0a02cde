#include "asset_pack.h"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "assets/asset_package.h"

namespace halvorine::asset_pack {
namespace fs = std::filesystem;
namespace {

// Seed of the generator that draws a new k1 when the first one cannot place every bucket.
constexpr std::uint64_t kRetrySeed = 0x48414C564F52494EULL;
constexpr std::size_t kKeysPerPair = 5;

std::string path_text(const fs::path& p) {
  return p.generic_string();
}

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path_text(path));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + path_text(path));
  return bytes;
}

BrotliEncoderMode mode_for(std::string_view key) {
  if (key.ends_with(".woff2")) return BROTLI_MODE_FONT;
  const std::string_view type = assets::content_type_for(key);
  if (type.starts_with("text/") || type.find("json") != std::string_view::npos ||
      type.find("xml") != std::string_view::npos) {
    return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

// The smallest window that still covers the whole file (from 1 KiB to 16 MiB): compression is the same
// as with a larger one, and the decoder's ring buffer is no larger than the file needs.
int window_bits_for(std::size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

Result<Stream> compress_verified(std::string_view key, const std::string& bytes, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, window_bits_for(bytes.size()), mode_for(key), bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
    return fail("brotli could not compress " + std::string(key));
  }
  out.resize(size);
  const assets::AssetRead back = assets::decompress_stream(out);
  if (back.outcome != assets::AssetRead::Outcome::found) {
    return fail("the stream of " + std::string(key) + " does not decompress: " + back.error);
  }
  if (back.bytes.size() != bytes.size() ||
      !std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return fail("the stream of " + std::string(key) + " decompresses to other bytes than the file's");
  }
  return Stream{std::move(out), bytes.size()};
}

// Escapes text for a C++ string literal; every byte outside printable ASCII becomes a 3-digit octal
// escape, which can never swallow the character after it.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c == '?') {
      out += "\\?";
    } else if (c < 0x20 || c >= 0x7f) {
      const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                             static_cast<char>('0' + (c & 7))};
      out.append(digits, 4);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

// Escapes a path for a make-style dependency file.
std::string depfile_escape(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == ' ' || ch == '#' || ch == '\\') out.push_back('\\');
    if (ch == '$') out.push_back('$');
    out.push_back(ch);
  }
  return out;
}

Status write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return fail("cannot write " + path_text(path));
  return done();
}

std::string hex64(std::uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << v << "ULL";
  return s.str();
}

}  // namespace

Result<Collected> collect_files(const fs::path& root) {
  Collected collected;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return fail("the export folder " + path_text(root) + " does not exist");
  collected.folders.push_back(root);
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) return fail("cannot read " + path_text(root) + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail("cannot read under " + path_text(root) + ": " + ec.message());
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return fail("cannot inspect " + path_text(it->path()) + ": " + ec.message());
    if (fs::is_directory(status)) {
      collected.folders.push_back(it->path());
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (relative == kBuildStamp) continue;
    if (!assets::is_valid_utf8(relative)) return fail("the file name " + relative + " is not valid UTF-8");
    collected.files.push_back(SourceFile{"/" + relative, it->path()});
  }
  std::sort(collected.files.begin(), collected.files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return collected;
}

Result<Pack> pack_files(const std::vector<SourceFile>& files, const PackOptions& options) {
  Pack pack;
  std::vector<std::string> contents;  // one per distinct stream
  std::unordered_map<std::string, std::size_t> stream_by_content;
  for (const SourceFile& file : files) {
    Result<std::string> bytes = read_whole(file.path);
    if (!bytes) return fail(bytes.error());
    auto [at, fresh] = stream_by_content.try_emplace(bytes.value(), contents.size());
    if (fresh) contents.push_back(std::move(bytes.value()));
    pack.keys.push_back(file.key);
    pack.stream_of_key.push_back(at->second);
  }
  stream_by_content.clear();

  // The key that names each stream first, for messages and for the compression mode.
  std::vector<std::string_view> first_key(contents.size());
  for (std::size_t i = pack.keys.size(); i-- > 0;) first_key[pack.stream_of_key[i]] = pack.keys[i];

  std::vector<Result<Stream>> results(contents.size(), Result<Stream>(fail("not compressed")));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < contents.size();) {
      results[i] = compress_verified(first_key[i], contents[i], options.quality);
    }
  };
  unsigned threads =
      options.threads ? options.threads : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, contents.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();

  for (Result<Stream>& r : results) {
    if (!r) return fail(r.error());
    pack.streams.push_back(std::move(r.value()));
  }
  return pack;
}

Result<TableLayout> build_table(const std::vector<std::string>& keys, const TableOptions& options) {
  TableLayout layout;
  const std::size_t n = keys.size();
  if (n == 0) {
    layout.k1 = options.first_k1;
    layout.attempts = 1;
    return layout;
  }
  const std::size_t bucket_count = (n + kKeysPerPair - 1) / kKeysPerPair;
  const std::uint32_t limit = options.search_limit ? options.search_limit : static_cast<std::uint32_t>(n);
  std::mt19937_64 generator(kRetrySeed);
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);

  for (unsigned attempt = 0; attempt < options.max_attempts; ++attempt) {
    const std::uint64_t k1 = attempt == 0 ? options.first_k1 : generator();
    std::vector<assets::KeyHash> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = assets::key_hash(keys[i], layout.k0, k1);
      buckets[hashes[i].g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    std::vector<assets::Displacement> displacements(bucket_count, assets::Displacement{0, 0});
    std::vector<std::size_t> key_at_slot(n, kFree);
    std::vector<std::uint64_t> trial_mark(n, 0);  // slot taken by the current trial when equal to `trial`
    std::uint64_t trial = 0;
    bool placed_all = true;
    for (const std::size_t b : order) {
      const std::vector<std::size_t>& members = buckets[b];
      if (members.empty()) break;  // sorted by size: the rest are empty too
      bool placed = false;
      for (std::uint32_t d1 = 0; d1 < limit && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < limit && !placed; ++d2) {
          ++trial;
          bool fits = true;
          for (const std::size_t k : members) {
            const std::size_t slot = assets::slot_for(hashes[k], {d1, d2}, n);
            if (key_at_slot[slot] != kFree || trial_mark[slot] == trial) {
              fits = false;
              break;
            }
            trial_mark[slot] = trial;
          }
          if (!fits) continue;
          for (const std::size_t k : members) key_at_slot[assets::slot_for(hashes[k], {d1, d2}, n)] = k;
          displacements[b] = {d1, d2};
          placed = true;
        }
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (!placed_all) continue;
    layout.k1 = k1;
    layout.displacements = std::move(displacements);
    layout.key_at_slot = std::move(key_at_slot);
    layout.attempts = attempt + 1;
    return layout;
  }
  return fail("no hash key among " + std::to_string(options.max_attempts) + " places every one of the " +
              std::to_string(n) + " keys; are two keys identical?");
}

Status check_table(const Pack& pack, const TableLayout& layout) {
  if (layout.key_at_slot.size() != pack.keys.size()) return fail("the table does not hold every key");
  std::vector<assets::Entry> entries;
  entries.reserve(pack.keys.size());
  for (const std::size_t k : layout.key_at_slot) {
    const Stream& s = pack.streams[pack.stream_of_key[k]];
    entries.push_back({pack.keys[k].data(), pack.keys[k].size(), s.compressed.data(), s.compressed.size()});
  }
  const assets::AssetPackage package(
      assets::PackageTable{layout.k0, layout.k1, entries, layout.displacements});
  for (std::size_t k = 0; k < pack.keys.size(); ++k) {
    const assets::Entry* found = package.find(pack.keys[k]);
    if (!found || found->key_view() != pack.keys[k] ||
        found->data != pack.streams[pack.stream_of_key[k]].compressed.data()) {
      return fail("the key " + pack.keys[k] + " does not find itself in the table");
    }
  }
  return done();
}

Status write_package(const Pack& pack, const TableLayout& layout, const OutputNames& names) {
  std::vector<std::size_t> offset(pack.streams.size());
  std::string data;
  for (std::size_t s = 0; s < pack.streams.size(); ++s) {
    offset[s] = data.size();
    data.append(reinterpret_cast<const char*>(pack.streams[s].compressed.data()),
                pack.streams[s].compressed.size());
  }
  if (Status st = write_text(names.data, data); !st) return st;

  const std::string symbol = "halvorine_assets_" + names.function + "_streams";
  const std::string data_path = fs::absolute(names.data).generic_string();
  if (data_path.find_first_of("\"\\\n") != std::string::npos) {
    return fail("the data file's path " + data_path + " holds a quote, backslash or line break");
  }
  std::ostringstream out;
  out << "// Generated by halvorine-asset-pack from the web export: do not edit.\n"
      << "#include \"assets/asset_package.h\"\n\n"
      << "// The streams, back to back, in the program's read-only data (one zero byte follows them).\n"
      << "__asm__(\".pushsection .rodata\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".globl " << symbol << "\\n\"\n"
      << "        \".hidden " << symbol << "\\n\"\n"
      << "        \".type " << symbol << ", @object\\n\"\n"
      << "        \"" << symbol << ":\\n\"\n"
      << "        \".incbin \\\"\" " << cpp_literal(data_path) << " \"\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"
      << "        \".size " << symbol << ", .-" << symbol << "\\n\"\n"
      << "        \".popsection\\n\");\n\n"
      << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol << "["
      << data.size() + 1 << "];\n\n"
      << "namespace halvorine::assets {\nnamespace {\n\n";
  if (!layout.key_at_slot.empty()) {
    out << "constexpr Entry kEntries[" << layout.key_at_slot.size() << "] = {\n";
    for (const std::size_t k : layout.key_at_slot) {
      const std::size_t s = pack.stream_of_key[k];
      out << "    {" << cpp_literal(pack.keys[k]) << ", " << pack.keys[k].size() << ", " << symbol << " + "
          << offset[s] << ", " << pack.streams[s].compressed.size() << "},\n";
    }
    out << "};\n\nconstexpr Displacement kDisplacements[" << layout.displacements.size() << "] = {\n";
    for (const assets::Displacement& d : layout.displacements)
      out << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
    out << "};\n\n";
  }
  out << "}  // namespace\n\nconst AssetPackage& " << names.function << "() {\n"
      << "  static constexpr AssetPackage package(PackageTable{" << hex64(layout.k0) << ", "
      << hex64(layout.k1) << ", " << (layout.key_at_slot.empty() ? "{}, {}" : "kEntries, kDisplacements")
      << "});\n"
      << "  return package;\n}\n\n}  // namespace halvorine::assets\n";
  return write_text(names.source, out.str());
}

Status write_depfile(const fs::path& depfile, const fs::path& target, const Collected& collected) {
  std::string text = depfile_escape(fs::absolute(target).generic_string()) + ":";
  for (const fs::path& folder : collected.folders)
    text += " \\\n  " + depfile_escape(fs::absolute(folder).generic_string());
  for (const SourceFile& file : collected.files)
    text += " \\\n  " + depfile_escape(fs::absolute(file.path).generic_string());
  text += "\n";
  return write_text(depfile, text);
}

}  // namespace halvorine::asset_pack
