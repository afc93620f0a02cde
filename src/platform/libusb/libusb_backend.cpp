/*
 * Implements the USB interfaces by forwarding to a table of libusb functions and copying its
 * structures into plain values. Control runs from the back-end's init to a context, from there to
 * a device list, and from a device to an open handle. These objects share one reference-counted
 * context owner, so a handle stays usable after the list and the context object are gone. Return
 * codes pass through unchanged, and an output argument is filled in just after success.
 */
#include "platform/libusb/libusb_backend.h"

#include <vector>

#include "platform/libusb/libusb_api.h"

namespace halvorine::platform {

// One missing function is enough to make the table unusable, so init refuses it as a whole instead
// of failing later in the middle of a job.
bool LibusbApi::complete() const {
  return init && exit && set_option && get_device_list && free_device_list && ref_device && unref_device &&
         get_device_descriptor && get_config_descriptor && free_config_descriptor && open && close &&
         set_auto_detach_kernel_driver && set_interface_alt_setting && kernel_driver_active &&
         detach_kernel_driver && claim_interface && release_interface && bulk_transfer;
}

namespace {

// Owns one libusb context; libusb_exit runs when the last device, handle or list lets go of it.
class LibusbContextOwner {
 public:
  LibusbContextOwner(const LibusbApi& api, libusb_context* ctx) : api_(api), ctx_(ctx) {}
  ~LibusbContextOwner() { api_.exit(ctx_); }
  // A copy would call exit a second time on the same context.
  LibusbContextOwner(const LibusbContextOwner&) = delete;
  LibusbContextOwner& operator=(const LibusbContextOwner&) = delete;

  const LibusbApi& api() const { return api_; }
  libusb_context* get() const { return ctx_; }

 private:
  // Just a reference: the table has to outlive the last object that shares this owner, because the
  // destructor still calls through it.
  const LibusbApi& api_;
  libusb_context* ctx_;
};

using ContextRef = std::shared_ptr<LibusbContextOwner>;

class LibusbHandle final : public UsbDeviceHandle {
 public:
  LibusbHandle(ContextRef ctx, libusb_device_handle* h) : ctx_(std::move(ctx)), h_(h) {}
  // The body runs before ctx_ is released, so the handle is closed while its context still exists.
  ~LibusbHandle() override { ctx_->api().close(h_); }

  int set_auto_detach_kernel_driver(bool enable) override {
    return ctx_->api().set_auto_detach_kernel_driver(h_, enable ? 1 : 0);
  }
  int set_interface_alt_setting(int iface, int alt) override {
    return ctx_->api().set_interface_alt_setting(h_, iface, alt);
  }
  int kernel_driver_active(int iface) override { return ctx_->api().kernel_driver_active(h_, iface); }
  int detach_kernel_driver(int iface) override { return ctx_->api().detach_kernel_driver(h_, iface); }
  int claim_interface(int iface) override { return ctx_->api().claim_interface(h_, iface); }
  int release_interface(int iface) override { return ctx_->api().release_interface(h_, iface); }

  UsbTransfer bulk_out(std::uint8_t endpoint, ByteView bytes, unsigned timeout_ms) override {
    UsbTransfer t;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    auto* data = const_cast<unsigned char*>(bytes.data());
    // The count is filled in even when the code reports a time-out, so a caller can tell how much
    // was sent. The length travels as an int, so one call must stay below 2 GiB.
    t.code = ctx_->api().bulk_transfer(h_, endpoint, data, static_cast<int>(bytes.size()), &t.transferred,
                                       timeout_ms);
    return t;
  }

 private:
  // Keeps the context alive for as long as the handle is open.
  ContextRef ctx_;
  libusb_device_handle* h_;
};

class LibusbDevice final : public UsbDevice {
 public:
  // Takes its own reference, so the device outlasts the list it came from. ctx_ must be declared
  // before dev_: the second initialiser uses the member, as the parameter has already been moved
  // from.
  LibusbDevice(ContextRef ctx, libusb_device* dev)
      : ctx_(std::move(ctx)), dev_(ctx_->api().ref_device(dev)) {}
  ~LibusbDevice() override { ctx_->api().unref_device(dev_); }

  int device_descriptor(UsbDeviceDescriptor& out) override {
    libusb_device_descriptor d{};
    const int rc = ctx_->api().get_device_descriptor(dev_, &d);
    // Copies just the three fields that the portable descriptor has; after an error `out` keeps
    // its old contents.
    if (rc == 0) out = {d.idVendor, d.idProduct, d.bNumConfigurations};
    return rc;
  }

