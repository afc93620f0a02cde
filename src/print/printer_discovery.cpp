/*
 * Collects printer names from two sources, the Windows spooler and libusb, and merges them into
 * one list. Queues go in first and a USB printer is added only if its made-up name is not taken
 * yet. Trouble with one source is not an error as long as the other yields a printer; the
 * spooler's explanation is kept aside and used only when the final list is empty.
 */
#include "print/printer_discovery.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"
#include "print/name_rules.h"
#include "print/text.h"
#include "print/usb_direct.h"

namespace halvorine::print {
namespace {

constexpr const char* kUsbStatus = "USB connected (driverless)";

// Records without a name are skipped, so the result can be shorter than the enumeration.
std::vector<std::string> names_of(const platform::PrinterEnumeration& e) {
  std::vector<std::string> names;
  for (const auto& printer : e.printers) {
    if (printer.printer_name) names.push_back(platform::utf16_to_utf8(*printer.printer_name));
  }
  return names;
}

// Compares the whole value, not single bits: 2 gives the error text, but 3 gives "Status code: 3".
std::string queue_status(std::uint32_t status) {
  if (status == 0) return "Ready";
  if (status == 2) return "Error — Re-scan in Settings → Hardware";  // the spooler's error state
  return "Status code: " + std::to_string(status);
}

// The name is made from the vendor and the product id, for example product 0x0003 of the Star
// vendor becomes "Star TSP (USB 0003)". Two units of one model therefore get the same name. Other
// vendors give nothing.
std::optional<std::string> usb_printer_name(const platform::UsbDeviceDescriptor& d) {
  char id[8];
  std::snprintf(id, sizeof id, "%04X", d.product_id);
  if (d.vendor_id == kStarVendorId) return "Star TSP (USB " + std::string(id) + ")";
  if (d.vendor_id == kDetongVendorId) return "DeTong DP30P (USB " + std::string(id) + ")";
  return std::nullopt;
}

bool has_name(const std::vector<PrinterListEntry>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const PrinterListEntry& e) { return e.name == name; });
}

}  // namespace

std::vector<std::string> enum_printer_names(platform::Platform& p) {
  const auto e = p.spooler.enum_printers();
  // Checked before the second call's status: zero bytes needed means there is nothing to list,
  // which is not logged as a failure.
  if (e.needed_bytes == 0) return {};
  if (!e.second_call.ok) {
    p.log.line("[Print] EnumPrintersW failed (" + std::to_string(e.second_call.error) + ")");
    return {};
  }
  return names_of(e);
}

// Two passes, so that a leftover queue listed first does not win over a real Star queue further
// down. Within each pass the spooler's order decides.
std::optional<std::string> find_star_queue_name(platform::Platform& p) {
  const auto names = enum_printer_names(p);
  for (const auto& name : names) {
    if (!is_virtual_printer(name) && !is_leftover_star_queue_name(name) && has_star_word(to_lower(name)))
      return name;
  }
  for (const auto& name : names) {
    if (is_leftover_star_queue_name(name)) return name;
  }
  return std::nullopt;
}

std::vector<PrinterListEntry> list_usb_printers(platform::Platform& p) {
  std::vector<PrinterListEntry> out;
  auto ctx = ensure_usb_support(p);
  if (!ctx) return out;
  std::vector<std::shared_ptr<platform::UsbDevice>> devices;
  if (ctx.value()->device_list(devices) != platform::kUsbSuccess) return out;
  for (const auto& device : devices) {
    platform::UsbDeviceDescriptor d;
    // One unreadable device is skipped; the rest are still listed.
    if (device->device_descriptor(d) != platform::kUsbSuccess) continue;
    const auto name = usb_printer_name(d);
    if (!name || has_name(out, *name)) continue;  // two printers of one model are listed once
    out.push_back({*name, kUsbStatus, "usb"});
  }
  return out;
}

Result<std::vector<PrinterListEntry>> list_printers(platform::Platform& p) {
  std::vector<PrinterListEntry> list;
  // Explains why the spooler gave nothing. It is dropped if USB printers turn up, so a stopped
  // spooler with a printer attached still gives a successful list.
  std::optional<std::string> note;
  const auto e = p.spooler.enum_printers();
  if (e.needed_bytes == 0) {
    note = "No Windows printers found. The Star driver may not be installed.";
  } else if (!e.second_call.ok) {
    note = "EnumPrintersW failed (error " + std::to_string(e.second_call.error) +
           "). Spooler may not be running. Try: net start spooler";
  } else {
    for (const auto& printer : e.printers) {
      if (!printer.printer_name) continue;
      std::string name = platform::utf16_to_utf8(*printer.printer_name);
      if (is_virtual_printer(name)) continue;
      list.push_back({std::move(name), queue_status(printer.status), "spooler"});
    }
  }
  for (auto& usb : list_usb_printers(p)) {
    // Names are compared exactly, so a queue hides a USB printer only when both are spelled the
    // same.
    if (!has_name(list, usb.name)) list.push_back(std::move(usb));
  }
  if (!list.empty()) return list;
  // No note means the enumeration itself worked but left only virtual or nameless printers.
  if (!note)
    return fail("No printers found. Make sure the Star thermal printer is connected via USB and powered on.");
  // The first note ends with a full stop and needs just a space; the second ends in "net start
  // spooler" and needs the full stop too.
  const std::string joint = !note->empty() && note->back() == '.' ? " " : ". ";
  return fail(
      *note + joint +
      "Also, no Star USB printer detected via USB. Make sure the printer is plugged in and powered on.");
}

Json printers_json(const std::vector<PrinterListEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) {
    Json item = Json::object();
    item["name"] = e.name;
    item["status"] = e.status;
    if (e.kind) item["kind"] = *e.kind;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace halvorine::print
