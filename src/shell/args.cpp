/*
 * Looks up named arguments in a call's JSON body and words the errors for those that cannot be
 * used. Both readers go through lookup, which keeps an error apart from a key that is merely
 * absent; the string reader then adds a type check on top of the optional one. Values come back as
 * copies, so they do not depend on the call staying alive.
 */
#include "shell/args.h"

#include <fmt/format.h>

#include <cmath>

namespace halvorine::shell {

std::string invalid_args(std::string_view key, std::string_view cmd, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, detail);
}

namespace {

// Success has two forms: a pointer into call.body.json, good only while that body is unchanged, or
// null when the key is absent. A body that is not an object, such as an array, also gives null.
Result<const Json*> lookup(const InvokeCall& call, std::string_view key) {
  if (key.empty()) {
    return fail(invalid_args(
        key, call.cmd,
        fmt::format("command {} has an argument with no name with a non-optional value", call.cmd)));
  }
  if (call.body.bytes) {
    return fail(invalid_args(
        key, call.cmd,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.cmd,
                    key)));
  }
  const Json* found = nullptr;
  if (call.body.json && call.body.json->is_object()) {
    auto it = call.body.json->find(std::string(key));
    if (it != call.body.json->end()) found = &*it;
  }
  return found;
}

}  // namespace

Result<Json> required_arg(const InvokeCall& call, std::string_view key) {
  auto found = lookup(call, key);
  if (!found) return fail(found.error());
  // Tests the pointer, not the JSON value: {"k": null} passes as present and returns a JSON null.
  if (!found.value()) {
    return fail(
        invalid_args(key, call.cmd, fmt::format("command {} missing required key {}", call.cmd, key)));
  }
  return *found.value();
}

Result<std::optional<Json>> optional_arg(const InvokeCall& call, std::string_view key) {
  // Must come before lookup, which turns a bytes body into an error; here it simply means no
  // value.
  if (call.body.bytes) return std::optional<Json>{};
  auto found = lookup(call, key);
  if (!found) return fail(found.error());
  if (!found.value() || found.value()->is_null()) return std::optional<Json>{};
  return std::optional<Json>{*found.value()};
}

std::string json_type_phrase(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Kept apart from the signed case because values above the int64 range would not survive a
    // signed read.
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: {
      double d = value.get<double>();
      // Whole values keep one decimal, so 7.0 reads `7.0` and not like an integer, while 7.5 takes
      // the plain form below. Infinity equals its own floor, hence the isfinite test.
      if (std::isfinite(d) && d == std::floor(d)) return fmt::format("floating point `{:.1f}`", d);
      return fmt::format("floating point `{}`", d);
    }
    case Json::value_t::string:
      return fmt::format("string \"{}\"", value.get<std::string>());
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    default:
      return "a value";
  }
}

Result<std::optional<std::string>> optional_string_arg(const InvokeCall& call, std::string_view key) {
  auto value = optional_arg(call, key);
  if (!value) return fail(value.error());
  if (!value.value()) return std::optional<std::string>{};
  const Json& v = *value.value();
  if (!v.is_string()) {
    return fail(
        invalid_args(key, call.cmd, fmt::format("invalid type: {}, expected a string", json_type_phrase(v))));
  }
  return std::optional<std::string>{v.get<std::string>()};
}

}  // namespace halvorine::shell
