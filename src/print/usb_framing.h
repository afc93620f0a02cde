#pragma once
// Writing one job to a bulk OUT endpoint: DeTong label streams packet by packet, everything else
// in chunks of the endpoint's packet size.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/result.h"

namespace halvorine::print {

// The user-facing text of a libusb error code.
std::string usb_error_text(int code);

inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorInterrupted = -10;
inline constexpr int kUsbErrorNotSupported = -12;

// One synchronous bulk OUT transfer: the libusb return code (0 success) and the bytes moved.
struct BulkOutcome {
  int code = 0;
  std::size_t transferred = 0;
};
using BulkOut = std::function<BulkOutcome(std::span<const std::uint8_t> bytes, unsigned timeout_ms)>;
using Pause = std::function<void(std::chrono::milliseconds)>;

Status write_usb_framed(std::uint16_t vendor_id, std::size_t packet_size, std::span<const std::uint8_t> job,
                        const BulkOut& bulk_out, const Pause& pause);

}  // namespace halvorine::print
