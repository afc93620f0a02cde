#pragma once
// Direct USB printing over libusb (UsbDk on Windows): the one open session that later prints to
// the same printer reuse, the time-limited open on a worker thread, the retry, and the advice
// texts for the user.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/result.h"
#include "platform/platform.h"
#include "print/name_rules.h"
#include "print/star_ports.h"

namespace halvorine::print {

// One opened printer with its bulk OUT interface claimed.
struct UsbDirectSession {
  std::unique_ptr<platform::UsbDeviceHandle> device_handle;
  std::size_t packet_size = 64;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint8_t interface_number = 0;
  std::uint8_t endpoint_address = 0;
};

// Releases the interface and closes the handle (which drops its hold on the libusb context).
void close_usb_session(UsbDirectSession& session);

// The session slot. A print that reuses the session takes it out of the slot for the length of its
// write, so the lock is only ever held for a moment: a reset never waits behind a slow write. A
// reset bumps `generation`, and a write that began before it closes its session instead of
// putting it back.
struct UsbSessionSlot {
  std::mutex mu;
  std::optional<UsbDirectSession> session;
  std::uint64_t generation = 0;

  // Open workers still running. They use the platform, so the slot's owner waits for them (for a
  // while) before the platform can go away.
  struct Workers {
    std::mutex mu;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<Workers> workers = std::make_shared<Workers>();

  UsbSessionSlot() = default;
  UsbSessionSlot(const UsbSessionSlot&) = delete;
  UsbSessionSlot& operator=(const UsbSessionSlot&) = delete;
  ~UsbSessionSlot();
};

Result<std::shared_ptr<platform::UsbContext>> ensure_usb_support(platform::Platform& p);
Result<UsbDirectSession> open_usb_printer(platform::Platform& p, std::uint16_t vendor,
                                          std::optional<std::uint16_t> product);
Result<UsbDirectSession> open_usb_with_pid_fallback(platform::Platform& p, std::uint16_t vendor,
                                                    std::optional<std::uint16_t> product);
std::string usb_open_error_message(platform::Platform& p, int libusb_error);
std::string usb_direct_failure_message(platform::Platform& p, const std::string& message);

// What direct printing touches: the machine, the session slot and (for the reset after a time-out)
// the cached Star port.
struct UsbPrintState {
  platform::Platform& platform;
  UsbSessionSlot& session;
  StarPortSlot& star_port;
};

Status print_usb_direct(UsbPrintState& s, std::span<const std::uint8_t> job, std::uint16_t vendor,
                        std::optional<std::uint16_t> product);
Status print_usb_direct_with_retry(UsbPrintState& s, std::span<const std::uint8_t> job,
                                   const std::optional<UsbTarget>& target);
// Closes the session and then the cached Star port, one lock after the other.
void reset_usb_session(UsbPrintState& s);

}  // namespace halvorine::print
