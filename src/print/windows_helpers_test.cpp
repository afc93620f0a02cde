/*
 * Checks the PowerShell runner, the registry readers and the UTF-16 decoder on simulated machines
 * whose script answers and registry come from JSON. Registry tests open a key through RegKeyGuard,
 * which must be declared after the machine so that the key is closed while the platform still
 * exists.
 */
#include "print/windows_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print/sim_test_support.h"

namespace halvorine::print {
namespace {

using testing::sim_machine;

TEST(RunPowershell, TrimmedOutputOfASuccessfulScriptOnly) {
  struct Case {
    const char* rule;
    std::optional<std::string> expected;
  };
  // Only the ends are trimmed, so "a\nb\n" keeps its inner line break, and standard error neither
  // joins the result nor makes it fail. Exit code 1 discards usable output, and a script that no
  // rule matches gives nothing.
  const Case cases[] = {
      {R"({"contains":"Q","exit_code":0,"stdout":"USB002\r\n"})", "USB002"},
      {R"({"contains":"Q","exit_code":1,"stdout":"USB002\r\n"})", std::nullopt},
      {R"({"contains":"Q","exit_code":0,"stdout":"   \r\n "})", std::nullopt},
      {R"({"contains":"Q","exit_code":0,"stdout":"a\nb\n","stderr":"warning"})", "a\nb"},
      {R"({"contains":"nothing matches","exit_code":0,"stdout":"x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = sim_machine(std::string(R"({"powershell":[)") + c.rule + "]}");
    EXPECT_EQ(run_powershell(m->platform(), "Q"), c.expected) << c.rule;
  }
  auto m = sim_machine(R"({"powershell":[{"contains":"Q","stdout":"x"}]})");
  // Both kinds of quote must reach PowerShell unchanged inside the single -Command argument.
  run_powershell(m->platform(), "Q 'quoted' \"double\"");
  EXPECT_THAT(m->journal_text({"run"}),
              ::testing::ElementsAre(
                  "run C:/Windows/System32/WindowsPowerShell/v1.0/powershell.exe -NoProfile "
                  "-NonInteractive -ExecutionPolicy Bypass -Command Q 'quoted' \"double\" -> exit 0"));
}

TEST(RegistrySubkeys, StopsAtTheLimit) {
  std::string registry;
  // 450 subkeys exceed both limits tested, so the limit and not the end of the key stops the loop.
  // With a limit of 201 the names run from S0 to S200.
  for (int i = 0; i < 450; ++i)
    registry += (i ? "," : "") + std::string(R"("SYSTEM\\K\\S)") + std::to_string(i) + R"(":{})";
  auto m = sim_machine(R"({"registry":{)" + registry + "}}");
  auto& p = m->platform();
  RegKeyGuard key(p, p.registry.open_local_machine(u"SYSTEM\\K"));
  ASSERT_TRUE(key);
  EXPECT_EQ(registry_subkeys(p, key.get(), 401).size(), 401u);
  const auto first201 = registry_subkeys(p, key.get(), 201);
  ASSERT_EQ(first201.size(), 201u);
  EXPECT_EQ(first201.front(), u"S0");
  EXPECT_EQ(first201.back(), u"S200");
}

TEST(RegistryStringValue, ReadsTextTypesOnly) {
  // "Unterminated" is stored without its closing zero unit, so decoding must also stop at the end
  // of the data.
  auto m = sim_machine(R"({"registry":{"SYSTEM\\V":{
      "Multi":{"type":"REG_MULTI_SZ","value":["first","second"]},
      "Dword":{"type":"REG_DWORD","value":7},
      "Unterminated":{"type":"REG_SZ","value":"USB003","terminated":false},
      "Padded":"  USB002  ",
      "Blank":"   ",
      "Expand":{"type":"REG_EXPAND_SZ","value":"x"}}}})");
  auto& p = m->platform();
  RegKeyGuard key(p, p.registry.open_local_machine(u"SYSTEM\\V"));
  const std::pair<std::u16string, std::optional<std::string>> cases[] = {
      {u"Multi", "first"},      {u"Dword", std::nullopt},  {u"Unterminated", "USB003"}, {u"Padded", "USB002"},
      {u"Blank", std::nullopt}, {u"Expand", std::nullopt}, {u"Missing", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    // Copying UTF-16 units into a narrow string is enough for the failure text because these names
    // are plain ASCII.
    EXPECT_EQ(registry_string_value(p, key.get(), name), expected) << std::string(name.begin(), name.end());
  }
  const auto dword = registry_raw_value(p, key.get(), u"Dword");
  ASSERT_TRUE(dword);
  EXPECT_EQ(dword->type, platform::kRegDword);
  // The raw reader does no decoding, so 7 appears as four little-endian bytes.
  EXPECT_EQ(dword->data, (platform::Bytes{7, 0, 0, 0}));
}

TEST(DecodeUtf16le, StopsAtTheFirstZeroUnit) {
  // The zero unit hides the "X" after it. The third row is a surrogate pair, 0xD83D then 0xDE00,
  // which must pass through as two units.
  const std::vector<std::pair<platform::Bytes, std::u16string>> cases = {
      {{'U', 0, 'S', 0, 'B', 0, 0, 0, 'X', 0}, u"USB"},
      {{'A', 0, 'B'}, u"AB"},  // a last odd byte is a unit of its own
      {{0x3D, 0xD8, 0x00, 0xDE}, u"\U0001F600"},
      {{}, u""},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(decode_utf16le_until_nul(bytes), expected);
}

}  // namespace
}  // namespace halvorine::print
