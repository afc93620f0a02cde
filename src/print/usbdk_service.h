#pragma once
// The UsbDk driver that direct USB printing needs: whether it is installed, where its installer
// package is, starting the installer elevated, and starting its service through `sc`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/platform.h"
#include "print/print_subsystem.h"

namespace halvorine::print {

struct UsbPrintingStatus {
  bool usbdk_installed = false;
  bool installer_available = false;
};

struct ScResult {
  std::int32_t exit_code = 0;
  std::string output;
};

// The driver file or the service key is there.
bool usbdk_installed_check(platform::Platform& p);
// The folders searched for the installer package, sorted and without duplicates.
std::vector<std::filesystem::path> usb_support_installer_dirs(platform::Platform& p, const AppPaths& app);
// The first "usbdk*.msi" in the folder, depth first, files before subfolders.
std::optional<std::filesystem::path> find_usb_support_installer(platform::Platform& p,
                                                                const std::filesystem::path& dir);
// The SHA-256 (lower-case hex) of the installer package shipped with this build, recorded when the
// program is built (HALVORINE_USBDK_INSTALLER_SHA256). It runs as administrator, so no other package
// found in the program's folders is started.
extern const std::string_view kShippedUsbInstallerSha256;
std::string sha256_hex(std::span<const std::uint8_t> bytes);
// Whether the package is the shipped one; the refusal says what to do.
Status check_usb_support_installer(platform::Platform& p, const std::filesystem::path& package,
                                   std::string_view shipped_sha256 = kShippedUsbInstallerSha256);
// Starts msiexec elevated on the first package found, once it has passed the check; a message either way.
Result<std::string> install_usb_printing_support(
    platform::Platform& p, const std::vector<std::filesystem::path>& dirs,
    std::string_view shipped_sha256 = kShippedUsbInstallerSha256);
// `installer_available` holds for a package that passes the check.
UsbPrintingStatus usb_printing_status(platform::Platform& p, const AppPaths& app,
                                      std::string_view shipped_sha256 = kShippedUsbInstallerSha256);
// The report line on the installer package of the first folder that holds one.
std::string usb_support_installer_report(platform::Platform& p,
                                         const std::vector<std::filesystem::path>& dirs,
                                         std::string_view shipped_sha256 = kShippedUsbInstallerSha256);
Json usb_printing_status_json(const UsbPrintingStatus& status);

ScResult run_sc(platform::Platform& p, const std::string& first, const std::string& second);
// "sc start UsbDk", turned into a message for the user in both outcomes.
Result<std::string> start_usbdk_service(platform::Platform& p);

}  // namespace halvorine::print
