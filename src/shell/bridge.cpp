#include "shell/bridge.h"

#include <fmt/format.h>
#include <sodium.h>

#include <vector>

namespace halvorine::shell {

std::string Envelope::to_text() const {
  Json out = ok ? Json{{"ok", true}, {"value", value}} : Json{{"ok", false}, {"error", error}};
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

Bridge::Bridge(const context::AppContext& ctx, std::string invoke_key, OriginPolicy policy,
               const PluginHost& plugins, InvokeHandler handler)
    : ctx_(ctx), key_(std::move(invoke_key)), policy_(std::move(policy)), plugins_(plugins),
      handler_(std::move(handler)) {}

void Bridge::handle(std::string_view message, std::string_view webview_uri, Responder::Sink answer) const {
  Responder responder(std::move(answer));
  Json msg = Json::parse(message, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) return void(responder.reject("Malformed command call"));

  auto text = [&](const char* key) {
    auto it = msg.find(key);
    return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (!keys_equal(text("key"), key_)) return void(responder.reject("Invalid invoke key"));

  InvokeCall call;
  call.cmd = text("cmd");
  call.responder = responder;
  if (auto bytes = msg.find("bytes"); bytes != msg.end() && bytes->is_array()) {
    std::vector<std::uint8_t> data;
    data.reserve(bytes->size());
    for (const auto& b : *bytes) data.push_back(static_cast<std::uint8_t>(b.is_number_unsigned() ? b.get<unsigned>() : 0));
    call.body.bytes = std::move(data);
  } else if (auto args = msg.find("args"); args != msg.end()) {
    call.body.json = *args;
  } else {
    call.body.json = Json::object();
  }

  OriginClass origin = classify_origin(policy_, text("origin"), webview_uri);
  // Remote grants are matched against the address the webview itself shows, never the page's report.
  AclDecision decision =
      decide_call(ctx_.permissions, policy_, origin, std::string(webview_uri), call.window_label, call.cmd);
  // A handler that throws must not take the window down; the page gets the failure as its answer.
  try {
    switch (decision.kind) {
      case AclDecision::Kind::Refuse:
        responder.reject(decision.error);
        return;
      case AclDecision::Kind::Plugin:
        plugins_.route(call);
        return;
      case AclDecision::Kind::Dispatch:
        if (!handler_(call)) responder.reject(fmt::format("Command {} not found", call.cmd));
        return;
    }
  } catch (const std::exception& e) {
    responder.reject(fmt::format("Command {} failed: {}", call.cmd, e.what()));
  }
}

}  // namespace halvorine::shell
