// USB printing interfaces through SetupAPI, and device paths through CreateFileW.
#include <cstddef>
#include <vector>

#include "platform/windows/win_common.h"
// After windows.h, which it needs.
#include <setupapi.h>

namespace halvorine::platform::windows {
namespace {

// GUID_DEVINTERFACE_USBPRINT
constexpr GUID kUsbPrintInterface = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};
// Upper limit, in UTF-16 units, on how much of a device path is kept.
constexpr std::size_t kMaxPathUnits = 2049;

// Owns the SetupAPI set and frees it on each way out of the scope. Copying is off because two
// owners would destroy the same set twice.
class DeviceInfoList {
 public:
  explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
  ~DeviceInfoList() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceInfoList(const DeviceInfoList&) = delete;
  DeviceInfoList& operator=(const DeviceInfoList&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

class WinDeviceInterfaces final : public DeviceInterfaces {
 public:
  // Absent means the device set could not be opened; an empty list means it opened but yielded no
  // path. An interface whose details cannot be read is skipped and the rest are still listed.
  std::optional<std::vector<std::u16string>> usbprint_interface_paths() override {
    DeviceInfoList set(
        SetupDiGetClassDevsW(&kUsbPrintInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (set.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::u16string> paths;
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA data{};
      // SetupAPI checks this size, so it must be set before the call.
      data.cbSize = sizeof data;
      // The index grows until the call fails, which is how the end of the list shows itself.
      if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &kUsbPrintInterface, index, &data)) break;
      DWORD needed = 0;
      // Asks for the size only. This call is expected to fail for want of a buffer, so its result
      // is ignored and `needed` is judged instead.
      SetupDiGetDeviceInterfaceDetailW(set.get(), &data, nullptr, 0, &needed, nullptr);
      if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
      std::vector<BYTE> buffer(needed, 0);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
      // The size of the fixed structure, not of the whole buffer; SetupAPI rejects other values.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      if (!SetupDiGetDeviceInterfaceDetailW(set.get(), &data, detail, needed, nullptr, nullptr)) continue;
      // Units that fit behind the header: 204 bytes with the path at offset 4 leave room for 100.
      // The scan below stops there even if no NUL is found.
      const std::size_t room =
          (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
      std::size_t n = 0;
      while (n < room && n < kMaxPathUnits && detail->DevicePath[n] != 0) ++n;
      paths.push_back(from_wide(detail->DevicePath, n));
    }
    return paths;
  }
};

class WinDeviceFiles final : public DeviceFiles {
 public:
  OpenFileOutcome open_for_write(const std::u16string& path, ShareMode share) override {
    const DWORD share_flags =
        share == ShareMode::write ? FILE_SHARE_WRITE : FILE_SHARE_READ | FILE_SHARE_WRITE;
    // OPEN_EXISTING makes a missing path fail instead of creating a file.
    HANDLE h = CreateFileW(wide(path), GENERIC_WRITE, share_flags, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    OpenFileOutcome out;
    if (h == INVALID_HANDLE_VALUE) {
      // Read at once, before another Win32 call can replace the error.
      out.status = {false, static_cast<std::uint32_t>(GetLastError())};
      return out;
    }
    out.status.ok = true;
    out.handle = reinterpret_cast<FileHandle>(h);
    return out;
  }

  // `written` is returned along with the status, so the caller can see how many bytes were
  // reported as written.
  WriteOutcome write(FileHandle file, ByteView bytes) override {
    DWORD written = 0;
    const BOOL ok = WriteFile(reinterpret_cast<HANDLE>(file), bytes.data(), static_cast<DWORD>(bytes.size()),
                              &written, nullptr);
    return {last_error_status(ok), written};
  }

  // The caller owns the handle from `open_for_write` and must close it once, after its last write.
  void close(FileHandle file) override { CloseHandle(reinterpret_cast<HANDLE>(file)); }
};

}  // namespace

std::unique_ptr<DeviceInterfaces> make_device_interfaces() {
  return std::make_unique<WinDeviceInterfaces>();
}
std::unique_ptr<DeviceFiles> make_device_files() {
  return std::make_unique<WinDeviceFiles>();
}

}  // namespace halvorine::platform::windows
