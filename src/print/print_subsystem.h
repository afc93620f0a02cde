#pragma once
// The printing subsystem as the command dispatcher sees it: one object owns the printing state
// (the cached Star port and the direct-USB session) and answers the eight native commands' bodies.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace halvorine::platform {
struct Platform;
}

namespace halvorine::print {

struct NativePrintPayload {
  std::string printer_name;
  std::vector<std::uint8_t> data;
  std::optional<std::string> data_b64;
  std::optional<std::string> png_b64;
  std::optional<std::string> kind;
};

// Reads `payload` of cmd_native_print. The failure text is the JSON reader's message
// ("missing field `printer_name`", "invalid type: …, expected …"), which the shell wraps.
Result<NativePrintPayload> read_native_print_payload(const Json& value);

// What the shell hands over as the application handle: where the program and its resources live.
struct AppPaths {
  std::filesystem::path resource_dir;
  std::filesystem::path exe_dir;
};

class PrintSubsystem {
 public:
  virtual ~PrintSubsystem() = default;

  // Blocking; one call per cmd_native_print, on a blocking-pool thread.
  virtual Status native_print(NativePrintPayload payload) = 0;
  // Array of {name, status, kind}.
  virtual Result<Json> list_printers() = 0;
  // Closes the direct-USB session and the cached Star port. Never fails.
  virtual void reset_usb_session() = 0;
  virtual std::vector<std::filesystem::path> usb_support_installer_dirs(const AppPaths& app) = 0;
  virtual bool usbdk_installed_check() = 0;
  virtual std::optional<std::filesystem::path> find_usb_support_installer(
      const std::filesystem::path& dir) = 0;
  // Whether a package found is the one shipped with this build (it runs as administrator).
  virtual Status check_usb_support_installer(const std::filesystem::path& package) = 0;
  virtual Result<std::string> install_usb_printing_support(
      const std::vector<std::filesystem::path>& dirs) = 0;
  virtual Result<std::string> remove_star_queue() = 0;
  // Blocking body of cmd_windows_print_diagnose; the WindowsPrintDiagnosis object. `installer_dirs` as
  // for the installer search, so that the report can say whether the package found is the shipped one.
  virtual Result<Json> windows_print_diagnose(std::optional<std::string> printer_name,
                                              std::vector<std::filesystem::path> installer_dirs) = 0;
  // Start-up warm-up of the Star port; runs once on a thread of its own.
  virtual void star_port_setup_worker() = 0;
};

// The subsystem over this build's platform (Win32 on Windows, the simulated machine elsewhere).
// When that platform cannot be opened (a broken simulated-machine file), every command fails with
// the reason and the warm-up and reset do nothing.
std::unique_ptr<PrintSubsystem> make_print_subsystem();
// The subsystem over a platform that the caller owns and keeps alive longer (tests, benchmarks).
std::unique_ptr<PrintSubsystem> make_print_subsystem(platform::Platform& platform);

}  // namespace halvorine::print
