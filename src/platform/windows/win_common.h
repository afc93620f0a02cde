/*
 * Brings in windows.h with its min and max macros switched off, and holds the string casts, status
 * conversion and factory declarations of the Win32 layer.
 */
#pragma once
// Shared bits of the Win32 layer. Compiled only for Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace halvorine::platform::windows {

// The casts below reinterpret pointers without converting, so both types must have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text crosses as wchar_t");

// The pointer belongs to `s` and is valid only while `s` lives unchanged.
inline const wchar_t* wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}
inline std::u16string from_wide(const wchar_t* s, std::size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}
// Null gives an empty string.
inline std::u16string from_wide(const wchar_t* s) {
  return s ? from_wide(s, wcslen(s)) : std::u16string();
}

// Call it directly after the Win32 call, since another call in between may overwrite the thread's
// last error.
inline WinStatus last_error_status(BOOL ok) {
  return ok ? WinStatus{true, 0} : WinStatus{false, static_cast<std::uint32_t>(GetLastError())};
}

// "The system cannot find the file specified. (os error 2)"
std::string system_error_text(DWORD code);

std::unique_ptr<Spooler> make_spooler();
std::unique_ptr<Registry> make_registry();
std::unique_ptr<DeviceInterfaces> make_device_interfaces();
std::unique_ptr<DeviceFiles> make_device_files();
std::unique_ptr<FileSystem> make_file_system();
std::unique_ptr<Processes> make_processes();
std::unique_ptr<ShellLauncher> make_shell();
std::unique_ptr<UsbBackend> make_usb();
std::unique_ptr<Sleeper> make_sleeper();
std::unique_ptr<LogSink> make_log();

}  // namespace halvorine::platform::windows
