#include "platform/libusb/libusb_backend.h"

#include <gtest/gtest.h>

#include "platform/libusb/libusb_api.h"

namespace halvorine::platform {
namespace {

// The real library: on this build the UsbDk option does not apply and libusb refuses it.
TEST(LibusbBackend, RealLibraryRefusesTheUsbDkOptionOffWindows) {
  auto usb = make_libusb_backend();
  EXPECT_FALSE(usb->usbdk_applies());
  std::shared_ptr<UsbContext> ctx;
  const int rc = usb->init(ctx);
  if (rc != kUsbSuccess) {
    // A machine without a USB file system (a container) cannot start libusb at all.
    EXPECT_LT(rc, 0);
    EXPECT_FALSE(ctx);
    return;
  }
  EXPECT_EQ(ctx->use_usbdk(), kUsbErrorNotSupported);
  std::vector<std::shared_ptr<UsbDevice>> devices;
  EXPECT_EQ(ctx->device_list(devices), kUsbSuccess);
  for (auto& d : devices) {
    UsbDeviceDescriptor desc;
    EXPECT_EQ(d->device_descriptor(desc), kUsbSuccess);
  }
}

TEST(LibusbBackend, MissingFunctionsMeanNoUsb) {
  static const LibusbApi empty;
  auto usb = make_libusb_backend(empty, true);
  std::shared_ptr<UsbContext> ctx;
  EXPECT_EQ(usb->init(ctx), kUsbErrorNotSupported);
  EXPECT_TRUE(usb->usbdk_applies());
}

}  // namespace
}  // namespace halvorine::platform
