/*
 * Splits a URL into scheme, host, port and path, and yields nothing for text that doesn't fit. The
 * parser cuts views out of the input from left to right, then copies the pieces into the result,
 * with scheme and host in lower case. User info, query and fragment are dropped.
 */
#include "shell/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace halvorine::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // A backslash ends the authority just as a slash does, so in "a\@b" the host is "a" and not "b".
  auto end = rest.find_first_of("/?#\\");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  // The last @ counts: "u@v@h" leaves "h" as the host.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  Url url;
  url.scheme = lower(scheme);
  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled first because the host inside may contain colons: "[a:b]:81" gives host
  // "a:b" and port 81.
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    host = host.substr(1, close - 1);
  } else if (auto c = host.rfind(':'); c != std::string_view::npos) {
    port = host.substr(c + 1);
    host = host.substr(0, c);
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '%') return std::nullopt;
  }
  url.host = lower(host);
  if (!port.empty()) {
    // Five digits at most keep the number within 99999, so it fits an int before the range check.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    int p = 0;
    std::from_chars(port.data(), port.data() + port.size(), p);
    if (p > 65535) return std::nullopt;
    // The scheme's default port is stored as -1, so https with 443 compares equal to https without
    // a port. A bare trailing colon also leaves -1.
    url.port = p == default_port(url.scheme) ? -1 : p;
  }
  auto query = tail.find_first_of("?#");
  std::string_view path = tail.substr(0, query);
  if (path.empty()) path = "/";
  url.path.assign(path.data(), path.size());
  return url;
}

}  // namespace halvorine::shell
