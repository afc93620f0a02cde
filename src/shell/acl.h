#pragma once
// The origin rule applied to every command call before any handler runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.h"

namespace halvorine::shell {

// Ordered from least to most trusted, so the more restrictive of two is the smaller.
enum class OriginClass { Other = 0, Remote = 1, Local = 2 };

struct OriginPolicy {
  std::string local_scheme = "halvorine";
  std::string local_host = "localhost";
  std::string web_service_host;           // remote pages: https on exactly this host
  std::optional<std::string> dev_origin;  // development builds only, e.g. "http://localhost:3000"
};

// Classifies a page by the origin its scripts report and by the address the webview shows, taking the
// more restrictive class when the two disagree.
OriginClass classify_origin(const OriginPolicy& policy, std::string_view reported_origin,
                            std::string_view webview_uri);

struct AclDecision {
  enum class Kind { Dispatch, Plugin, Refuse };
  Kind kind = Kind::Refuse;
  std::vector<const context::Grant*> grants;
  std::string error;
};

AclDecision decide_call(const context::PermissionTable& table, const OriginPolicy& policy, OriginClass origin,
                        std::string_view page_url, std::string_view window_label, std::string_view cmd);

// "Command {name} not allowed by ACL"
std::string not_allowed_by_acl(std::string_view cmd);

// A command name as a refusal shows it: long names are cut, so that a page cannot make the shell echo
// megabytes back.
std::string shown_command_name(std::string_view cmd);

}  // namespace halvorine::shell
