/*
 * Builds the print diagnosis as report lines plus a record of fields, and turns that record into
 * JSON. windows_print_diagnose runs the sections in a fixed order, and each appends to the same
 * list of lines, so the order of calls is the order of the report. Sources that are missing or
 * cannot be opened become a line of text or "(none)" instead of ending the run. The queue facts
 * gathered first are used again at the end to choose which queue the OpenPrinter probe tries.
 */
#include "print/print_diagnostics.h"

#include <algorithm>

#include "platform/text.h"
#include "print/name_rules.h"
#include "print/printer_discovery.h"
#include "print/spooler_jobs.h"
#include "print/star_ports.h"
#include "print/text.h"
#include "print/usbdk_service.h"
#include "print/windows_helpers.h"

namespace halvorine::print {
namespace {

constexpr std::uint32_t kInstanceLimit = 401;

// Every Star device PnP knows, present or not, with its state and driver service.
constexpr const char* kPnpScript = R"ps($ErrorActionPreference = 'SilentlyContinue'
$devices = @(Get-PnpDevice | Where-Object { $_.InstanceId -match 'VID_0519' })
if ($devices.Count -eq 0) { Write-Output 'PnP: no device with VID_0519'; exit 0 }
foreach ($d in $devices) {
  $service = (Get-PnpDeviceProperty -InstanceId $d.InstanceId -KeyName 'DEVPKEY_Device_Service' -ErrorAction SilentlyContinue).Data
  if ($null -eq $service) { $service = '' }
  Write-Output ('instance=' + $d.InstanceId)
  Write-Output ('status=' + $d.Status + ' problem=' + $d.Problem + ' class=' + $d.Class + ' service=' + $service + ' name=' + $d.FriendlyName)
})ps";

std::string or_none(const std::optional<std::string>& s) {
  return s ? *s : "(none)";
}

// Gives "(none)" unless the value is a REG_DWORD with at least four bytes, so a text value "0" is
// not shown as 0. The bytes are little-endian: 01 04 00 00 gives 1 + 4 * 256 = 1025. The top byte
// is widened to unsigned first, since shifting it by 24 as an int could reach the sign bit.
std::string dword_text(platform::Platform& p, platform::RegKey key, const std::u16string& name) {
  const auto raw = registry_raw_value(p, key, name);
  if (!raw || raw->type != platform::kRegDword || raw->data.size() < 4) return "(none)";
  const std::uint32_t v =
      raw->data[0] | (raw->data[1] << 8) | (raw->data[2] << 16) | (std::uint32_t(raw->data[3]) << 24);
  return std::to_string(v);
}

// Walks two levels under Enum\USB: the device keys, then the instances below each matching one. A
// key that cannot be opened is skipped, and the closing line appears when no instance was listed.
void star_device_instances(platform::Platform& p, std::vector<std::string>& lines) {
  lines.push_back("--- Star devices (VID 0519, registry) ---");
  RegKeyGuard usb(p, p.registry.open_local_machine(u"SYSTEM\\CurrentControlSet\\Enum\\USB"));
  if (!usb) {
    lines.push_back("Could not open Enum\\USB.");
    return;
  }
  bool any = false;
  for (const auto& device16 : registry_subkeys(p, usb.get(), kInstanceLimit)) {
    const std::string device = platform::utf16_to_utf8(device16);
    // Key names occur in either case, so "vid_0519&pid_0005" has to match too; the report keeps
    // the spelling found.
    if (!to_upper(device).starts_with("VID_0519")) continue;
    RegKeyGuard device_key(p, p.registry.open_subkey(usb.get(), device16));
    if (!device_key) continue;
    for (const auto& instance16 : registry_subkeys(p, device_key.get(), kInstanceLimit)) {
      RegKeyGuard instance(p, p.registry.open_subkey(device_key.get(), instance16));
      if (!instance) continue;
      std::optional<std::string> port;
      {
        // PortName sits one level deeper than Service and ConfigFlags. Without this subkey the
        // port stays empty and prints as "(none)".
        RegKeyGuard params(p, p.registry.open_subkey(instance.get(), u"Device Parameters"));
        if (params) port = registry_string_value(p, params.get(), u"PortName");
      }
      lines.push_back("instance=USB\\" + device + "\\" + platform::utf16_to_utf8(instance16) +
                      " service=" + or_none(registry_string_value(p, instance.get(), u"Service")) +
                      " ConfigFlags=" + dword_text(p, instance.get(), u"ConfigFlags") +
                      " Problem=" + dword_text(p, instance.get(), u"Problem") + " PortName=" + or_none(port));
      any = true;
    }
  }
  if (!any) lines.push_back("No Enum\\USB\\VID_0519* device instances.");
}

void pnp_view(platform::Platform& p, std::vector<std::string>& lines) {
  lines.push_back("--- Star PnP (PowerShell) ---");
  bool any = false;
  if (const auto out = run_powershell(p, kPnpScript)) {
    std::size_t start = 0;
    // With `<=` the text after the last line break is handled as well, and start = end + 1 ends
    // the loop once end is the size. For "a\r\nb" (size 4) the passes start at 0 and 3 and give
    // "a" and "b"; start then becomes 5.
    while (start <= out->size()) {
      auto end = out->find('\n', start);
      if (end == std::string::npos) end = out->size();
      std::string line = out->substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) {
        lines.push_back(std::move(line));
        any = true;
      }
      start = end + 1;
    }
  }
  // Covers both a PowerShell run without a result and output made of blank lines. When the script
  // itself finds no device it prints a line saying so, and this one is not added.
  if (!any) lines.push_back("Get-PnpDevice returned nothing for VID 0519.");
}

