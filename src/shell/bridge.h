#pragma once
// The native end of the script bridge: every call from a page passes here.
#include <functional>
#include <string>
#include <string_view>

#include "app_context.h"
#include "shell/acl.h"
#include "shell/invoke.h"
#include "shell/plugins.h"

namespace halvorine::shell {

// The program's own command handler; returns false when it does not know the command.
using InvokeHandler = std::function<bool(InvokeCall&)>;

class Bridge {
 public:
  Bridge(const context::AppContext& ctx, std::string invoke_key, OriginPolicy policy, const PluginHost& plugins,
         InvokeHandler handler);

  // One message from the page's isolated relay: {key, origin, href, cmd, args | bytes}. `webview_uri` is
  // the address the webview itself shows. `answer` gets the envelope text exactly once (maybe later,
  // from another thread).
  void handle(std::string_view message, std::string_view webview_uri, Responder::Sink answer) const;

  const std::string& invoke_key() const { return key_; }

 private:
  const context::AppContext& ctx_;
  std::string key_;
  OriginPolicy policy_;
  const PluginHost& plugins_;
  InvokeHandler handler_;
};

// 32 random bytes, base64.
std::string make_invoke_key();

// Constant-time comparison of two keys.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace halvorine::shell
