// libusb-1.0.dll, loaded at run time from the program's own folder (never from the search path, so
// a planted DLL elsewhere is not picked up). Without it, creating a USB context fails with "not
// supported" and the print routes that need libusb report it as such.
#include <cstring>

#include "platform/libusb/libusb_api.h"
#include "platform/libusb/libusb_backend.h"
#include "platform/windows/win_common.h"

namespace halvorine::platform::windows {
namespace {

template <typename Fn>
void bind(HMODULE dll, const char* name, Fn& fn) {
  FARPROC p = GetProcAddress(dll, name);
  static_assert(sizeof(fn) == sizeof(p));
  std::memcpy(&fn, &p, sizeof fn);
}

class DllUsb final : public UsbBackend {
 public:
  DllUsb() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD n = 0;
    for (;;) {
      n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n < path.size()) break;
      path.resize(path.size() * 2);
    }
    std::wstring dll_path(path.data(), n);
    const auto slash = dll_path.find_last_of(L"\\/");
    dll_path =
        (slash == std::wstring::npos ? std::wstring() : dll_path.substr(0, slash + 1)) + L"libusb-1.0.dll";
    dll_ = LoadLibraryExW(dll_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (dll_) {
      bind(dll_, "libusb_init", api_.init);
      bind(dll_, "libusb_exit", api_.exit);
      bind(dll_, "libusb_set_option", api_.set_option);
      bind(dll_, "libusb_get_device_list", api_.get_device_list);
      bind(dll_, "libusb_free_device_list", api_.free_device_list);
      bind(dll_, "libusb_ref_device", api_.ref_device);
      bind(dll_, "libusb_unref_device", api_.unref_device);
      bind(dll_, "libusb_get_device_descriptor", api_.get_device_descriptor);
      bind(dll_, "libusb_get_config_descriptor", api_.get_config_descriptor);
      bind(dll_, "libusb_free_config_descriptor", api_.free_config_descriptor);
      bind(dll_, "libusb_open", api_.open);
      bind(dll_, "libusb_close", api_.close);
      bind(dll_, "libusb_set_auto_detach_kernel_driver", api_.set_auto_detach_kernel_driver);
      bind(dll_, "libusb_set_interface_alt_setting", api_.set_interface_alt_setting);
      bind(dll_, "libusb_kernel_driver_active", api_.kernel_driver_active);
      bind(dll_, "libusb_detach_kernel_driver", api_.detach_kernel_driver);
      bind(dll_, "libusb_claim_interface", api_.claim_interface);
      bind(dll_, "libusb_release_interface", api_.release_interface);
      bind(dll_, "libusb_bulk_transfer", api_.bulk_transfer);
    }
    inner_ = make_libusb_backend(api_, true);
  }
  // The DLL stays loaded until the process ends: sessions and worker threads may still use it.

  int init(std::shared_ptr<UsbContext>& out) override { return inner_->init(out); }
  bool usbdk_applies() const override { return true; }

 private:
  HMODULE dll_ = nullptr;
  LibusbApi api_;
  std::unique_ptr<UsbBackend> inner_;
};

}  // namespace

std::unique_ptr<UsbBackend> make_usb() {
  return std::make_unique<DllUsb>();
}

}  // namespace halvorine::platform::windows
