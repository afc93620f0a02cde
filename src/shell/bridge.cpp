#include "shell/bridge.h"

#include <fmt/format.h>
#include <sodium.h>

#include <memory>
#include <vector>

#include "core/result.h"

namespace halvorine::shell {
namespace {

// The header fields of a message, read by a SAX pass that stops where the arguments begin.
struct Header {
  std::string key, origin, href, cmd;
  bool object = false;    // the message is a JSON object
  bool complete = false;  // the header was read to the arguments or to the end of the object
  bool too_deep = false;  // a value before the arguments nests deeper than arguments may
};

class HeaderReader : public nlohmann::json_sax<Json> {
 public:
  explicit HeaderReader(Header& h) : h_(h) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& s) override {
    if (depth_ == 1 && target_) *target_ = std::move(s);
    return value();
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) h_.object = true;
    return h_.object && deeper();
  }
  bool end_object() override {
    if (--depth_ == 0) h_.complete = true;
    target_ = nullptr;
    return true;
  }
  bool start_array(std::size_t) override { return depth_ > 0 && deeper(); }
  bool end_array() override {
    --depth_;
    target_ = nullptr;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    if (k == "args" || k == "bytes") {
      // Everything the call is judged by has been read; the arguments wait.
      h_.complete = true;
      return false;
    }
    target_ = k == "key"      ? &h_.key
              : k == "origin" ? &h_.origin
              : k == "href"   ? &h_.href
              : k == "cmd"    ? &h_.cmd
                              : nullptr;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // One level down; the message is the first level, so a value under its keys may nest as deep as the
  // arguments (kMaxArgumentDepth) and no deeper.
  bool deeper() {
    if (++depth_ <= kMaxArgumentDepth + 1) return true;
    h_.too_deep = true;
    return false;
  }
  bool value() {
    target_ = nullptr;
    return true;
  }
  Header& h_;
  int depth_ = 0;
  std::string* target_ = nullptr;
};

Header read_header(std::string_view message) {
  Header h;
  HeaderReader reader(h);
  const std::string_view head = message.substr(0, kMaxHeaderBytes);
  Json::sax_parse(head.begin(), head.end(), &reader, nlohmann::detail::input_format_t::json, false);
  return h;
}

// The arguments of an admitted call: a JSON object, or raw bytes sent as base64 text.
Result<InvokeBody> read_body(std::string_view message, std::string_view cmd) {
  // The message is one level; its arguments begin at the next. Whatever lies deeper is dropped unbuilt.
  bool too_deep = false;
  const Json::parser_callback_t depth_bound = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    if (depth <= kMaxArgumentDepth ||
        (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start))
      return true;
    too_deep = true;
    return false;
  };
  Json msg = Json::parse(message.begin(), message.end(), depth_bound, false);
  if (too_deep) return fail(nested_too_deep(cmd));
  if (msg.is_discarded() || !msg.is_object()) return fail("Malformed command call");
  InvokeBody body;
  if (auto bytes = msg.find("bytes"); bytes != msg.end() && !bytes->is_null()) {
    if (!bytes->is_string()) return fail("Malformed command call");
    const std::string& text = bytes->get_ref<const std::string&>();
    std::vector<std::uint8_t> data(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(data.data(), data.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
      return fail("Malformed command call: the bytes are not base64");
    }
    data.resize(length);
    body.bytes = std::move(data);
  } else if (auto args = msg.find("args"); args != msg.end()) {
    body.json = std::move(*args);
  } else {
    body.json = Json::object();
  }
  return body;
}

void run_inline(std::function<void()> task) {
  task();
}

}  // namespace

std::string Envelope::to_text() const {
  Json out = ok ? Json{{"ok", true}, {"value", value}} : Json{{"ok", false}, {"error", error}};
  if (!ok && !code.empty()) out["code"] = code;
  return out.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string make_invoke_key() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, raw, sizeof raw, sodium_base64_VARIANT_ORIGINAL);
  return text;
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string message_too_large(std::string_view cmd, IncomingMessage::Size size) {
  return fmt::format("Command {} is too large: {}{} bytes (at most {})", shown_command_name(cmd),
                     size.exact ? "" : "at least ", size.bytes, kMaxMessageText);
}

LengthVerdict judge_utf16_length(std::size_t units) {
  if (units > kMaxMessageBytes) return LengthVerdict::Over;
  if (units <= kMaxMessageBytes / 3) return LengthVerdict::Within;
  return LengthVerdict::Count;
}

