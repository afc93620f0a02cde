// Placeholder bodies until the printing routes are connected.
#include "print/print_subsystem.h"

namespace halvorine::print {
namespace {

// The one failure text, shared by each method here whose return type can carry an error.
constexpr const char* kNotBuilt = "Printing is not built into this version yet.";

// Holds no state and touches no platform. Methods that cannot report an error return an empty or
// false value instead.
class StubPrintSubsystem final : public PrintSubsystem {
 public:
  Status native_print(NativePrintPayload) override { return fail(kNotBuilt); }
  Result<Json> list_printers() override { return fail(kNotBuilt); }
  void reset_usb_session() override {}
  std::vector<std::filesystem::path> usb_support_installer_dirs(const AppPaths&) override { return {}; }
  bool usbdk_installed_check() override { return false; }
  std::optional<std::filesystem::path> find_usb_support_installer(const std::filesystem::path&) override {
    return std::nullopt;
  }
  Result<std::string> install_usb_printing_support(const std::vector<std::filesystem::path>&) override {
    return fail(kNotBuilt);
  }
  Result<std::string> remove_star_queue() override { return fail(kNotBuilt); }
  Result<Json> windows_print_diagnose(std::optional<std::string>) override { return fail(kNotBuilt); }
  void star_port_setup_worker() override {}
};

}  // namespace

// Has the same signature as the no-argument factory in print_subsystem.cpp, so a program can link
// only one of the two definitions.
std::unique_ptr<PrintSubsystem> make_print_subsystem() { return std::make_unique<StubPrintSubsystem>(); }

}  // namespace halvorine::print
