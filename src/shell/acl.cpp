/*
 * Decides whether a page may call a command. An origin is first reduced to a class; the program's
 * own commands then need the Local class, while names starting with "plugin:" need a grant in the
 * permission table that fits both the window and the origin. Whatever meets no rule is refused.
 */
#include "shell/acl.h"

#include <fmt/format.h>

#include "shell/url.h"

namespace halvorine::shell {
namespace {

bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (glob_match(pattern.substr(1), text.substr(i))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && glob_match(pattern.substr(1), text.substr(1));
}

OriginClass classify_one(const OriginPolicy& policy, std::string_view address) {
  auto url = parse_url(address);
  // An address that cannot be parsed gets the lowest class, which then wins in classify_origin.
  if (!url) return OriginClass::Other;
  if (url->scheme == policy.local_scheme && url->host == policy.local_host && url->port == -1)
    return OriginClass::Local;
  if (policy.dev_origin) {
    // The port is compared too, so another port on the same development host stays outside.
    auto dev = parse_url(*policy.dev_origin);
    if (dev && dev->scheme == url->scheme && dev->host == url->host && dev->port == url->port)
      return OriginClass::Local;
  }
  if (url->scheme == "https" && url->host == policy.web_service_host && url->port == -1)
    return OriginClass::Remote;
  return OriginClass::Other;
}

// A remote pattern has the form "https://{host}/{path glob}".
bool remote_pattern_matches(std::string_view pattern, std::string_view page_url) {
  auto p = parse_url(pattern);
  auto u = parse_url(page_url);
  if (!p || !u) return false;
  return p->scheme == u->scheme && p->host == u->host && p->port == u->port && glob_match(p->path, u->path);
}

}  // namespace

OriginClass classify_origin(const OriginPolicy& policy, std::string_view reported_origin,
                            std::string_view webview_uri) {
  // With Remote = 1 and Local = 2, a page that reports Local at a Remote address is Remote.
  return std::min(classify_one(policy, reported_origin), classify_one(policy, webview_uri));
}

std::string shown_command_name(std::string_view cmd) {
  constexpr std::size_t kShownBytes = 80;
  if (cmd.size() <= kShownBytes) return std::string(cmd);
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts at
  // byte 79, the cut moves from 80 to 79 and drops it whole.
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(cmd[cut]) & 0xC0) == 0x80) --cut;  // keep whole characters
  return std::string(cmd.substr(0, cut)) + "\u2026";
}

std::string not_allowed_by_acl(std::string_view cmd) {
  return fmt::format("Command {} not allowed by ACL", shown_command_name(cmd));
}

AclDecision decide_call(const context::PermissionTable& table, const OriginPolicy&, OriginClass origin,
                        std::string_view page_url, std::string_view window_label, std::string_view cmd) {
  const bool is_plugin = cmd.substr(0, 7) == "plugin:";
  if (!is_plugin) {
    // The program's own commands need no grant but only pages of the asset package may call them.
    if (origin == OriginClass::Local) return {AclDecision::Kind::Dispatch, {}, {}};
    return {AclDecision::Kind::Refuse, {}, not_allowed_by_acl(cmd)};
  }
  AclDecision decision;
  if (origin != OriginClass::Other) {
    if (auto it = table.find(cmd); it != table.end()) {
      for (const auto& grant : it->second) {
        bool window_ok = false;
        for (const auto& w : grant.windows) window_ok = window_ok || glob_match(w, window_label);
        if (!window_ok) continue;
        // Local and remote grants do not stand in for each other: a local page needs a local
        // grant.
        bool origin_ok =
            grant.origin == context::Grant::Origin::Local
                ? origin == OriginClass::Local
                : origin == OriginClass::Remote && remote_pattern_matches(grant.url_pattern, page_url);
        // Stores pointers into `table`, which must outlive the decision and stay unchanged
        // meanwhile.
        if (origin_ok) decision.grants.push_back(&grant);
      }
    }
  }
  if (decision.grants.empty()) return {AclDecision::Kind::Refuse, {}, not_allowed_by_acl(cmd)};
  decision.kind = AclDecision::Kind::Plugin;
  return decision;
}

}  // namespace halvorine::shell
