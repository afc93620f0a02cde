#pragma once
// Text helpers for printer and port names: full Unicode case mapping and white-space trimming over UTF-8.
#include <string>
#include <string_view>

namespace halvorine::print {

// The full Unicode lower-/upper-case mapping of the UTF-8 text (bytes that are not valid UTF-8 pass
// unchanged).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Removes Unicode white space at both ends.
std::string_view trim(std::string_view text);

inline bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace halvorine::print
