#pragma once
// Reads named arguments of a call, with the shell's argument errors.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "shell/invoke.h"

namespace halvorine::shell {

// "invalid args `{key}` for command `{cmd}`: {detail}"
std::string invalid_args(std::string_view key, std::string_view cmd, std::string_view detail);

// The value under `key`; a missing key, a bytes body or an unnamed argument is an argument error.
Result<Json> required_arg(const InvokeCall& call, std::string_view key);

// Absent and null both read as no value.
Result<std::optional<Json>> optional_arg(const InvokeCall& call, std::string_view key);

// An optional string argument; another type is an argument error whose detail is the JSON reader's.
Result<std::optional<std::string>> optional_string_arg(const InvokeCall& call, std::string_view key);

// The JSON reader's type names ("a string", "a map", …) for "invalid type: {}, expected {}" texts.
std::string json_type_phrase(const Json& value);

}  // namespace halvorine::shell
