#pragma once
// The asset package: the web export carried inside the program as one read-only table of brotli
// streams, looked up through a perfect-hash table, and the resolver that turns a request path of the
// local origin into an answer.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/perfect_hash.h"

namespace halvorine::assets {

// One entry of the table: four 64-bit fields, the key's bytes (UTF-8, no terminator) and the entry's
// complete brotli stream. Entries holding identical files point at the same stream.
struct Entry {
  const char* key;
  std::uint64_t key_length;
  const std::uint8_t* data;
  std::uint64_t data_length;

  constexpr std::string_view key_view() const { return {key, static_cast<std::size_t>(key_length)}; }
  constexpr std::span<const std::uint8_t> stream() const {
    return {data, static_cast<std::size_t>(data_length)};
  }
};

// A finished table as the packer emits it.
struct PackageTable {
  std::uint64_t k0;
  std::uint64_t k1;
  std::span<const Entry> entries;
  std::span<const Displacement> displacements;
};

// What reading one entry gave.
struct AssetRead {
  enum class Outcome { found, missing, unreadable };
  Outcome outcome = Outcome::missing;
  std::vector<std::uint8_t> bytes;  // the file's bytes when found
  std::string error;                // what went wrong when unreadable
};

class AssetPackage {
 public:
  constexpr explicit AssetPackage(PackageTable table) : table_(table) {}

  // The file's bytes, decompressed anew on every call into a fresh buffer; nothing when the key is not
  // in the table or its stream cannot be decompressed (`read` tells the two apart).
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  AssetRead read(std::string_view key) const;

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The entry of a key: one hash and one key comparison.
  const Entry* find(std::string_view key) const;

  std::size_t entry_count() const { return table_.entries.size(); }
  std::size_t displacement_count() const { return table_.displacements.size(); }
  // How many distinct streams the entries share among them.
  std::size_t stream_count() const;
  std::uint64_t hash_key1() const { return table_.k1; }
  std::vector<std::string_view> keys() const;

 private:
  PackageTable table_;
};

// Decompresses one complete brotli stream; trailing bytes after the stream's end count as damage.
AssetRead decompress_stream(std::span<const std::uint8_t> stream);

// The answer to one request of the local origin.
struct ServedAsset {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::string key;  // the entry that was served; empty when none was
};

// Files of the package decoded ahead of their first request, on a thread of their own, so that the
// window's thread finds them ready. Each is handed out once and then dropped. Every file goes through
// the same decoding and checks as one decoded on request.
class DecodedAhead {
 public:
  // Starts decoding `keys`, in this order (keys not in the package are skipped).
  DecodedAhead(const AssetPackage& package, std::vector<std::string> keys);
  // Waits for the file being decoded, drops the rest.
  ~DecodedAhead();
  DecodedAhead(const DecodedAhead&) = delete;
  DecodedAhead& operator=(const DecodedAhead&) = delete;

  // The entry's read, once: waited for when it is still being decoded (starting anew would take as long
  // again); nothing for a key that was not asked for ahead, or was handed out already.
  std::optional<AssetRead> take(const std::string& key);

 private:
  void decode_all(const AssetPackage& package, std::vector<std::string> keys);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, std::optional<AssetRead>, std::less<>> reads_;  // empty until decoded
  bool stop_ = false;
  std::thread worker_;
};

// The files a page of the package loads first: the entry its path resolves to and, when that is an
// HTML page, the files of this origin that its head names by absolute path (`src="/…"`, `href="/…"`)
// and the package holds, in the order named.
std::vector<std::string> start_page_keys(const AssetPackage& package, std::string_view request_path);

// Resolves a request path (anything from a "?" or "#" on is ignored) and serves the entry it names:
// the key itself, else key + ".html", else key + "/index.html", else "/index.html". A file in `ahead`
// is served from there.
ServedAsset serve(const AssetPackage& package, std::string_view request_path, DecodedAhead* ahead = nullptr);

// The key a request path names before any fallback: one trailing "/" dropped, percent-decoded, a
// leading "/" dropped, "index.html" for nothing, then "/" + the path.
std::string key_for_path(std::string_view request_path);

// Percent-decodes text; a "%" not followed by two hex digits stays as it is, and byte sequences that
// are not valid UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

// Whether text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The content type of a file name, chosen by its extension (case-insensitive).
std::string_view content_type_for(std::string_view key);

// Debug lines of the resolver's fallbacks go to this hook; none is set by default, so they go nowhere.
using AssetLogHook = std::function<void(std::string_view line)>;
void set_asset_log_hook(AssetLogHook hook);

}  // namespace halvorine::assets
