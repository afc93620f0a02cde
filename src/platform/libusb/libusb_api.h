/*
 * Gathers the libusb functions in one struct of pointers, so that the back-end calls the library
 * through a table and not by name. The pointers start out null, and complete() tells whether each
 * has been set. The back-end asks this before its first call through the table.
 */
#pragma once
// The libusb-1.0 functions the USB back-end calls, as a table: filled from the linked library, or
// from libusb-1.0.dll loaded at run time on Windows.
#include <libusb.h>

namespace halvorine::platform {

// LIBUSB_CALL is part of each pointer type because the calling convention must match the library's
// own, which matters on 32-bit Windows.
struct LibusbApi {
  int(LIBUSB_CALL* init)(libusb_context**) = nullptr;
  void(LIBUSB_CALL* exit)(libusb_context*) = nullptr;
  int(LIBUSB_CALL* set_option)(libusb_context*, enum libusb_option, ...) = nullptr;
  ssize_t(LIBUSB_CALL* get_device_list)(libusb_context*, libusb_device***) = nullptr;
  void(LIBUSB_CALL* free_device_list)(libusb_device**, int) = nullptr;
  libusb_device*(LIBUSB_CALL* ref_device)(libusb_device*) = nullptr;
  void(LIBUSB_CALL* unref_device)(libusb_device*) = nullptr;
  int(LIBUSB_CALL* get_device_descriptor)(libusb_device*, struct libusb_device_descriptor*) = nullptr;
  // The library allocates the descriptor; free_config_descriptor has to release it.
  int(LIBUSB_CALL* get_config_descriptor)(libusb_device*, uint8_t,
                                          struct libusb_config_descriptor**) = nullptr;
  void(LIBUSB_CALL* free_config_descriptor)(struct libusb_config_descriptor*) = nullptr;
  int(LIBUSB_CALL* open)(libusb_device*, libusb_device_handle**) = nullptr;
  void(LIBUSB_CALL* close)(libusb_device_handle*) = nullptr;
  int(LIBUSB_CALL* set_auto_detach_kernel_driver)(libusb_device_handle*, int) = nullptr;
  int(LIBUSB_CALL* set_interface_alt_setting)(libusb_device_handle*, int, int) = nullptr;
  int(LIBUSB_CALL* kernel_driver_active)(libusb_device_handle*, int) = nullptr;
  int(LIBUSB_CALL* detach_kernel_driver)(libusb_device_handle*, int) = nullptr;
  int(LIBUSB_CALL* claim_interface)(libusb_device_handle*, int) = nullptr;
  int(LIBUSB_CALL* release_interface)(libusb_device_handle*, int) = nullptr;
  int(LIBUSB_CALL* bulk_transfer)(libusb_device_handle*, unsigned char, unsigned char*, int, int*,
                                  unsigned int) = nullptr;

  // A function added to the table must join this check too, or its null pointer would go unnoticed
  // until called.
  bool complete() const;
};

}  // namespace halvorine::platform
