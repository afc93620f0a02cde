#pragma once
// One command call as it reaches a handler.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "shell/responder.h"

namespace halvorine::shell {

// A call carries either a JSON object of named arguments or raw bytes.
struct InvokeBody {
  std::optional<Json> json;
  std::optional<std::vector<std::uint8_t>> bytes;
};

struct InvokeCall {
  std::string cmd;
  InvokeBody body;
  std::string window_label = "main";
  std::string webview_label = "main";
  Responder responder;
};

}  // namespace halvorine::shell
