#pragma once
// Windows print queues by name: which queue a requested name means, one raw spooler job, a direct
// write to a queue's port, and the small queries the diagnosis and the port filter use.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace halvorine::print {

inline constexpr const char* kReceiptDocumentName = "Halvorine POS Receipt";

// The queue to open for a requested name; never fails (the name itself when nothing better exists).
std::string resolve_star_queue(platform::Platform& p, const std::string& requested);
// One job on an open printer; the caller opens and closes the printer.
Status print_raw_job(platform::Platform& p, platform::PrinterHandle printer,
                     std::span<const std::uint8_t> bytes, const std::optional<std::string>& datatype);
// Writes straight to the port the queue prints to.
Status write_printer_port(platform::Platform& p, const std::string& queue,
                          std::span<const std::uint8_t> bytes);
Status probe_open_printer(platform::Platform& p, const std::string& queue);
std::optional<std::string> printer_port_name(platform::Platform& p, const std::string& queue);
std::optional<std::string> find_leftover_star_queue(platform::Platform& p);

// "\\.\" and the port name.
std::string port_device_path(const std::string& port);

// Whether receipt bytes may be written to a path: the device path of a USB printer port ("\\.\USB001")
// or a USB printing interface path as SetupAPI reports it ("\\?\usb#…#{28d78fad-…}"). Port names come
// from the spooler, the registry and PowerShell, so a file path, a ".." walk or a network name hidden in
// one is refused before anything is opened.
bool is_printer_device_path(std::string_view path);
// The refusal for a path that is not one.
std::string not_a_printer_device_path(std::string_view path);

}  // namespace halvorine::print
