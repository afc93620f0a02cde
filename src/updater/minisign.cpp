/*
 * Decodes minisign keys and signatures from their base64 wrapping and checks files against them
 * with libsodium. The parsers unwrap the outer base64, split it into lines and cut fixed byte
 * ranges out of the decoded key or signature line. MinisignVerifier then takes the file through
 * update, either hashing or storing it, and finish checks the key id, the file signature and the
 * global signature in that order. verify_minisign runs the whole path for bytes already in memory.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace halvorine::updater {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init returns 1 when the library was already initialised, so only a negative result is a
// failure. call_once lets several threads arrive here together.
void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();  // no random source at all: nothing can be verified safely
  });
}

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The output starts at the text's length, which is more than base64 can decode to, and is cut to
// the real length afterwards. No characters are set to be ignored, so white space inside the text
// is refused.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  init_sodium();
  out.resize(text.size());
  size_t len = 0;
  const char* end = nullptr;
  // With an end pointer given, sodium reports success even if it stopped early, so end must be
  // compared with the end of the text to refuse trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return false;
  out.resize(len);
  return true;
}

// Blank lines are kept because the parsers address lines by position. A final newline adds no
// extra line: "a\r\nb\n" gives {"a", "b"}.
Result<std::vector<std::string>> decode_file(std::string_view base64_file, const char* what) {
  std::vector<std::uint8_t> raw;
  if (!decode_base64(trim(base64_file), raw)) return fail(std::string(what) + " is not valid base64");
  std::string text(raw.begin(), raw.end());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Demanding exactly N bytes lets the callers copy fixed ranges without further length checks.
template <size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
  std::vector<std::uint8_t> raw;
  if (!decode_base64(trim(text), raw) || raw.size() != N) return false;
  std::copy(raw.begin(), raw.end(), out.begin());
  return true;
}

}  // namespace

struct MinisignVerifier::HashState {
  crypto_generichash_blake2b_state state;
};

std::string key_id_hex(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number in hexadecimal, without leading zeros
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  // Walks from the last byte to the first: an id of 34 12 followed by six zero bytes gives
  // "0000000000001234", then "1234". An all-zero id gives "0".
  for (size_t i = id.size(); i-- > 0;) {
    s += kHex[id[i] >> 4];
    s += kHex[id[i] & 15];
  }
  size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  auto lines = decode_file(base64_file, "the update public key");
  if (!lines) return fail(lines.error());
  if (lines.value().size() < 2) return fail("the update public key has no key line");
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The comment line before
  // them is not looked at.
  std::array<std::uint8_t, 42> raw;
  if (!decode_exact(lines.value()[1], raw) || raw[0] != 'E' || raw[1] != 'd')
    return fail("the update public key is not a minisign Ed25519 key");
  MinisignPublicKey key;
  std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw.begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  auto lines = decode_file(base64_file, "the update signature");
  if (!lines) return fail(lines.error());
  const auto& l = lines.value();
  // A blank fourth line counts as missing, so it is reported as incomplete and not as an invalid
  // global signature.
  if (l.size() < 4 || trim(l[3]).empty()) return fail("the update signature is incomplete");
  std::array<std::uint8_t, 74> raw;
  if (!decode_exact(l[1], raw) || raw[0] != 'E' || (raw[1] != 'D' && raw[1] != 'd'))
    return fail("the update signature is not a minisign Ed25519 signature");
  if (l[2].rfind(kTrustedPrefix, 0) != 0) return fail("the update signature has no trusted comment");
  MinisignSignature sig;
  sig.prehashed = raw[1] == 'D';
  std::copy_n(raw.begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw.begin() + 10, 64, sig.signature.begin());
  // The text is kept untrimmed because the global signature covers its exact bytes; a stripped
  // space would make that check fail.
  sig.trusted_comment = l[2].substr(kTrustedPrefix.size());
  if (!decode_exact(l[3], sig.global_signature))
    return fail("the update signature's global signature is invalid");
  return sig;
}

MinisignVerifier::MinisignVerifier(MinisignPublicKey key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)), hash_(std::make_unique<HashState>()) {
  init_sodium();
  // The hash has no key, and its output length must equal the digest length that finish asks for.
  crypto_generichash_blake2b_init(&hash_->state, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

// Defined here, where HashState is complete, because unique_ptr needs the full type to delete it.
MinisignVerifier::~MinisignVerifier() = default;

void MinisignVerifier::update(std::span<const std::uint8_t> bytes) {
  if (signature_.prehashed)
    crypto_generichash_blake2b_update(&hash_->state, bytes.data(), bytes.size());
  else
    whole_file_.insert(whole_file_.end(), bytes.begin(), bytes.end());
}

Status MinisignVerifier::finish() {
  // Comparing ids first gives a message naming both keys. A matching id proves nothing by itself;
  // the signature checks below decide.
  if (signature_.key_id != key_.key_id)
    return fail("the update was signed with key " + key_id_hex(signature_.key_id) +
                ", not with the update key " + key_id_hex(key_.key_id));
  std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> digest;
  const std::uint8_t* message = whole_file_.data();
  size_t message_len = whole_file_.size();
  if (signature_.prehashed) {
    // Finalising uses up the hash state, so neither update nor finish can follow.
    crypto_generichash_blake2b_final(&hash_->state, digest.data(), digest.size());
    message = digest.data();
    message_len = digest.size();
  }
  if (crypto_sign_verify_detached(signature_.signature.data(), message, message_len, key_.key.data()) != 0)
    return fail("the update's signature does not match the downloaded file");

  // The signed message is the 64 signature bytes followed by the comment, which ties the comment
  // to this file signature; one taken from another signature fails.
  std::vector<std::uint8_t> global(signature_.signature.begin(), signature_.signature.end());
  global.insert(global.end(), signature_.trusted_comment.begin(), signature_.trusted_comment.end());
  if (crypto_sign_verify_detached(signature_.global_signature.data(), global.data(), global.size(),
                                  key_.key.data()) != 0)
    return fail("the update signature's trusted comment was altered");
  return done();
}

Status verify_minisign(std::span<const std::uint8_t> file, std::string_view base64_signature,
                       std::string_view base64_public_key) {
  auto key = parse_minisign_public_key(base64_public_key);
  if (!key) return fail(key.error());
  auto sig = parse_minisign_signature(base64_signature);
  if (!sig) return fail(sig.error());
  MinisignVerifier verifier(key.value(), std::move(sig.value()));
  verifier.update(file);
  return verifier.finish();
}

}  // namespace halvorine::updater
