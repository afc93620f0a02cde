/*
 * Turns a request path into the decompressed bytes of a file embedded in the program. A path is
 * normalised to a key, the key is tried against the table with a series of fallbacks, and the
 * brotli stream of the entry found is decoded, or taken from a background thread that decoded it
 * earlier. Both ways end in the same decoder, so damage is reported alike. The log hook is shared
 * by the whole process under a mutex, while the decoder's scratch memory belongs to one thread at
 * a time and needs no lock.
 */
#include "assets/asset_package.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace halvorine::assets {
namespace {

std::mutex log_mutex;
std::shared_ptr<const AssetLogHook> log_hook;

// Calls the hook, if any, with the line that `make` builds; the line is only built when someone listens.
template <typename Make>
void log_line(Make make) {
  std::shared_ptr<const AssetLogHook> hook;
  {
    // The lock covers only the copy of the pointer. The copy keeps the hook alive if another
    // thread replaces it meanwhile, and calling it unlocked lets a hook log or set a new hook
    // without deadlock.
    std::lock_guard lock(log_mutex);
    hook = log_hook;
  }
  if (hook && *hook) (*hook)(make());
}

struct BrotliDecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// The decoder's one large allocation is its ring buffer. Each thread keeps the largest ring buffer it has
// needed, so that serving a file does not fault in fresh pages from the system on every request. Only
// scratch memory is kept: every call still decodes the whole stream into a new answer.
struct DecoderScratch {
  // Null exactly when size is 0, also after a failed allocation.
  void* block = nullptr;
  std::size_t size = 0;
  // True while a decoder holds the block, so a second large request cannot be given the same
  // memory.
  bool in_use = false;
  ~DecoderScratch() { std::free(block); }
};
thread_local DecoderScratch decoder_scratch;
constexpr std::size_t kScratchFrom = 64 * 1024;

// With a 1 MiB block kept, a request for 256 KiB reuses it and one for 4 MiB replaces it. Small
// requests, and large ones made while the block is out, go to malloc.
void* decoder_alloc(void* opaque, std::size_t size) {
  auto* scratch = static_cast<DecoderScratch*>(opaque);
  if (size >= kScratchFrom && !scratch->in_use) {
    if (scratch->size < size) {
      // Freed and allocated anew rather than resized: the old contents are scratch, so copying
      // them would be wasted work.
      std::free(scratch->block);
      scratch->block = std::malloc(size);
      scratch->size = scratch->block ? size : 0;
    }
    if (scratch->block) {
      scratch->in_use = true;
      return scratch->block;
    }
  }
  return std::malloc(size);
}

// The address tells the kept block from ordinary ones. The comparison holds because decoder_alloc
// never replaces the block while it is in use.
void decoder_free(void* opaque, void* address) {
  auto* scratch = static_cast<DecoderScratch*>(opaque);
  if (address != nullptr && address == scratch->block) {
    scratch->in_use = false;
    return;
  }
  std::free(address);
}

// Gives -1 for a character that is not a hex digit, so callers test the sign before using the
// value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Copies valid UTF-8 through and replaces each maximal invalid subpart with one U+FFFD.
std::string replace_invalid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Stays 0 for a byte that cannot start a sequence: 80 to C1 and F5 to FF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      // The narrowed second-byte ranges keep out overlong forms (after E0 and F0), surrogates
      // (after ED) and code points above U+10FFFF (after F4).
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    // Counts the bytes that fit so far, lead byte included. For E2 82 78 it stops at 2: one
    // replacement covers E2 82, and 78 is then copied as "x".
    std::size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && i + good < in.size()) {
      const auto c = static_cast<unsigned char>(in[i + good]);
      const unsigned char lo = good == 1 ? low : 0x80, hi = good == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      ++good;
    }
    if (length != 0 && good == length) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      // At least one byte is consumed, otherwise a byte that cannot start a sequence would loop
      // forever.
      i += std::max<std::size_t>(good, 1);
    }
  }
  return out;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

std::vector<std::uint8_t> text_body(std::string_view text) {
  return {text.begin(), text.end()};
}

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

}  // namespace

// Valid text is what the replacement leaves unchanged. A genuine U+FFFD in the text is copied
// through and so counts as valid.
bool is_valid_utf8(std::string_view text) {
  return replace_invalid_utf8(text) == text;
}

void set_asset_log_hook(AssetLogHook hook) {
  // An empty function is stored as a null pointer, which spares log_line from building lines. A
  // call already under way may still be running the old hook after this returns, so whatever that
  // hook captured must live long enough.
  auto next = hook ? std::make_shared<const AssetLogHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(log_mutex);
  log_hook = std::move(next);
}

