// The printing subsystem over one platform: it owns the two pieces of state that outlive a job
// (the cached Star port and the direct-USB session) and hands each command to its body.
#include "print/print_subsystem.h"

#include "platform/platform.h"
#include "platform/system_platform.h"
#include "print/native_print.h"
#include "print/print_diagnostics.h"
#include "print/printer_discovery.h"
#include "print/star_ports.h"
#include "print/star_queue_removal.h"
#include "print/usb_direct.h"
#include "print/usbdk_service.h"

namespace halvorine::print {
namespace {

// Each override passes on to the free function of the same name. The `print::` in front is needed:
// without it the name lookup would stop at the member itself. Commands that touch the session or
// the cached port get `state_` or `star_port_`; the others get only the platform.
class PlatformPrintSubsystem final : public PrintSubsystem {
 public:
  // When `host` is given, `p` must be that host's own platform. Moving the unique_ptr leaves the
  // host object where it is, so `p` stays valid. A null `host` means the caller owns the platform.
  PlatformPrintSubsystem(platform::Platform& p, std::unique_ptr<platform::PlatformHost> host = nullptr)
      : host_(std::move(host)), p_(p) {}

  Status native_print(NativePrintPayload payload) override {
    return print::native_print(state_, std::move(payload));
  }
  Result<Json> list_printers() override {
    auto list = print::list_printers(p_);
    // The failure text goes out unchanged; only a successful list is turned into JSON.
    if (!list) return fail(list.error());
    return printers_json(list.value());
  }
  void reset_usb_session() override { print::reset_usb_session(state_); }
  std::vector<std::filesystem::path> usb_support_installer_dirs(const AppPaths& app) override {
    return print::usb_support_installer_dirs(p_, app);
  }
  bool usbdk_installed_check() override { return print::usbdk_installed_check(p_); }
  std::optional<std::filesystem::path> find_usb_support_installer(const std::filesystem::path& dir) override {
    return print::find_usb_support_installer(p_, dir);
  }
  Status check_usb_support_installer(const std::filesystem::path& package) override {
    return print::check_usb_support_installer(p_, package);
  }
  Result<std::string> install_usb_printing_support(const std::vector<std::filesystem::path>& dirs) override {
    return print::install_usb_printing_support(p_, dirs);
  }
  Result<std::string> remove_star_queue() override { return print::remove_star_queue(p_); }
  Result<Json> windows_print_diagnose(std::optional<std::string> printer_name,
                                      std::vector<std::filesystem::path> installer_dirs) override {
    return diagnostics_json(print::windows_print_diagnose(p_, std::move(printer_name), installer_dirs));
  }
  // Hands over the same slot that `state_` is built from, so the warm-up and later print jobs work
  // on one cached port.
  void star_port_setup_worker() override { preopen_star_usb_port(p_, star_port_); }

 private:
  // Must stay the first member. Members are destroyed in reverse order, so the session and the
  // port slot go while the platform they came from still exists.
  std::unique_ptr<platform::PlatformHost> host_;  // set when this object owns the machine
  platform::Platform& p_;
  UsbSessionSlot session_;
  StarPortSlot star_port_;
  // Built from the three members above it, and members are initialised in declaration order, so it
  // has to come after them.
  UsbPrintState state_{p_, session_, star_port_};
};

// Stands in when the platform could not be opened, so every command tells the user why.
class UnavailablePrintSubsystem final : public PrintSubsystem {
 public:
  explicit UnavailablePrintSubsystem(std::string reason) : reason_(std::move(reason)) {}
  Status native_print(NativePrintPayload) override { return fail(reason_); }
  Result<Json> list_printers() override { return fail(reason_); }
  void reset_usb_session() override {}
  // This signature has no room for a reason, so the caller gets an empty list; the installer check
  // and search below likewise answer with false and nothing.
  std::vector<std::filesystem::path> usb_support_installer_dirs(const AppPaths&) override { return {}; }
  bool usbdk_installed_check() override { return false; }
  std::optional<std::filesystem::path> find_usb_support_installer(const std::filesystem::path&) override {
    return std::nullopt;
  }
  Status check_usb_support_installer(const std::filesystem::path&) override { return fail(reason_); }
  Result<std::string> install_usb_printing_support(const std::vector<std::filesystem::path>&) override {
    return fail(reason_);
  }
  Result<std::string> remove_star_queue() override { return fail(reason_); }
  Result<Json> windows_print_diagnose(std::optional<std::string>,
                                      std::vector<std::filesystem::path>) override {
    return fail(reason_);
  }
  void star_port_setup_worker() override {}

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<PrintSubsystem> make_print_subsystem() {
  auto host = platform::open_system_platform();
  // The opening error is appended to a fixed prefix, and the whole text becomes the failure of
  // each command that can report one.
  if (!host) return std::make_unique<UnavailablePrintSubsystem>("Printing is unavailable: " + host.error());
  // Taken before the host is moved from: after the move `host.value()` is a null pointer and could
  // no longer be asked for its platform.
  platform::Platform& p = host.value()->platform();
  return std::make_unique<PlatformPrintSubsystem>(p, std::move(host.value()));
}

std::unique_ptr<PrintSubsystem> make_print_subsystem(platform::Platform& platform) {
  // The host stays null here, so destroying the subsystem leaves the caller's platform alone.
  return std::make_unique<PlatformPrintSubsystem>(platform);
}

}  // namespace halvorine::print