void usbdk_section(platform::Platform& p, bool installed,
                   const std::vector<std::filesystem::path>& installer_dirs,
                   std::vector<std::string>& lines) {
  lines.push_back(std::string("UsbDk installed: ") + (installed ? "true" : "false"));
  lines.push_back(usb_support_installer_report(p, installer_dirs));
  lines.push_back("--- UsbDk service ---");
  const ScResult query = run_sc(p, "query", "UsbDk");
  // With no text to show, the exit code is the one clue left, so it goes into the line.
  if (trim(query.output).empty()) {
    lines.push_back("sc query UsbDk: (no output, exit " + std::to_string(query.exit_code) + ")");
  } else {
    std::size_t start = 0;
    while (start <= query.output.size()) {
      auto end = query.output.find('\n', start);
      if (end == std::string::npos) end = query.output.size();
      const auto line = trim(std::string_view(query.output).substr(start, end - start));
      if (!line.empty()) lines.push_back("sc query: " + std::string(line));
      start = end + 1;
    }
  }
  // Comes after the query, so the "sc query" lines show the service as it was before this start
  // attempt. Either outcome is reported as text and does not stop the diagnosis.
  const auto started = start_usbdk_service(p);
  lines.push_back("sc start UsbDk: " + (started ? started.value() : started.error()));
  lines.push_back(
      "Note: sc start needs administrator rights. Access denied here does not mean the service is missing.");
}

}  // namespace