  // Copies libusb's nested arrays into vectors, level by level: interfaces, their alternate
  // settings, and the endpoints of each. The result holds no pointers into the library's memory,
  // so it stays valid after the descriptor is freed.
  int config_descriptor(std::uint8_t index, UsbConfig& out) override {
    libusb_config_descriptor* c = nullptr;
    const int rc = ctx_->api().get_config_descriptor(dev_, index, &c);
    if (rc != 0) return rc;
    // Cleared after the error check, so a caller may reuse one UsbConfig for several indexes
    // without mixing their interfaces.
    out.interfaces.clear();
    for (int i = 0; i < c->bNumInterfaces; ++i) {
      UsbInterface iface;
      const libusb_interface& src = c->interface[i];
      for (int a = 0; a < src.num_altsetting; ++a) {
        const libusb_interface_descriptor& alt = src.altsetting[a];
        UsbAltSetting setting;
        setting.interface_number = alt.bInterfaceNumber;
        setting.alternate_setting = alt.bAlternateSetting;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
          const libusb_endpoint_descriptor& ep = alt.endpoint[e];
          setting.endpoints.push_back({ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize});
        }
        iface.alt_settings.push_back(std::move(setting));
      }
      out.interfaces.push_back(std::move(iface));
    }
    // Comes last because the loops above read from this memory.
    ctx_->api().free_config_descriptor(c);
    return 0;
  }

  int open(std::unique_ptr<UsbDeviceHandle>& out) override {
    libusb_device_handle* h = nullptr;
    const int rc = ctx_->api().open(dev_, &h);
    // The handle gets its own share of the context, so it may outlive this device object.
    if (rc == 0) out = std::make_unique<LibusbHandle>(ctx_, h);
    return rc;
  }

 private:
  ContextRef ctx_;
  libusb_device* dev_;
};

class LibusbContext final : public UsbContext {
 public:
  explicit LibusbContext(ContextRef ctx) : ctx_(std::move(ctx)) {}

  int use_usbdk() override { return ctx_->api().set_option(ctx_->get(), LIBUSB_OPTION_USE_USBDK); }

  int device_list(std::vector<std::shared_ptr<UsbDevice>>& out) override {
    libusb_device** list = nullptr;
    const ssize_t n = ctx_->api().get_device_list(ctx_->get(), &list);
    // A negative count is an error code, and no list was made that would need freeing. Zero is a
    // success with no devices.
    if (n < 0) return static_cast<int>(n);
    out.clear();
    // Wrapping takes a reference to each device, which must happen before the list below gives up
    // its own.
    for (ssize_t i = 0; i < n; ++i) out.push_back(std::make_shared<LibusbDevice>(ctx_, list[i]));
    ctx_->api().free_device_list(list, 1);  // each device keeps its own reference
    return 0;
  }

 private:
  ContextRef ctx_;
};

// Starts contexts on request; each successful init gives a new one with an owner of its own.
class LibusbBackend final : public UsbBackend {
 public:
  LibusbBackend(const LibusbApi& api, bool usbdk_applies) : api_(api), usbdk_applies_(usbdk_applies) {}

  int init(std::shared_ptr<UsbContext>& out) override {
    // Checked before the first call, since calling through a null pointer would crash. A table
    // with gaps thus looks to callers like a system without USB support.
    if (!api_.complete()) return LIBUSB_ERROR_NOT_SUPPORTED;
    libusb_context* ctx = nullptr;
    const int rc = api_.init(&ctx);
    // libusb made no context here, so no owner is created and exit is not called for it.
    if (rc != 0) return rc;
    out = std::make_shared<LibusbContext>(std::make_shared<LibusbContextOwner>(api_, ctx));
    return 0;
  }

  bool usbdk_applies() const override { return usbdk_applies_; }

 private:
  const LibusbApi& api_;
  bool usbdk_applies_;
};

}  // namespace

std::unique_ptr<UsbBackend> make_libusb_backend(const LibusbApi& api, bool usbdk_applies) {
  return std::make_unique<LibusbBackend>(api, usbdk_applies);
}

#ifndef _WIN32
std::unique_ptr<UsbBackend> make_libusb_backend() {
  // Static because back-ends and context owners keep references to the table. It is filled once,
  // on the first call, and then shared by later back-ends.
  static const LibusbApi linked = [] {
    LibusbApi a;
    a.init = &libusb_init;
    a.exit = &libusb_exit;
    a.set_option = &libusb_set_option;
    a.get_device_list = &libusb_get_device_list;
    a.free_device_list = &libusb_free_device_list;
    a.ref_device = &libusb_ref_device;
    a.unref_device = &libusb_unref_device;
    a.get_device_descriptor = &libusb_get_device_descriptor;
    a.get_config_descriptor = &libusb_get_config_descriptor;
    a.free_config_descriptor = &libusb_free_config_descriptor;
    a.open = &libusb_open;
    a.close = &libusb_close;
    a.set_auto_detach_kernel_driver = &libusb_set_auto_detach_kernel_driver;
    a.set_interface_alt_setting = &libusb_set_interface_alt_setting;
    a.kernel_driver_active = &libusb_kernel_driver_active;
    a.detach_kernel_driver = &libusb_detach_kernel_driver;
    a.claim_interface = &libusb_claim_interface;
    a.release_interface = &libusb_release_interface;
    a.bulk_transfer = &libusb_bulk_transfer;
    return a;
  }();
  // UsbDk exists just on Windows, and this overload is compiled for the other systems.
  return make_libusb_backend(linked, false);
}
#endif

}  // namespace halvorine::platform
