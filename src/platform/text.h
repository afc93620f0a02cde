#pragma once
// Text conversions at the edge of the Windows interface. Decoding is lossy on purpose: an unpaired
// surrogate or an invalid UTF-8 sequence becomes U+FFFD instead of failing.
#include <string>
#include <string_view>

namespace halvorine::platform {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Bytes that should be UTF-8 (a child's output), with invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace halvorine::platform
