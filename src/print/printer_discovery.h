#pragma once
// The installed Windows print queues, the Star queue among them, the Star and DeTong printers
// attached over USB, and the merged list the hardware settings pick a printer from.
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/platform.h"
#include "print/print_subsystem.h"

namespace halvorine::print {

struct PrinterListEntry {
  std::string name;
  std::string status;
  std::optional<std::string> kind;  // "spooler" or "usb"
  bool operator==(const PrinterListEntry&) const = default;
};

// The queue names in the spooler's order (empty when the spooler gives none).
std::vector<std::string> enum_printer_names(platform::Platform& p);
// The Star receipt queue, else a leftover product-named Star queue, else none.
std::optional<std::string> find_star_queue_name(platform::Platform& p);
// Star and DeTong printers seen over libusb, one entry per model name; empty when libusb is unavailable.
std::vector<PrinterListEntry> list_usb_printers(platform::Platform& p);
// Queues (virtual printers left out) and then USB printers; fails only when both are empty.
Result<std::vector<PrinterListEntry>> list_printers(platform::Platform& p);

// [{name, status, kind}], `kind` left out when absent.
Json printers_json(const std::vector<PrinterListEntry>& entries);

}  // namespace halvorine::print
