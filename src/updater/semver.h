#pragma once
// Semantic versions (MAJOR.MINOR.PATCH with optional pre-release and build parts) and their order.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace halvorine::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // ignored when comparing

  std::string to_string() const;
};

// Strict parse: three numbers without leading zeros, then "-pre.release" and "+build" if present.
Result<SemVer> parse_semver(std::string_view text);

// Precedence order: numbers first, a pre-release sorts before its release, build metadata is ignored.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

inline bool is_newer(const SemVer& candidate, const SemVer& current) {
  return compare(candidate, current) == std::strong_ordering::greater;
}

}  // namespace halvorine::updater
