#pragma once
// Small helpers for asking Windows about printers and devices: a PowerShell runner, registry subkey
// and value readers, and the decoder for UTF-16 text stored in registry values. They never report
// an error: a failure gives nothing, and the caller decides what that means.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace halvorine::print {

// Full paths of the system programs printing starts; never a bare name looked up on PATH.
std::filesystem::path powershell_program(platform::Platform& p);
std::filesystem::path sc_program(platform::Platform& p);
std::filesystem::path msiexec_program(platform::Platform& p);

// The arguments "-NoProfile -NonInteractive -ExecutionPolicy Bypass -Command {script}".
platform::ProcessRequest powershell_request(platform::Platform& p, const std::string& script);

// The script's standard output, trimmed; none when it cannot start, exits non-zero or prints nothing.
std::optional<std::string> run_powershell(platform::Platform& p, const std::string& script);

// Subkey names of an open key in enumeration order, at most `limit` (201 or 401).
std::vector<std::u16string> registry_subkeys(platform::Platform& p, platform::RegKey key,
                                             std::uint32_t limit);
// The value's type and bytes, or none.
std::optional<platform::RegValue> registry_raw_value(platform::Platform& p, platform::RegKey key,
                                                     const std::u16string& name);
// A REG_SZ or REG_MULTI_SZ value (its first string) as trimmed text; none for other types or blanks.
std::optional<std::string> registry_string_value(platform::Platform& p, platform::RegKey key,
                                                 const std::u16string& name);
// Little-endian UTF-16 units up to the first 0 unit (a last odd byte is a unit of its own).
std::u16string decode_utf16le_until_nul(std::span<const std::uint8_t> bytes);

// An open registry key, closed when it goes.
class RegKeyGuard {
 public:
  RegKeyGuard(platform::Platform& p, std::optional<platform::RegKey> key) : p_(p), key_(key) {}
  ~RegKeyGuard() {
    if (key_) p_.registry.close_key(*key_);
  }
  RegKeyGuard(const RegKeyGuard&) = delete;
  RegKeyGuard& operator=(const RegKeyGuard&) = delete;
  explicit operator bool() const { return key_.has_value(); }
  platform::RegKey get() const { return *key_; }

 private:
  platform::Platform& p_;
  std::optional<platform::RegKey> key_;
};

}  // namespace halvorine::print
