#pragma once
// Strict standard base64 (A–Z a–z 0–9 + /, "=" padding required, no white space, unused trailing
// bits zero). The failure texts are shown to the user inside the print error.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace halvorine::print {

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);
std::string base64_encode(const std::vector<std::uint8_t>& bytes);

}  // namespace halvorine::print