AssetRead decompress_stream(std::span<const std::uint8_t> stream) {
  AssetRead result;
  // Starts as unreadable, so the early returns need only add the error text; the outcome changes
  // once the whole stream has been decoded.
  result.outcome = AssetRead::Outcome::unreadable;
  std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter> decoder(
      BrotliDecoderCreateInstance(decoder_alloc, decoder_free, &decoder_scratch));
  if (!decoder) {
    result.error = "out of memory";
    return result;
  }
  // The decoder keeps the output in its ring buffer and it is copied straight into the answer, so the
  // answer is never zero-filled first; most files compress by less than four to one.
  std::vector<std::uint8_t> out;
  // A stream of 1000 bytes reserves 5024. It is a guess, not a limit: the vector grows for files
  // that compress better.
  out.reserve(stream.size() * 4 + 1024);
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    // No output buffer is offered, so the decoder holds its output until BrotliDecoderTakeOutput
    // fetches it.
    std::size_t avail_out = 0;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
    // Drained before the result is judged, because a decoder that asked for more output room can
    // only go on once this is taken. The bytes belong to the decoder and are copied at once.
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* bytes = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.insert(out.end(), bytes, bytes + size);
    }
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) {
        result.error = "bytes follow the end of the stream";
        return result;
      }
      break;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The whole stream was handed over at the start, so a wish for more input means it was cut
    // short. An empty stream ends here too.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      result.error = "the stream ends early";
    } else {
      result.error = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()));
    }
    return result;
  }
  result.outcome = AssetRead::Outcome::found;
  result.bytes = std::move(out);
  return result;
}

const Entry* AssetPackage::find(std::string_view key) const {
  if (table_.entries.empty() || table_.displacements.empty()) return nullptr;
  // The hash gives a slot for unknown keys as well, so only the key comparison below decides
  // whether the key is present. An empty table has no slot to give and is turned away first.
  const std::size_t slot = slot_of(key, table_.k0, table_.k1, table_.displacements, table_.entries.size());
  const Entry& entry = table_.entries[slot];
  return entry.key_view() == key ? &entry : nullptr;
}

AssetRead AssetPackage::read(std::string_view key) const {
  const Entry* entry = find(key);
  if (!entry) return AssetRead{};
  return decompress_stream(entry->stream());
}

std::optional<std::vector<std::uint8_t>> AssetPackage::get(std::string_view key) const {
  AssetRead r = read(key);
  if (r.outcome != AssetRead::Outcome::found) return std::nullopt;
  return std::move(r.bytes);
}

std::size_t AssetPackage::stream_count() const {
  // Streams are told apart by address and length, not by content.
  std::set<std::pair<const std::uint8_t*, std::uint64_t>> streams;
  for (const Entry& e : table_.entries) streams.emplace(e.data, e.data_length);
  return streams.size();
}

std::vector<std::string_view> AssetPackage::keys() const {
  std::vector<std::string_view> out;
  out.reserve(table_.entries.size());
  for (const Entry& e : table_.entries) out.push_back(e.key_view());
  // The table is in hash order; sorting gives callers a stable order. The views point into the
  // table's own key bytes.
  std::sort(out.begin(), out.end());
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" stays as it is. Decoding is a single pass:
    // "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Checked after all escapes are decoded, since one character may be spread over several of them.
  return replace_invalid_utf8(bytes);
}

std::string key_for_path(std::string_view request_path) {
  // Cut before decoding, so an escaped "?" or "#" remains part of the name. "/pos/?x" becomes
  // "/pos/", then "/pos"; "/" becomes empty and then "/index.html".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string_view rest = decoded;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) rest = "index.html";
  std::string key = "/";
  key.append(rest);
  return key;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".txt", kPlainText},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".xml", "application/xml"},
      {".sig", kPlainText},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  };
  const std::string_view name = key.substr(key.rfind('/') == std::string_view::npos ? 0 : key.rfind('/') + 1);
  for (const auto& [extension, type] : kTypes) {
    if (ends_with_ci(name, extension)) return type;
  }
  return "application/octet-stream";
}

namespace {

// The entry that answers a key, and its own key in `chosen`: the key itself, else key + ".html", else
// key + "/index.html", else "/index.html".
const Entry* resolve(const AssetPackage& package, const std::string& key, std::string& chosen) {
  chosen = key;
  const Entry* entry = package.find(chosen);
  if (!entry) {
    // Logged before the next form is tried, so a hit on the second form leaves one line and a hit
    // on the third leaves two.
    log_line([&] { return "Asset `" + key + "` not found; fallback to " + key + ".html"; });
    chosen = key + ".html";
    entry = package.find(chosen);
  }
  if (!entry) {
    log_line([&] { return "Asset `" + key + "` not found; fallback to " + key + "/index.html"; });
    chosen = key + "/index.html";
    entry = package.find(chosen);
  }
  if (!entry) {
    log_line([&] { return "Asset `" + key + "` not found; fallback to index.html"; });
    chosen = "/index.html";
    entry = package.find(chosen);
  }
  return entry;
}

}  // namespace