std::string nested_too_deep(std::string_view cmd) {
  return fmt::format("Command {} refused: its arguments nest more than {} levels deep",
                     shown_command_name(cmd), kMaxArgumentDepth);
}

std::string call_nested_too_deep() {
  return fmt::format("Command call refused: it nests more than {} levels deep", kMaxArgumentDepth);
}

Bridge::Bridge(const context::AppContext& ctx, std::string invoke_key, OriginPolicy policy,
               const PluginHost& plugins, InvokeHandler handler, BridgeThreads threads)
    : ctx_(ctx),
      key_(std::move(invoke_key)),
      policy_(std::move(policy)),
      plugins_(plugins),
      handler_(std::move(handler)),
      threads_(std::move(threads)) {
  if (!threads_.background) threads_.background = run_inline;
  if (!threads_.main) threads_.main = run_inline;
}

void Bridge::handle(std::string_view message, std::string_view webview_uri, Responder::Sink answer) const {
  struct Whole : IncomingMessage {
    explicit Whole(std::string_view t) : text(t) {}
    std::string_view head() override { return text; }
    Size size() override { return {text.size(), true}; }
    std::string_view whole() override { return text; }
    std::string_view text;
  } whole(message);
  handle(whole, webview_uri, std::move(answer));
}

void Bridge::handle(IncomingMessage& message, std::string_view webview_uri, Responder::Sink answer) const {
  Responder responder(std::move(answer));
  // Judged on the header alone: nothing of the arguments is read until the call is let through.
  const std::string_view head = message.head();
  Header header = read_header(head);
  // Nesting is named as such: it is no sign of a long name or address.
  if (header.too_deep) return void(responder.reject(call_nested_too_deep()));
  if (header.object && !header.complete && head.size() > kMaxHeaderBytes) {
    return void(responder.reject("Command call refused: its name and addresses take more than 64 KB"));
  }
  if (!header.object || !header.complete) return void(responder.reject("Malformed command call"));
  if (!keys_equal(header.key, key_)) return void(responder.reject("Invalid invoke key"));

  InvokeCall call;
  call.cmd = std::move(header.cmd);
  call.responder = responder;
  // The webview's own address decides first: a page that may call nothing is refused at once.
  OriginClass origin = classify_origin(policy_, header.origin, webview_uri);
  // Remote grants are matched against the address the webview itself shows, never the page's report.
  AclDecision decision =
      decide_call(ctx_.permissions, policy_, origin, std::string(webview_uri), call.window_label, call.cmd);
  if (decision.kind == AclDecision::Kind::Refuse) return void(responder.reject(decision.error));
  const IncomingMessage::Size size = message.size();
  if (!size.exact || size.bytes > kMaxMessageBytes)
    return void(responder.reject(message_too_large(call.cmd, size)));

  const std::string_view text = message.whole();
  if (text.size() <= kInlineMessageBytes) {
    auto body = read_body(text, call.cmd);
    if (!body) return void(responder.reject(body.error()));
    call.body = std::move(body.value());
    return dispatch(call, decision);
  }
  // A large message is read off the window's thread (the copy it needs is one pass over at most 16 MB);
  // the call then goes back there to be dispatched.
  struct Pending {
    InvokeCall call;
    AclDecision decision;
    std::string message;
  };
  auto pending = std::make_shared<Pending>(Pending{std::move(call), std::move(decision), std::string(text)});
  threads_.background([this, pending] {
    auto body = read_body(pending->message, pending->call.cmd);
    std::string().swap(pending->message);
    if (!body) return void(pending->call.responder.reject(body.error()));
    pending->call.body = std::move(body.value());
    threads_.main([this, pending] { dispatch(pending->call, pending->decision); });
  });
}

void Bridge::dispatch(InvokeCall& call, const AclDecision& decision) const {
  // A handler that throws must not take the window down; the page gets the failure as its answer.
  try {
    switch (decision.kind) {
      case AclDecision::Kind::Refuse:
        call.responder.reject(decision.error);
        return;
      case AclDecision::Kind::Plugin:
        plugins_.route(call);
        return;
      case AclDecision::Kind::Dispatch:
        if (!handler_(call))
          call.responder.reject(fmt::format("Command {} not found", shown_command_name(call.cmd)));
        return;
    }
  } catch (const std::exception& e) {
    call.responder.reject(fmt::format("Command {} failed: {}", shown_command_name(call.cmd), e.what()));
  }
}

}  // namespace halvorine::shell
