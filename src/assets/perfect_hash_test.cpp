/*
 * Checks the table's hash and slot arithmetic against known answers. The vectors run the
 * siphash128 template with 2 and 4 rounds, where key_hash uses 1 and 3, so they prove the code
 * both share: block loop, tail, length byte and the two output halves.
 */
#include "assets/perfect_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace halvorine::assets {
namespace {

// SipHash-2-4 with the 128-bit output, from the algorithm's published reference vectors: key 00..0f,
// message 00, 01, ... of the given length; the tag's 16 bytes in order (low half first, little-endian).
struct Vector {
  std::size_t length;
  const char* tag;
};
// Lengths 0 to 16 cover an empty message, each tail size, and one and two whole blocks; 63 is
// seven blocks plus a seven-byte tail.
constexpr Vector kReferenceVectors[] = {
    {0, "a3817f04ba25a8e66df67214c7550293"},  {1, "da87c1d86b99af44347659119b22fc45"},
    {2, "8177228da4a45dc7fca38bdef60affe4"},  {3, "9c70b60c5267a94e5f33b6b02985ed51"},
    {4, "f88164c12d9c8faf7d0f6e7c7bcd5579"},  {5, "1368875980776f8854527a07690e9627"},
    {6, "14eeca338b208613485ea0308fd7a15e"},  {7, "a1f1ebbed8dbc153c0b84aa61ff08239"},
    {8, "3b62a9ba6258f5610f83e264f31497b4"},  {9, "264499060ad9baabc47f8b02bb6d71ed"},
    {10, "00110dc378146956c95447d3f3d0fbba"}, {11, "0151c568386b6677a2b4dc6f81e5dc18"},
    {12, "d626b266905ef35882634df68532c125"}, {13, "9869e247e9c08b10d029934fc4b952f7"},
    {14, "31fcefac66d7de9c7ec7485fe4494902"}, {15, "5493e99933b0a8117e08ec0f97cfc3d9"},
    {16, "6ee2a4ca67b054bbfd3315bf85230577"}, {31, "2939b0183223fafc1723de4f52c43d35"},
    {32, "7c3956ca5eeafc3e363e9d556546eb68"}, {63, "5150d1772f50834a503e069a973fbd7c"},
};

std::string tag_hex(Hash128 h) {
  std::string out;
  // Two hex digits and the terminating zero.
  char byte[3];
  for (const std::uint64_t half : {h.low, h.high}) {
    for (int i = 0; i < 8; ++i) {
      // The lowest byte goes first: a low half of 0xe6a825ba047f81a3 prints as a3817f04ba25a8e6,
      // the start of the first vector.
      std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>((half >> (8 * i)) & 0xff));
      out += byte;
    }
  }
  return out;
}

TEST(SipHash, MatchesTheReferenceVectorsOfSipHash24) {
  unsigned char key[16], message[64];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 64; ++i) message[i] = static_cast<unsigned char>(i);
  const std::uint64_t k0 = detail::load_le64(key), k1 = detail::load_le64(key + 8);
  for (const Vector& v : kReferenceVectors) {
    const std::string expected = v.tag;
    EXPECT_EQ(tag_hex(siphash128<2, 4>(k0, k1, message, v.length)), expected)
        << "message length " << v.length;
  }
}

TEST(PerfectHash, SlotArithmeticWrapsAtThirtyTwoBits) {
  // 457 is odd and so does not divide 2^32: a sum kept in 64 bits would land in another slot.
  const KeyHash h{0, 0x80000000u, 0x80000000u};
  // 1 + 0x80000000 * 2 + 0x80000000 = 0x1'8000'0001, which wraps to 0x8000'0001 before the modulo.
  EXPECT_EQ(slot_for(h, Displacement{2, 1}, 457), std::size_t{0x80000001u % 457});
  // No wrap here: 6 + 15 + 4 = 25. Swapping d1 and d2 would give 27.
  EXPECT_EQ(slot_for(KeyHash{0, 3, 4}, Displacement{5, 6}, 457), std::size_t{(6 + 3 * 5 + 4) % 457});
}

}  // namespace
}  // namespace halvorine::assets
