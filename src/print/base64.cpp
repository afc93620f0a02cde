/*
 * Converts between bytes and base64 text. The decoder finds each symbol's value in a table built
 * at compile time from the encoder's alphabet, so both directions share one definition. It gathers
 * 6-bit values into a word and cuts bytes from it, stopping at the first error with a message; the
 * encoder does the reverse and cannot fail.
 */
#include "print/base64.h"

#include <algorithm>
#include <array>
#include <string>

namespace halvorine::print {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Maps each byte to its value from 0 to 63, or to kInvalid. "=" is not in the alphabet, so it is
// rejected like other foreign bytes within the full quads.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

Failure invalid_symbol(std::size_t offset, unsigned char byte) {
  return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

// The last quad (complete or not) is decoded apart from the others because only it may hold
// padding. Errors are reported in this order: a stray non-alphabet byte that makes the length one
// past a quad, the first bad byte of the full quads, then the last quad's own checks (bad byte or
// misplaced "=", a lone symbol, missing or extra padding, non-zero unused bits).
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t rem = text.size() % 4;
  if (rem == 1) {
    const unsigned char last = byte_at(text.size() - 1);
    if (last != kPad && kTable[last] == kInvalid) return invalid_symbol(text.size() - 1, last);
  }
  std::size_t full = text.size() - rem;
  // Holds back a complete last quad, as it may be padded: length 8 gives full 4, and length 6 also
  // gives 4.
  if (rem == 0 && full >= 4) full -= 4;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t i = 0; i < full; i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t v = kTable[byte_at(i + k)];
      if (v == kInvalid) return invalid_symbol(i + k, byte_at(i + k));
      quad = (quad << 6) | v;
    }
    out.push_back(static_cast<std::uint8_t>(quad >> 16));
    out.push_back(static_cast<std::uint8_t>(quad >> 8));
    out.push_back(static_cast<std::uint8_t>(quad));
  }

  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  unsigned char last_symbol = 0;
  std::uint32_t bits = 0;
  for (std::size_t i = full; i < text.size(); ++i) {
    const unsigned char b = byte_at(i);
    if (b == kPad) {
      // A quad needs two symbols to make one byte, so "=" cannot stand in its first two places.
      if (i - full < 2) return invalid_symbol(i, b);
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    // A symbol after padding is blamed on the first "=": "QQ=Q" reports byte 61 at offset 2.
    if (pads > 0) return invalid_symbol(first_pad, kPad);
    const std::uint8_t v = kTable[b];
    if (v == kInvalid) return invalid_symbol(i, b);
    last_symbol = b;
    // Fills the word from the top, at shifts 26, 20, 14 and 8. For "QQ==" the two values of 16
    // give 0x41000000, whose top byte is "A".
    bits |= static_cast<std::uint32_t>(v) << (26 - 6 * symbols);
    ++symbols;
  }
  if (!text.empty() && symbols < 2) return fail("Invalid input length: " + std::to_string(full + symbols));
  if ((symbols + pads) % 4 != 0) return fail("Invalid padding");
  const std::size_t tail_bytes = symbols * 6 / 8;
  // Covers the bits below the decoded bytes. Two symbols carry 12 bits for one byte, so the mask
  // is 0x00FFFFFF; "QR==" sets a bit there and is refused.
  const std::uint32_t unused = tail_bytes >= 4 ? 0 : (~std::uint32_t{0} >> (tail_bytes * 8));
  if ((bits & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                std::to_string(full + symbols - 1) + ".");
  }
  for (std::size_t k = 0; k < tail_bytes; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * k)));
  return out;
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Rounds up to whole quads: 4 bytes need 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // One input byte gives two symbols and two "=", two bytes give three symbols and one "=". The
    // byte 0x41 becomes "QQ==".
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : kPad;
    out += n > 2 ? kAlphabet[v & 63] : kPad;
  }
  return out;
}

}  // namespace halvorine::print
