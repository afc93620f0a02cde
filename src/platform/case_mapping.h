#pragma once
// Full Unicode case mapping of UTF-8 text, as the system's Unicode library gives it: ICU on this
// build, the ICU that Windows ships (icu.dll) on Windows. Language-neutral: no Turkish or Lithuanian
// rules, but the special cases of the Unicode data are applied ("ß" upper-cases to "SS", "İ"
// lower-cases to "i" and a combining dot, a final sigma to "ς").
#include <string>
#include <string_view>

namespace halvorine::platform {

// The text must be valid UTF-8; callers pass invalid bytes around it, not through it.
std::string full_lower_case(std::string_view utf8);
std::string full_upper_case(std::string_view utf8);

}  // namespace halvorine::platform
