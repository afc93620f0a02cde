/*
 * Pins the argument errors word for word and checks how an optional string reads absent, null and
 * present values. Calls are built directly, without a bridge, so only the argument readers are
 * exercised.
 */
#include "shell/args.h"

#include <gtest/gtest.h>

namespace halvorine::shell {
namespace {

InvokeCall call_with(const char* cmd, Json args) {
  InvokeCall call;
  call.cmd = cmd;
  call.body.json = std::move(args);
  return call;
}

TEST(Arguments, ErrorsCarryTheShellsTexts) {
  auto missing = required_arg(call_with("cmd_native_print", Json::object()), "payload");
  ASSERT_FALSE(missing);
  EXPECT_EQ(
      missing.error(),
      "invalid args `payload` for command `cmd_native_print`: command cmd_native_print missing required key "
      "payload");

  // The nullptr argument still stores a JSON null in the body; the reset below removes it, leaving
  // bytes as the only payload.
  InvokeCall bytes = call_with("cmd_native_print", nullptr);
  bytes.body.json.reset();
  bytes.body.bytes = std::vector<std::uint8_t>{1, 2, 3};
  auto from_bytes = required_arg(bytes, "payload");
  ASSERT_FALSE(from_bytes);
  EXPECT_EQ(
      from_bytes.error(),
      "invalid args `payload` for command `cmd_native_print`: command cmd_native_print expected a value for "
      "key payload but the IPC call used a bytes payload");

  // The empty key is caught before the object is searched, so the text is not the "missing
  // required key" one.
  auto unnamed = required_arg(call_with("cmd_native_print", Json::object()), "");
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(
      unnamed.error(),
      "invalid args `` for command `cmd_native_print`: command cmd_native_print has an argument with no name "
      "with a non-optional value");

  // The value is present and not null, so it passes optional_arg and fails only at the string
  // check, which describes it as integer `7`.
  auto wrong_type =
      optional_string_arg(call_with("cmd_windows_print_diagnose", Json{{"printerName", 7}}), "printerName");
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(wrong_type.error(),
            "invalid args `printerName` for command `cmd_windows_print_diagnose`: invalid type: integer `7`, "
            "expected a string");
}

TEST(Arguments, OptionalStringReadsAbsentAndNullAsNoValue) {
  // Both bodies succeed with an empty optional: the first has no such key, the second holds a JSON
  // null under it.
  for (Json args : {Json::object(), Json{{"printerName", nullptr}}}) {
    auto v = optional_string_arg(call_with("cmd_windows_print_diagnose", args), "printerName");
    ASSERT_TRUE(v);
    EXPECT_FALSE(v.value().has_value());
  }
  auto v = optional_string_arg(call_with("cmd_windows_print_diagnose", Json{{"printerName", "Star TSP100"}}),
                               "printerName");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v.value(), "Star TSP100");
}

}  // namespace
}  // namespace halvorine::shell