DecodedAhead::DecodedAhead(const AssetPackage& package, std::vector<std::string> keys) {
  // Filled before the thread starts, so that take can tell a key still to be decoded from one
  // never asked for.
  for (const auto& key : keys) reads_.emplace(key, std::nullopt);
  // The thread uses this object and the package by reference; the package must outlive the object,
  // whose destructor joins the thread.
  worker_ = std::thread(
      [this, &package, keys = std::move(keys)]() mutable { decode_all(package, std::move(keys)); });
}

DecodedAhead::~DecodedAhead() {
  {
    // The lock is released before the join, because the worker needs it to store its last file and
    // finish.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  worker_.join();
}

void DecodedAhead::decode_all(const AssetPackage& package, std::vector<std::string> keys) {
  for (const auto& key : keys) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
    }
    // Decoded without the lock, so files that are ready can be taken meanwhile.
    AssetRead read = package.read(key);
    std::lock_guard lock(mutex_);
    auto slot = reads_.find(key);
    // The slot may be gone if a key was listed twice and its first read has already been handed
    // out; the second is then dropped.
    if (slot != reads_.end()) slot->second = std::move(read);
    ready_.notify_all();
  }
  // Whatever was never decoded can no longer be waited for.
  std::lock_guard lock(mutex_);
  std::erase_if(reads_, [](const auto& slot) { return !slot.second; });
  stop_ = true;
  ready_.notify_all();
}

std::optional<AssetRead> DecodedAhead::take(const std::string& key) {
  std::unique_lock lock(mutex_);
  auto slot = reads_.find(key);
  if (slot == reads_.end()) return std::nullopt;
  ready_.wait(lock, [&] {
    // Looked up again at each wake-up: the lock was released while waiting, and another caller may
    // have erased the slot.
    slot = reads_.find(key);
    return slot == reads_.end() || slot->second || stop_;
  });
  if (slot == reads_.end() || !slot->second) return std::nullopt;
  // A failed read is handed out like a good one; the caller has to check its outcome.
  std::optional<AssetRead> read = std::move(slot->second);
  reads_.erase(slot);
  return read;
}

std::vector<std::string> start_page_keys(const AssetPackage& package, std::string_view request_path) {
  std::string page;
  if (!resolve(package, key_for_path(request_path), page)) return {};
  std::vector<std::string> keys{page};
  if (!ends_with_ci(page, ".html")) return keys;
  const AssetRead html = package.read(page);
  std::string_view text(reinterpret_cast<const char*>(html.bytes.data()), html.bytes.size());
  // Without a "</head>" the whole text is searched. A page that could not be read gives empty text
  // and so just its own key.
  text = text.substr(0, text.find("</head>"));  // what the page loads before it shows, not its links
  // The leading space keeps attributes such as data-src from matching.
  constexpr std::string_view kSrc = " src=\"", kHref = " href=\"";
  for (std::size_t at = 0;;) {
    const std::size_t src = text.find(kSrc, at), href = text.find(kHref, at);
    if (src == std::string_view::npos && href == std::string_view::npos) break;
    // The nearer match wins; npos is the largest value, so a missing attribute loses the
    // comparison.
    const std::size_t start = src < href ? src + kSrc.size() : href + kHref.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) break;
    at = end;
    const std::string_view address = text.substr(start, end - start);
    if (!address.starts_with('/') || address.starts_with("//")) continue;  // relative, or another host
    std::string key = key_for_path(address);
    // Tests the exact key without fallbacks: a link to "/about" is not added when the package
    // holds only "/about.html".
    if (package.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.push_back(std::move(key));
  }
  return keys;
}

ServedAsset serve(const AssetPackage& package, std::string_view request_path, DecodedAhead* ahead) {
  const std::string key = key_for_path(request_path);
  std::string chosen;
  const Entry* entry = resolve(package, key, chosen);

  ServedAsset answer;
  // Reached only when "/index.html" is missing too, as it is the last fallback.
  if (!entry) {
    answer.status = 404;
    answer.content_type = kPlainText;
    answer.body = text_body("Not found: this program carries no start page.");
    return answer;
  }
  // Asked for by the resolved key, not the request path. Without a read from there, the entry is
  // decoded now.
  std::optional<AssetRead> decoded = ahead ? ahead->take(chosen) : std::nullopt;
  AssetRead r = decoded ? std::move(*decoded) : decompress_stream(entry->stream());
  if (r.outcome != AssetRead::Outcome::found) {
    log_line([&] { return "Asset `" + chosen + "` could not be decompressed: " + r.error; });
    answer.status = 500;
    answer.content_type = kPlainText;
    answer.body = text_body("The file " + chosen + " in this program is damaged and cannot be shown.");
    answer.key = chosen;
    return answer;
  }
  // The type is chosen before the key is moved into the answer below.
  answer.content_type = content_type_for(chosen);
  answer.body = std::move(r.bytes);
  answer.key = std::move(chosen);
  return answer;
}

}  // namespace halvorine::assets
