/*
 * Checks the origin rule against the real permission table from build_app_context, so these tests
 * cover the table's content as well as the decision code. Addresses are classified first and the
 * class is then passed to decide_call, the order the shell's rule relies on. A change to the
 * granted commands has to be reflected in the rows and in the key count below.
 */
#include "shell/acl.h"

#include <gtest/gtest.h>

#include "app_context.h"

namespace halvorine::shell {
namespace {

using Kind = AclDecision::Kind;

struct Case {
  const char* origin;   // what the page reports
  const char* address;  // what the webview shows
  const char* cmd;
  Kind expected;
};

TEST(OriginRule, DecidesEveryOriginAndCommandKind) {
  auto ctx = context::build_app_context({});
  OriginPolicy policy;
  policy.web_service_host = ctx.web_service_host;
  const std::string local = "halvorine://localhost";
  const std::string remote = "https://" + ctx.web_service_host;
  const std::string remote_page = remote + "/pos";
  const std::string plain_http = "http://" + ctx.web_service_host;
  const std::string elsewhere = "https://example.org";
  // The service's host is only the beginning of this name, so it fails if hosts are ever compared
  // by prefix instead of as a whole.
  const std::string lookalike = "https://" + ctx.web_service_host + ".example.org";

  struct Row {
    std::string origin, address, cmd;
    Kind expected;
  };
  // `origin` is what the page claims and `address` what the webview shows. Dispatch means only
  // that the call may go on to a handler, so an unknown native name still passes here, whereas an
  // unknown or ungranted plugin name is refused.
  const std::vector<Row> rows = {
      // The eight native commands: local pages only.
      {local, local + "/index.html", "cmd_get_platform", Kind::Dispatch},
      {local, local + "/pos", "cmd_native_print", Kind::Dispatch},
      {local, local + "/pos", "cmd_unknown_thing", Kind::Dispatch},  // the dispatcher says "not found"
      {remote, remote_page, "cmd_get_platform", Kind::Refuse},
      {remote, remote_page, "cmd_native_print", Kind::Refuse},
      {plain_http, plain_http + "/pos", "cmd_list_printers", Kind::Refuse},
      {elsewhere, elsewhere + "/", "cmd_get_platform", Kind::Refuse},
      // A page claiming to be local while the webview shows another address is judged by the address.
      {local, elsewhere + "/", "cmd_get_platform", Kind::Refuse},
      {local, remote_page, "cmd_get_platform", Kind::Refuse},
      // Granted plugin commands: local pages and the web service over https.
      {local, local + "/settings", "plugin:updater|check", Kind::Plugin},
      {remote, remote_page, "plugin:updater|check", Kind::Plugin},
      {local, local + "/", "plugin:process|restart", Kind::Plugin},
      {local, local + "/", "plugin:window|internal_toggle_maximize", Kind::Plugin},
      {local, local + "/", "plugin:tray|new", Kind::Plugin},  // granted; the module is not registered
      {plain_http, plain_http + "/", "plugin:updater|check", Kind::Refuse},
      {lookalike, lookalike + "/", "plugin:updater|check", Kind::Refuse},
      {elsewhere, elsewhere + "/", "plugin:app|version", Kind::Refuse},
      // Never granted.
      {local, local + "/", "plugin:process|exit", Kind::Refuse},
      {local, local + "/", "plugin:window|maximize", Kind::Refuse},
      {local, local + "/", "plugin:window|show", Kind::Refuse},
      {local, local + "/", "plugin:window|set_focus", Kind::Refuse},
      {remote, remote_page, "plugin:window|unminimize", Kind::Refuse},
  };
  for (const auto& row : rows) {
    // For a page that reports the local origin at the remote address, the classes are Local (2)
    // and Remote (1); the smaller one, Remote, is kept and the native command is refused.
    auto cls = classify_origin(policy, row.origin, row.address);
    // The shown address, not the reported origin, is what remote grant patterns are matched
    // against. "main" has to fit a grant's window list for the Plugin rows to pass.
    auto decision = decide_call(ctx.permissions, policy, cls, row.address, "main", row.cmd);
    EXPECT_EQ(decision.kind, row.expected) << row.origin << " " << row.address << " " << row.cmd;
    if (row.expected == Kind::Refuse) {
      // The full name can be expected because the refused names in the rows are shorter than the
      // 80 bytes at which shown_command_name cuts.
      EXPECT_EQ(decision.error, "Command " + row.cmd + " not allowed by ACL");
    }
    if (row.expected == Kind::Plugin) {
      EXPECT_FALSE(decision.grants.empty());
    }
  }
}

TEST(OriginRule, PermissionTableHasEveryKeyWithThreeGrants) {
  auto ctx = context::build_app_context({});
  EXPECT_EQ(ctx.permissions.size(), 98u);
  for (const auto& [key, grants] : ctx.permissions) {
    // An assertion and not an expectation, since the lines after it index three grants and would
    // read past the end of a shorter list.
    ASSERT_EQ(grants.size(), 3u) << key;
    EXPECT_EQ(grants[0].origin, context::Grant::Origin::Local);
    EXPECT_EQ(grants[1].origin, context::Grant::Origin::Local);
    EXPECT_EQ(grants[2].origin, context::Grant::Origin::Remote);
    EXPECT_EQ(grants[2].url_pattern, "https://" + ctx.web_service_host + "/*");
  }
}

TEST(OriginRule, DevelopmentServerIsLocalOnlyWhenConfigured) {
  OriginPolicy policy;
  policy.web_service_host = "halvorinepos.co";
  // Without `dev_origin`, a plain http page on localhost matches neither the local scheme nor the
  // https service, so it ends as Other.
  EXPECT_EQ(classify_origin(policy, "http://localhost:3000", "http://localhost:3000/pos"),
            OriginClass::Other);
  policy.dev_origin = "http://localhost:3000";
  EXPECT_EQ(classify_origin(policy, "http://localhost:3000", "http://localhost:3000/pos"),
            OriginClass::Local);
  // Only the port differs from the configured 3000, which is enough to lose the Local class.
  EXPECT_EQ(classify_origin(policy, "http://localhost:3001", "http://localhost:3001/pos"),
            OriginClass::Other);
}

}  // namespace
}  // namespace halvorine::shell
