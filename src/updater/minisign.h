#pragma once
// Verification of minisign signatures over libsodium.
//
// The update key and each signature arrive as base64 of a whole minisign file. A public-key file is
// an untrusted comment line, then base64 of "Ed" + key id (8 bytes) + Ed25519 public key (32 bytes).
// A signature file is an untrusted comment line; base64 of the algorithm ("ED": the signature covers
// the BLAKE2b-512 hash of the file, "Ed": the file itself) + key id (8) + Ed25519 signature (64);
// "trusted comment: " and its text; base64 of the global signature (64) over the signature bytes
// followed by the trusted comment's text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace halvorine::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Both take the outer base64 text (surrounding white space is ignored).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

std::string key_id_hex(const KeyId& id);

// Checks a file fed to it piece by piece, so a download is verified as it arrives. A prehashed
// signature keeps only the running hash; a legacy one has to keep the whole file.
class MinisignVerifier {
 public:
  MinisignVerifier(MinisignPublicKey key, MinisignSignature signature);
  ~MinisignVerifier();
  MinisignVerifier(const MinisignVerifier&) = delete;
  MinisignVerifier& operator=(const MinisignVerifier&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // Call once, after the last byte: checks the key id, the file's signature and the global signature.
  Status finish();

 private:
  struct HashState;
  MinisignPublicKey key_;
  MinisignSignature signature_;
  std::unique_ptr<HashState> hash_;
  std::vector<std::uint8_t> whole_file_;
};

// One-shot form over bytes already in memory.
Status verify_minisign(std::span<const std::uint8_t> file, std::string_view base64_signature,
                       std::string_view base64_public_key);

}  // namespace halvorine::updater
