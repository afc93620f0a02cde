/*
 * Collects the USB port names that Windows keeps in the registry for a Star printer, skips those
 * that office queues hold, and sends receipt bytes to the rest as device paths. The registry
 * search feeds both the direct write and the start-up warm-up, and PowerShell is asked only when
 * no registry port took the receipt. A path must pass is_printer_device_path before it is opened,
 * whatever source named it. A direct write closes its own handle, while the warm-up leaves its
 * handle in the slot, under the slot's mutex, until close_star_usb_port takes it out.
 */
#include "print/star_ports.h"

#include <algorithm>

#include "platform/text.h"
#include "print/name_rules.h"
#include "print/printer_discovery.h"
#include "print/spooler_jobs.h"
#include "print/text.h"
#include "print/windows_helpers.h"

namespace halvorine::print {
namespace {

using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

constexpr std::size_t kWritePiece = 4096;

// The query PowerShell answers with the port of the connected Star that no office queue uses.
constexpr const char* kConnectedStarPortScript =
    "$ErrorActionPreference = 'SilentlyContinue'; "
    "$office = @(Get-Printer | Where-Object { $_.Name -match 'Brother|HP |Canon|Lexmark|Epson' } | "
    "ForEach-Object { $_.PortName }); "
    "foreach ($d in @(Get-PnpDevice -PresentOnly | Where-Object { $_.InstanceId -match 'VID_0519' })) { "
    "$k = 'HKLM:\\SYSTEM\\CurrentControlSet\\Enum\\' + $d.InstanceId + '\\Device Parameters'; "
    "if (Test-Path $k) { $p = (Get-ItemProperty -Path $k -Name PortName).PortName; "
    "if ($p -and ($office -notcontains $p)) { Write-Output $p.Trim(); exit 0 } } }; exit 1";

// Keeps the order of discovery, which is also the order in which callers try the ports. The
// comparison is exact, so two spellings that differ in case count as two ports.
void add_unique(std::vector<std::string>& list, const std::string& port) {
  if (std::find(list.begin(), list.end(), port) == list.end()) list.push_back(port);
}

// The `PortName` under "{instance}\Device Parameters" of an open device key.
std::optional<std::string> instance_port(platform::Platform& p, platform::RegKey device,
                                         const std::string& instance, bool string_types_only) {
  const auto params = p.registry.open_subkey(device, utf8_to_utf16(instance + "\\Device Parameters"));
  if (!params) return std::nullopt;
  std::optional<std::string> port;
  const std::u16string name = u"PortName";
  // Fewer than two bytes cannot hold one UTF-16 unit, so such a value counts as no port.
  if (const auto info = p.registry.query_value_info(*params, name); info && info->size >= 2) {
    if (auto value = p.registry.query_value(*params, name, info->size + 2)) {
      const bool string_type = value->type == platform::kRegSz || value->type == platform::kRegMultiSz;
      if (string_type || !string_types_only) {
        // Clearing the lowest bit drops a stray last byte: 13 bytes become 12, and the decoder
        // sees whole UTF-16 units.
        const std::span<const std::uint8_t> bytes(value->data.data(), value->data.size() & ~std::size_t{1});
        const std::string text(trim(utf16_to_utf8(decode_utf16le_until_nul(bytes))));
        // Only the start of the name is tested here, so "LPT1" is dropped but "USB001\..\x" gets
        // through; the full shape is checked later by is_printer_device_path.
        if (!text.empty() && to_upper(text).rfind("USB", 0) == 0) port = text;
      }
    }
  }
  // The conditions above nest instead of returning early, so once the key is open each path passes
  // this close.
  p.registry.close_key(*params);
  return port;
}

// Walks the device keys under `class_path` that `matches` accepts, and their instances.
template <typename Match>
std::vector<std::string> ports_under(platform::Platform& p, const char* class_path, std::uint32_t limit,
                                     bool string_types_only, Match matches) {
  std::vector<std::string> ports;
  const auto root = p.registry.open_local_machine(utf8_to_utf16(class_path));
  if (!root) return ports;
  for (const std::u16string& device_wide : registry_subkeys(p, *root, limit)) {
    const std::string device_name = utf16_to_utf8(device_wide);
    // The predicate receives the upper-cased name, so the texts it looks for must be upper case
    // too.
    if (!matches(to_upper(device_name))) continue;
    const auto device = p.registry.open_subkey(*root, utf8_to_utf16(device_name));
    if (!device) continue;
    for (const std::u16string& instance_wide : registry_subkeys(p, *device, limit)) {
      const std::string instance = utf16_to_utf8(instance_wide);
      if (auto port = instance_port(p, *device, instance, string_types_only)) add_unique(ports, *port);
    }
    // Reached only for a device key that opened; the root stays open until the loop ends because
    // the device keys are opened relative to it.
    p.registry.close_key(*device);
  }
  p.registry.close_key(*root);
  return ports;
}

}  // namespace

// Device keys here are matched by text anywhere in their name, so "StarTSP143" qualifies without a
// vendor number. Only text values are accepted as port names.
std::vector<std::string> star_port_from_usbprint(platform::Platform& p) {
  return ports_under(p, "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT", 201, true, [](const std::string& upper) {
    return contains(upper, "STAR") || contains(upper, "TSP") || contains(upper, "0519");
  });
}

// Matching needs the vendor prefix at the start of the key name, and a port name stored as another
// value type, such as binary, is still read.
std::vector<std::string> star_port_from_usb_enum(platform::Platform& p) {
  return ports_under(p, "SYSTEM\\CurrentControlSet\\Enum\\USB", 401, false,
                     [](const std::string& upper) { return upper.rfind("VID_0519", 0) == 0; });
}

std::vector<std::string> usbprint_interface_paths(platform::Platform& p) {
  std::vector<std::string> out;
  const auto paths = p.device_interfaces.usbprint_interface_paths();
  if (!paths) return out;
  for (const std::u16string& wide : *paths) {
    std::string path = utf16_to_utf8(wide);
    if (contains(to_lower(path), "vid_0519")) out.push_back(std::move(path));
  }
  return out;
}

// Upper-casing makes "usb003" and "USB003" one entry, and callers must upper-case a port before
// looking it up. A queue without a port adds nothing.
std::set<std::string> office_printer_ports(platform::Platform& p) {
  std::set<std::string> office;
  for (const std::string& queue : enum_printer_names(p)) {
    if (!is_office_printer_name(queue)) continue;
    if (auto port = printer_port_name(p, queue)) office.insert(to_upper(*port));
  }
  return office;
}

// Expects the set in upper case, as office_printer_ports builds it. The kept ports retain their
// order and spelling.
std::vector<std::string> drop_office_ports(const std::vector<std::string>& ports,
                                           const std::set<std::string>& office) {
  std::vector<std::string> kept;
  for (const std::string& port : ports) {
    if (!office.count(to_upper(port))) kept.push_back(port);
  }
  return kept;
}

Status write_device_path(platform::Platform& p, const std::string& path,
                         std::span<const std::uint8_t> bytes) {
  // This comes before the open because the path may be built from text read out of the registry or
  // the spooler.
  if (!is_printer_device_path(path)) return fail(not_a_printer_device_path(path));
  const auto file = p.device_files.open_for_write(utf8_to_utf16(path), platform::ShareMode::read_write);
  if (!file.status.ok)
    return fail("Cannot open " + path + " (error " + std::to_string(file.status.error) + ")");
  // The position advances by what was really written, so a short write resumes at the next unsent
  // byte. 10,000 bytes go out as 4096, 4096 and 1808; an empty span opens and closes the path and
  // succeeds.
  for (std::size_t at = 0; at < bytes.size();) {
    const auto w =
        p.device_files.write(file.handle, bytes.subspan(at, std::min(kWritePiece, bytes.size() - at)));
    // Zero bytes written counts as failure even with a good status, since the position would
    // otherwise never move and the loop never end.
    if (!w.status.ok || w.written == 0) {
      p.device_files.close(file.handle);
      return fail("WriteFile to " + path + " failed (error " + std::to_string(w.status.error) + ")");
    }
    at += w.written;
  }
  p.device_files.close(file.handle);
  return done();
}

Status write_star_usb_port(platform::Platform& p, std::span<const std::uint8_t> bytes) {
  const std::vector<std::string> ports = star_port_from_usb_enum(p);
  if (ports.empty()) return fail("Star has no Windows USB port yet \u2014 UsbDk has to open it directly.");
  const std::set<std::string> office = office_printer_ports(p);
  std::set<std::string> seen;
  std::vector<std::string> records;
  for (const std::string& port : ports) {
    // Recorded before the office check, so a port that was refused or that failed is not tried
    // again when PowerShell names it too.
    seen.insert(to_upper(port));
    if (office.count(to_upper(port))) {
      records.push_back(port + " belongs to another printer");
      continue;
    }
    const std::string path = port_device_path(port);
    p.log.line("[Print] Writing receipt to Star port " + path);
    const Status s = write_device_path(p, path, bytes);
    // The first success ends the search, so the receipt is not also sent to the remaining ports.
    if (s) return s;
    records.push_back(s.error());
  }
  const auto answer = run_powershell(p, kConnectedStarPortScript);
  if (!answer) {
    records.push_back("Windows reports no connected Star USB port");
  } else {
    // Cuts at the first CR or LF, so "USB007\r\n" becomes "USB007"; without a line break the whole
    // answer is used.
    const std::string first_line = std::string(trim(answer->substr(0, answer->find_first_of("\r\n"))));
    if (!first_line.empty() && !seen.count(to_upper(first_line))) {
      const std::string path = port_device_path(first_line);
      p.log.line("[Print] Writing receipt to connected Star port " + path);
      const Status s = write_device_path(p, path, bytes);
      if (s) return s;
      records.push_back("connected Star port: " + s.error());
    }
  }
  // Reasons are joined in the order of the attempts, registry ports first, so one message tells
  // what happened to each.
  std::string joined;
  for (const std::string& r : records) joined += (joined.empty() ? "" : "; ") + r;
  return fail(joined);
}

// The lock is released during the registry search and the open, so slow device work does not block
// others using the slot. That is why the slot is checked again before it is filled. When no port
// opens, the slot stays empty and a later call searches afresh.
void preopen_star_usb_port(platform::Platform& p, StarPortSlot& slot) {
  {
    std::lock_guard lock(slot.mu);
    if (slot.port) return;
  }
  const std::vector<std::string> ports =
      drop_office_ports(star_port_from_usb_enum(p), office_printer_ports(p));
  for (const std::string& port : ports) {
    const std::string path = port_device_path(port);
    if (!is_printer_device_path(path)) continue;
    const auto file = p.device_files.open_for_write(utf8_to_utf16(path), platform::ShareMode::write);
    if (!file.status.ok) continue;
    std::lock_guard lock(slot.mu);
    if (slot.port) {
      // Another warm-up got there first; keep its port.
      p.device_files.close(file.handle);
      return;
    }
    // From here the slot owns the handle, and close_star_usb_port has to release it.
    slot.port = StarPortSlot::Port{path, file.handle};
    p.log.line("[Print] Star USB port ready");
    return;
  }
}

// The port is swapped out under the lock and closed after it is released. A second or concurrent
// call finds the slot empty and returns, so one handle is closed once.
void close_star_usb_port(platform::Platform& p, StarPortSlot& slot) {
  std::optional<StarPortSlot::Port> port;
  {
    std::lock_guard lock(slot.mu);
    port.swap(slot.port);
  }
  if (!port) return;
  p.device_files.close(port->handle);
  p.log.line("[Print] Star USB port closed");
}

}  // namespace halvorine::print
