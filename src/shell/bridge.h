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
// How deep the arguments of a call may nest (the arguments themselves are the first level). Real calls
// nest a few levels; a limit keeps every later step that walks a value (events, replies) within its stack.
inline constexpr int kMaxArgumentDepth = 128;

// Where the bridge does its work. By default both run the task at once, on the calling thread.
struct BridgeThreads {
  std::function<void(std::function<void()>)> background;  // reads large messages
  std::function<void(std::function<void()>)> main;        // dispatches the call (the window's thread)
};

// What a message's UTF-16 length alone tells of its UTF-8 size against kMaxMessageBytes: each unit takes one
// to three bytes (a surrogate pair four for its two), so only lengths between a third of the limit and the
// limit need their bytes counted.
enum class LengthVerdict { Within, Over, Count };
LengthVerdict judge_utf16_length(std::size_t units);

// A message as the window holds it, read only as far as the bridge asks: a refused call is judged on its
// head, and a message over the limit is never read whole.
class IncomingMessage {
 public:
  struct Size {
    std::size_t bytes = 0;
    bool exact = true;  // false: at least `bytes`
  };
  virtual ~IncomingMessage() = default;
  // The message's first UTF-8 bytes: more than kMaxHeaderBytes of them, or all.
  virtual std::string_view head() = 0;
  // Its UTF-8 size, exact or (`exact` false) a lower bound already over kMaxMessageBytes; asked once the
  // call's header has let it through.
  virtual Size size() = 0;
  // All of it; asked only once size() is within kMaxMessageBytes.
  virtual std::string_view whole() = 0;
};

class Bridge {
 public:
  Bridge(const context::AppContext& ctx, std::string invoke_key, OriginPolicy policy,
         const PluginHost& plugins, InvokeHandler handler, BridgeThreads threads = {});

  // One message from the page's isolated relay, UTF-8 JSON: {key, origin, href, cmd, args | bytes}, the
  // header keys first. `webview_uri` is the address the webview itself shows. `answer` gets the envelope
  // text exactly once (maybe later, from another thread). Called on the window's thread, which may release
  // `message` once this returns; a call that is refused is answered before this returns, without its
  // arguments being read or the message being copied.
  void handle(IncomingMessage& message, std::string_view webview_uri, Responder::Sink answer) const;
  // The same for a message whose whole text is at hand.
  void handle(std::string_view message, std::string_view webview_uri, Responder::Sink answer) const;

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

// "Command {name} is too large: {bytes} bytes (at most 16 MB)", or "at least {bytes} bytes" when the
// size is known only that far.
std::string message_too_large(std::string_view cmd, IncomingMessage::Size size);

// "Command {name} refused: its arguments nest more than 128 levels deep"
std::string nested_too_deep(std::string_view cmd);
// "Command call refused: it nests more than 128 levels deep", for a call nested too deep before its
// arguments (and so before its name is known).
std::string call_nested_too_deep();

}  // namespace halvorine::shell
