#include "platform/windows/win_platform.h"

#include "platform/windows/win_common.h"

namespace halvorine::platform::windows {

std::unique_ptr<PlatformHost> make_win32_platform() {
  return std::make_unique<OwnedPlatform>(make_spooler(), make_registry(), make_device_interfaces(),
                                         make_device_files(), make_file_system(), make_processes(),
                                         make_shell(), make_usb(), make_sleeper(), make_log());
}

}  // namespace halvorine::platform::windows
