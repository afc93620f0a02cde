#pragma once
// Just enough of URL parsing to tell where a page came from.
#include <optional>
#include <string>
#include <string_view>

namespace halvorine::shell {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets
  int port = -1;       // -1 when absent or the scheme's default
  std::string path;    // starts with "/" (or empty for opaque forms)
};

// Parses "scheme://[userinfo@]host[:port][/path][?query][#fragment]". Anything else is no URL.
std::optional<Url> parse_url(std::string_view text);

}  // namespace halvorine::shell
