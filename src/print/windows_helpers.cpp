/*
 * Runs PowerShell scripts hidden and reads registry keys and text values, all through the
 * platform's interfaces. A text value goes from raw bytes to UTF-16 units, then to UTF-8, and is
 * trimmed last. A failed read and a blank value both end as an empty optional, so callers cannot
 * tell them apart.
 */
#include "print/windows_helpers.h"

#include "platform/text.h"
#include "print/text.h"

namespace halvorine::print {

namespace {
// Windows limits a key name to 255 characters, so this leaves ample room.
constexpr std::uint32_t kSubkeyNameUnits = 512;
}

std::filesystem::path powershell_program(platform::Platform& p) {
  return p.files.system_dir() / "WindowsPowerShell" / "v1.0" / "powershell.exe";
}
std::filesystem::path sc_program(platform::Platform& p) {
  return p.files.system_dir() / "sc.exe";
}
std::filesystem::path msiexec_program(platform::Platform& p) {
  return p.files.system_dir() / "msiexec.exe";
}

platform::ProcessRequest powershell_request(platform::Platform& p, const std::string& script) {
  platform::ProcessRequest r;
  r.program = powershell_program(p);
  r.args = {u"-NoProfile", u"-NonInteractive", u"-ExecutionPolicy",
            u"Bypass",     u"-Command",        platform::utf8_to_utf16(script)};
  return r;
}

std::optional<std::string> run_powershell(platform::Platform& p, const std::string& script) {
  const auto r = p.processes.run_hidden(powershell_request(p, script));
  // Output is dropped when the script fails, so a partial answer is not taken for a real one.
  if (!r.started || r.exit_code != 0) return std::nullopt;
  const std::string text = platform::utf8_lossy(r.std_out);
  const auto trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<std::u16string> registry_subkeys(platform::Platform& p, platform::RegKey key,
                                             std::uint32_t limit) {
  std::vector<std::u16string> names;
  for (std::uint32_t index = 0; names.size() < limit; ++index) {
    auto name = p.registry.enum_subkey(key, index, kSubkeyNameUnits);
    // The end of the list and a failed read look alike here; both keep the names gathered so far.
    if (!name) break;
    names.push_back(std::move(*name));
  }
  return names;
}

std::optional<platform::RegValue> registry_raw_value(platform::Platform& p, platform::RegKey key,
                                                     const std::u16string& name) {
  const auto info = p.registry.query_value_info(key, name);
  if (!info || info->size == 0) return std::nullopt;
  // Allows four bytes, or two UTF-16 units, beyond the size just reported, in case the value grew
  // between the two calls.
  auto value = p.registry.query_value(key, name, info->size + 4);
  if (!value) return std::nullopt;
  return value;
}

std::optional<std::string> registry_string_value(platform::Platform& p, platform::RegKey key,
                                                 const std::u16string& name) {
  const auto raw = registry_raw_value(p, key, name);
  if (!raw || (raw->type != platform::kRegSz && raw->type != platform::kRegMultiSz)) return std::nullopt;
  // Clearing the lowest bit rounds down to whole units, 7 bytes to 6; the decoder would otherwise
  // turn the odd byte into a character.
  const std::size_t even = raw->data.size() & ~std::size_t{1};
  const std::string text =
      platform::utf16_to_utf8(decode_utf16le_until_nul(std::span(raw->data).first(even)));
  const auto trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::u16string decode_utf16le_until_nul(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The low byte comes first: 0x3D, 0xD8 gives 0xD83D.
    const char16_t unit =
        i + 1 < bytes.size() ? static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)) : bytes[i];
    if (unit == 0) break;
    units += unit;
  }
  return units;
}

}  // namespace halvorine::print
