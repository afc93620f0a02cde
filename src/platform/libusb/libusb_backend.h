#pragma once
// The real USB back-end over libusb-1.0.
#include <memory>

#include "platform/platform.h"

namespace halvorine::platform {

struct LibusbApi;

// Over a table of libusb functions (which must outlive the back-end). `usbdk_applies` says whether
// the UsbDk option means anything where this runs (Windows only).
std::unique_ptr<UsbBackend> make_libusb_backend(const LibusbApi& api, bool usbdk_applies);

#ifndef _WIN32
// Over the libusb this program is linked with.
std::unique_ptr<UsbBackend> make_libusb_backend();
#endif

}  // namespace halvorine::platform
