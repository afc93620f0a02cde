#pragma once
// The native end of the script bridge: every call from a page passes here.
#include <cstddef>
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

// The most one command message may carry. Receipts are 50–500 kB; anything near this is a fault or
// an attack, and is turned away before it is read.
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;
inline constexpr const char* kMaxMessageText = "16 MB";
// The key, origin, address and command of a message come before its arguments and fit in this; the
// arguments are read only once the call is let through.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Messages above this are read on a background thread, so that the window never waits for them.
inline constexpr std::size_t kInlineMessageBytes = 64 * 1024;

// Where the bridge does its work. By default both run the task at once, on the calling thread.
struct BridgeThreads {
  std::function<void(std::function<void()>)> background;  // reads large messages
  std::function<void(std::function<void()>)> main;        // dispatches the call (the window's thread)
};

class Bridge {
 public:
  Bridge(const context::AppContext& ctx, std::string invoke_key, OriginPolicy policy,
         const PluginHost& plugins, InvokeHandler handler, BridgeThreads threads = {});

  // One message from the page's isolated relay: {key, origin, href, cmd, args | bytes}, the header keys
  // first. `webview_uri` is the address the webview itself shows. `answer` gets the envelope text exactly
  // once (maybe later, from another thread). Called on the window's thread; a call that is refused is
  // answered before this returns, without its arguments being read.
  void handle(std::string message, std::string_view webview_uri, Responder::Sink answer) const;

  const std::string& invoke_key() const { return key_; }

 private:
  void dispatch(InvokeCall& call, const AclDecision& decision) const;

  const context::AppContext& ctx_;
  std::string key_;
  OriginPolicy policy_;
  const PluginHost& plugins_;
  InvokeHandler handler_;
  BridgeThreads threads_;
};

// 32 random bytes, base64.
std::string make_invoke_key();

// Constant-time comparison of two keys.
bool keys_equal(std::string_view a, std::string_view b);

// "Command {name} is too large: {bytes} bytes (at most 16 MB)"
std::string message_too_large(std::string_view cmd, std::size_t bytes);

}  // namespace halvorine::shell