WindowsPrintDiagnosis windows_print_diagnose(platform::Platform& p, std::optional<std::string> printer_name,
                                             const std::vector<std::filesystem::path>& installer_dirs) {
  WindowsPrintDiagnosis d;
  auto& lines = d.lines;
  // A missing name, a blank one and the literal "(none)" all mean that no printer was asked for.
  // The name is trimmed for the blank test but stored as given, so " Office " keeps its spaces and
  // does not equal a queue named "Office".
  const bool requested = printer_name && !trim(*printer_name).empty() && *printer_name != "(none)";
  d.requested_printer = requested ? *printer_name : "(none)";
  const std::string& r = d.requested_printer;

  // Queues
  d.spooler_queues = enum_printer_names(p);
  lines.push_back("Spooler queue count: " + std::to_string(d.spooler_queues.size()));
  for (const auto& q : d.spooler_queues) lines.push_back("  spooler: " + q);
  d.star_spooler_queue = find_star_queue_name(p);
  if (!d.star_spooler_queue) {
    lines.push_back("Star spooler pick: (none)");
  } else {
    lines.push_back("Star spooler pick: " + *d.star_spooler_queue);
    if (auto port = printer_port_name(p, *d.star_spooler_queue))
      lines.push_back("Star spooler port: " + *port);
  }
  for (const auto& q : d.spooler_queues) {
    if (!is_office_printer_name(q)) continue;
    // A queue whose port cannot be read gets no line here, though it is still listed above.
    if (auto port = printer_port_name(p, q)) lines.push_back("Office printer port: " + q + " -> " + *port);
  }

  // USB printers
  for (const auto& e : list_usb_printers(p)) {
    d.usb_enumeration_printers.push_back(e.name);
    lines.push_back("  usb enum: " + e.name);
  }

  // The port the start-up warm-up would choose
  const auto office = office_printer_ports(p);
  const auto usb_ports = star_port_from_usb_enum(p);
  // A port that an office printer uses is not taken as the Star's. With USB003 and USB001 found
  // and an office queue on usb003, USB001 is left and reported.
  const auto kept = drop_office_ports(usb_ports, office);
  lines.push_back("Star USB port (VID 0519): " + (kept.empty() ? std::string("(not found)") : kept.front()));

  star_device_instances(p, lines);

  lines.push_back("--- Star USB00x ports (VID 0519) ---");
  // Goes through the unfiltered ports, so one dropped above still appears together with the
  // reason. The lookup uses upper case because queue ports may be spelled "usb003".
  for (const auto& port : usb_ports) {
    lines.push_back(
        "  " + port + " — " +
        (office.count(to_upper(port)) ? "office printer port (not the Star)" : "not an office port"));
  }
  if (usb_ports.empty()) lines.push_back("No USB00x PortName under Device Parameters for VID 0519.");

  lines.push_back("--- Star USB print interface ---");
  const auto interfaces = usbprint_interface_paths(p);
  for (const auto& path : interfaces) lines.push_back("  " + path);
  if (interfaces.empty()) lines.push_back("No present GUID_DEVINTERFACE_USBPRINT device for VID 0519.");
  const auto usbprint_ports = star_port_from_usbprint(p);
  for (const auto& port : usbprint_ports) lines.push_back("Enum\\USBPRINT port: " + port);
  if (usbprint_ports.empty()) lines.push_back("Enum\\USBPRINT Star ports: (none)");

  pnp_view(p, lines);

  std::optional<std::string> leftover;
  // Reports the first leftover queue and stops; nothing is removed here.
  for (const auto& q : enum_printer_names(p)) {
    if (is_leftover_star_queue_name(q)) {
      leftover = q;
      break;
    }
  }
  lines.push_back(leftover
                      ? "Halvo queue present: " + *leftover +
                            " — not deleted on scan or print. Settings → Hardware → Remove Halvo Star queue."
                      : std::string("Halvo queue: (none)"));

  d.usbdk_installed = usbdk_installed_check(p);
  usbdk_section(p, d.usbdk_installed, installer_dirs, lines);

  // OpenPrinter probe
  d.is_libusb_style_name = is_usb_style_name(r);
  std::optional<std::string> resolved;
  if (requested) {
    const auto queues = enum_printer_names(p);
    d.spooler_has_requested_queue = std::find(queues.begin(), queues.end(), r) != queues.end();
    resolved = resolve_star_queue(p, r);
    // Recorded only when the lookup gave a different, non-empty name, so an empty field does not
    // by itself mean that the queue was missing.
    if (!resolved->empty() && *resolved != r) d.resolved_spooler_name = resolved;
  }
  std::optional<std::string> target;
  // A USB-style name such as "Star TSP (USB 0003)" names a device rather than a queue, so the
  // probe goes to the Star queue, as it does when no name was given. In the other branch a name
  // was requested, so `resolved` has been set. "office" with a queue "Office" is no exact match
  // and probes the resolved "Office".
  if (!requested || d.is_libusb_style_name) {
    target = d.star_spooler_queue;
  } else {
    target = d.spooler_has_requested_queue ? r : *resolved;
  }
  // Without a target OpenPrinter is not tried, and the failure text takes the place of its error.
  const Status probe = target ? probe_open_printer(p, *target) : Status(fail("No spooler queue to probe"));
  d.open_spooler_ok = probe.ok();
  if (!probe.ok()) d.open_spooler_error = probe.error();
  lines.push_back(probe.ok() ? std::string("OpenPrinter probe: OK")
                             : "OpenPrinter probe: FAIL — " + probe.error());
  return d;
}

Json diagnostics_json(const WindowsPrintDiagnosis& d) {
  // Absent texts become null, so the keys are present whatever was found.
  auto opt = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json j = Json::object();
  j["spooler_queues"] = d.spooler_queues;
  j["star_spooler_queue"] = opt(d.star_spooler_queue);
  j["usb_enumeration_printers"] = d.usb_enumeration_printers;
  j["usbdk_installed"] = d.usbdk_installed;
  j["installer_available"] = d.installer_available;
  j["requested_printer"] = d.requested_printer;
  j["is_libusb_style_name"] = d.is_libusb_style_name;
  j["spooler_has_requested_queue"] = d.spooler_has_requested_queue;
  j["resolved_spooler_name"] = opt(d.resolved_spooler_name);
  j["open_spooler_ok"] = d.open_spooler_ok;
  j["open_spooler_error"] = opt(d.open_spooler_error);
  j["usb_direct_probe_ok"] = d.usb_direct_probe_ok;
  j["usb_direct_probe_error"] = opt(d.usb_direct_probe_error);
  j["lines"] = d.lines;
  return j;
}

}  // namespace halvorine::print
