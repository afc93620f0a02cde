#pragma once
// What a printer's name tells about it: virtual queues, office printers, Star and DeTong printers,
// printers reached directly over USB and the USB device a name points to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorine::print {

inline constexpr std::uint16_t kStarVendorId = 0x0519;
inline constexpr std::uint16_t kDetongVendorId = 0x0483;

// The USB device a printer name points to; no product id means any product of the vendor.
struct UsbTarget {
  std::uint16_t vendor_id = 0;
  std::optional<std::uint16_t> product_id;
  bool operator==(const UsbTarget&) const = default;
};

bool is_virtual_printer(std::string_view name);
bool is_detong_printer(std::string_view name);
// Queues that earlier setups named after the product; this program never creates them.
bool is_leftover_star_queue_name(std::string_view name);
bool is_office_printer_name(std::string_view name);
// The hexadecimal number after the first "USB " of the name, as in "Star TSP (USB 0003)".
std::optional<std::uint16_t> parse_usb_name(std::string_view name);
// Names of printers reached over libusb rather than through a Windows queue.
bool is_usb_style_name(std::string_view name);
std::optional<UsbTarget> usb_target_for_printer(std::string_view name);
// The first Star receipt queue among the names, in their order.
std::optional<std::string> pick_star_queue(const std::vector<std::string>& names);

// True when the lower-cased name contains "star", "tsp" or "mc-print".
bool has_star_word(std::string_view lower_name);

}  // namespace halvorine::print
