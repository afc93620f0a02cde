#pragma once
// The Windows machine itself: winspool, the registry, SetupAPI, CreateFileW, CreateProcessW,
// ShellExecuteW and libusb-1.0.dll (loaded at run time, beside the program or on the DLL path).
#include <memory>

#include "platform/platform.h"

namespace halvorine::platform::windows {

std::unique_ptr<PlatformHost> make_win32_platform();

}  // namespace halvorine::platform::windows
