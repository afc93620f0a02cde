#pragma once
// The Star's Windows USB ports and USB printing interfaces, found without the spooler (registry,
// SetupAPI, PowerShell as a last resort), the ports of office printers that a receipt must never
// reach, direct writes to a device path, and the port opened once at start-up.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/platform.h"

namespace halvorine::print {

// The port the start-up warm-up opened: kept open (nothing writes through it) until a reset.
struct StarPortSlot {
  struct Port {
    std::string path;
    platform::FileHandle handle = 0;
  };
  std::mutex mu;
  std::optional<Port> port;
};

std::vector<std::string> star_port_from_usb_enum(platform::Platform& p);
std::vector<std::string> star_port_from_usbprint(platform::Platform& p);
std::vector<std::string> usbprint_interface_paths(platform::Platform& p);
// Upper-cased ports of the installed office-printer queues.
std::set<std::string> office_printer_ports(platform::Platform& p);
std::vector<std::string> drop_office_ports(const std::vector<std::string>& ports,
                                           const std::set<std::string>& office);
// Opens the path and writes every byte, in pieces of at most 4,096 bytes.
Status write_device_path(platform::Platform& p, const std::string& path, std::span<const std::uint8_t> bytes);
// Writes to the Star's own Windows USB port (registry, then the port PowerShell reports).
Status write_star_usb_port(platform::Platform& p, std::span<const std::uint8_t> bytes);
// Fills the slot with the first Star port that opens; does nothing when it is already filled.
void preopen_star_usb_port(platform::Platform& p, StarPortSlot& slot);
// Empties the slot, closing its handle.
void close_star_usb_port(platform::Platform& p, StarPortSlot& slot);

}  // namespace halvorine::print
