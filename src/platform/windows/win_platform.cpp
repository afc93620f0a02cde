/*
 * Builds the Win32 services of the program and hands them out as one Platform. make_win32_platform
 * returns a host that owns the services, while platform() returns a reference into that host, so
 * the host must outlive every use of it.
 */
#include "platform/windows/win_platform.h"

#include "platform/windows/win_common.h"

namespace halvorine::platform::windows {
namespace {

class Win32Host final : public PlatformHost {
 public:
  Win32Host()
      : spooler_(make_spooler()),
        registry_(make_registry()),
        interfaces_(make_device_interfaces()),
        files_(make_device_files()),
        fs_(make_file_system()),
        processes_(make_processes()),
        shell_(make_shell()),
        usb_(make_usb()),
        sleeper_(make_sleeper()),
        log_(make_log()),
        platform_{*spooler_,   *registry_, *interfaces_, *files_,   *fs_,
                  *processes_, *shell_,    *usb_,        *sleeper_, *log_} {}

  Platform& platform() override { return platform_; }

 private:
  std::unique_ptr<Spooler> spooler_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<DeviceInterfaces> interfaces_;
  std::unique_ptr<DeviceFiles> files_;
  std::unique_ptr<FileSystem> fs_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<ShellLauncher> shell_;
  std::unique_ptr<UsbBackend> usb_;
  std::unique_ptr<Sleeper> sleeper_;
  std::unique_ptr<LogSink> log_;
  // Must stay the last member: members are built in declaration order, and this one binds to the
  // objects that the pointers above must already own.
  Platform platform_;
};

}  // namespace

std::unique_ptr<PlatformHost> make_win32_platform() {
  return std::make_unique<Win32Host>();
}

}  // namespace halvorine::platform::windows
