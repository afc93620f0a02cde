#include "print/text.h"

#include "platform/text.h"

#include <cstdint>

namespace halvorine::print {
namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when the bytes are not valid UTF-8.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  if (len == 1) {
    cp = c;
    return 1;
  }
  cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void encode(char32_t cp, std::string& out) { platform::append_utf8(out, cp); }

// Case pairs of the scripts printer names are written in: Latin, Greek and Cyrillic. The few
// characters whose mapping lands on an ASCII letter (Kelvin sign, dotted capital I, long s,
// dotless i) are mapped too, so that they match the ASCII word lists.
void lower_into(char32_t c, std::string& out) {
  if (c >= 'A' && c <= 'Z') return encode(c + 32, out);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return encode(c + 32, out);
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x178) return encode(0xFF, out);
    if (odd_upper ? (c % 2 == 1) : (c % 2 == 0)) return encode(c + 1, out);
    return encode(c, out);
  }
  if (c == 0x130) return encode('i', out), encode(0x307, out);
  if (c == 0x212A) return encode('k', out);
  if (c == 0x212B) return encode(0xE5, out);
  if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2)) return encode(c + 32, out);
  if (c >= 0x410 && c <= 0x42F) return encode(c + 32, out);
  if (c >= 0x400 && c <= 0x40F) return encode(c + 80, out);
  encode(c, out);
}

void upper_into(char32_t c, std::string& out) {
  if (c >= 'a' && c <= 'z') return encode(c - 32, out);
  if (c == 0xDF) return encode('S', out), encode('S', out);
  if (c == 0xFF) return encode(0x178, out);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return encode(c - 32, out);
  if (c == 0x131) return encode('I', out);
  if (c == 0x17F) return encode('S', out);
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149) {
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper ? (c % 2 == 0) : (c % 2 == 1)) return encode(c - 1, out);
    return encode(c, out);
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return encode(c - 32, out);
  if (c == 0x3C2) return encode(0x3A3, out);
  if (c >= 0x430 && c <= 0x44F) return encode(c - 32, out);
  if (c >= 0x450 && c <= 0x45F) return encode(c - 80, out);
  encode(c, out);
}

template <typename Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = decode(text, i, cp);
    if (len == 0) {
      out += text[i++];
      continue;
    }
    map(cp, out);
    i += len;
  }
  return out;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string to_lower(std::string_view text) {
  return map_case(text, lower_into);
}
std::string to_upper(std::string_view text) {
  return map_case(text, upper_into);
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const std::size_t len = decode(text, begin, cp);
    if (len == 0 || !is_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
      --start;
    char32_t cp = 0;
    if (decode(text, start, cp) != end - start || !is_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace halvorine::print
