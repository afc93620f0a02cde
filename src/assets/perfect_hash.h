#pragma once
// The hash and index computation of the asset package's lookup table. The packer that builds the table
// and the program that reads it both include this one header, so the two can never disagree.
//
// Table lookup: SipHash-1-3 with a 128-bit result (low 64 bits L, high 64 bits H) over the key's bytes;
// g = bits 32-63 of L picks the displacement pair (g mod pair count); f1 = bits 0-31 of L and
// f2 = bits 0-31 of H; the slot is (d2 + f1 * d1 + f2) mod 2^32, then mod the entry count.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace halvorine::assets {

// The keys of the table's hash: k0 is always zero; k1 starts here and changes only when the packer
// cannot place a bucket with it.
inline constexpr std::uint64_t kHashKey0 = 0;
inline constexpr std::uint64_t kFirstHashKey1 = 0xE207DE9EB6020399ULL;

struct Hash128 {
  std::uint64_t low;
  std::uint64_t high;
};

namespace detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  constexpr void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

constexpr std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace detail

// SipHash-c-d with the 128-bit output. `data` is read byte by byte, so any alignment works.
template <int C, int D>
constexpr Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, const unsigned char* data, std::size_t len) {
  detail::SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
                     k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = len - len % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = detail::load_le64(data + i);
    s.v3 ^= m;
    for (int r = 0; r < C; ++r) s.round();
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t i = 0; i < len % 8; ++i) last |= static_cast<std::uint64_t>(data[whole + i]) << (8 * i);
  s.v3 ^= last;
  for (int r = 0; r < C; ++r) s.round();
  s.v0 ^= last;

  s.v2 ^= 0xee;
  for (int r = 0; r < D; ++r) s.round();
  const std::uint64_t low = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  for (int r = 0; r < D; ++r) s.round();
  const std::uint64_t high = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return Hash128{low, high};
}

// One displacement pair of the table.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three numbers a key contributes to its lookup.
struct KeyHash {
  std::uint32_t g;   // picks the displacement pair
  std::uint32_t f1;  // multiplied by d1
  std::uint32_t f2;  // added to d2
};

inline KeyHash key_hash(std::string_view key, std::uint64_t k0, std::uint64_t k1) {
  const Hash128 h = siphash128<1, 3>(k0, k1, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return KeyHash{static_cast<std::uint32_t>(h.low >> 32), static_cast<std::uint32_t>(h.low),
                 static_cast<std::uint32_t>(h.high)};
}

// The slot of a key, given its displacement pair. Arithmetic wraps at 2^32 before the final modulo.
constexpr std::size_t slot_for(const KeyHash& h, Displacement d, std::size_t entry_count) {
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;
  return static_cast<std::size_t>(mixed % entry_count);
}

// The slot of a key in a finished table; `entry_count` and the pair list must not be empty.
inline std::size_t slot_of(std::string_view key, std::uint64_t k0, std::uint64_t k1,
                           std::span<const Displacement> displacements, std::size_t entry_count) {
  const KeyHash h = key_hash(key, k0, k1);
  return slot_for(h, displacements[h.g % displacements.size()], entry_count);
}

}  // namespace halvorine::assets
