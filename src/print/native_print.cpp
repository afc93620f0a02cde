/*
 * Carries one receipt or label to the printer over the first route that accepts it, or returns one
 * error that says what failed. native_print settles the printer name and kind, decodes the payload
 * to bytes, then chooses by whether those bytes are Star raster. Raster not bound for the spooler
 * tries the port and interface writers in turn; what remains goes down spooler_road or
 * direct_usb_road, which have their own fallbacks. A writer that fails hands back its error, so
 * the caller can log or collect it and go on to the next route.
 */
#include "print/native_print.h"

#include "platform/text.h"
#include "print/name_rules.h"
#include "print/print_content.h"
#include "print/printer_discovery.h"
#include "print/spooler_jobs.h"
#include "print/star_ports.h"
#include "print/star_raster.h"
#include "print/text.h"
#include "print/usbdk_service.h"

namespace halvorine::print {
namespace {

using Bytes = std::vector<std::uint8_t>;

// native_print looks for the words "did not expose a USB print interface" in the returned error to
// tell a missing interface from a failed write. Reword them here alone and a raster job without an
// interface stops instead of going on to direct USB.
constexpr const char* kNoInterface =
    "The Star is connected but Windows did not expose a USB print interface for it.";
// Win32's ERROR_INVALID_PRINTER_NAME. In spooler_road it earns a raster job a direct USB try;
// other open errors go straight to the port write.
constexpr std::uint32_t kErrorInvalidPrinterName = 1801;

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  // The separator goes in only once out has text, so {a, b} with "; " gives "a; b" and an empty
  // list gives an empty string.
  for (const std::string& part : parts) out += (out.empty() ? "" : sep) + part;
  return out;
}

// The match is exact, case included: a name that differs only in case counts as having no queue,
// and native_print may then remap it.
bool has_queue_named(platform::Platform& p, const std::string& name) {
  for (const std::string& q : enum_printer_names(p)) {
    if (q == name) return true;
  }
  return false;
}

// Ports listed under the USB printing class, office printers' ports skipped.
Status write_usbprint_ports(platform::Platform& p, const Bytes& content) {
  const std::vector<std::string> ports = star_port_from_usbprint(p);
  if (ports.empty()) return fail("No Star port under Enum\\USBPRINT.");
  const std::set<std::string> office = office_printer_ports(p);
  std::vector<std::string> records;
  for (const std::string& port : ports) {
    // Looked up in upper case, so usb001 and USB001 are one port; a match needs the set to hold
    // upper-case names.
    if (office.count(to_upper(port))) {
      records.push_back(port + " belongs to another printer");
      continue;
    }
    const Status s = write_device_path(p, port_device_path(port), content);
    if (s) return s;
    records.push_back(s.error());
  }
  return fail(join(records, "; "));
}

// Fails with kNoInterface only when no path is listed. If paths exist but refuse the bytes the
// message is a different one, and native_print ends the job there.
Status write_usbprint_interface(platform::Platform& p, const Bytes& content) {
  const std::vector<std::string> paths = usbprint_interface_paths(p);
  if (paths.empty()) return fail(kNoInterface);
  std::vector<std::string> records;
  for (const std::string& path : paths) {
    const Status s = write_device_path(p, path, content);
    if (s) {
      p.log.line("[Print] Star receipt written to USB print interface");
      return s;
    }
    records.push_back(s.error() + " (" + path + ")");
  }
  return fail("Could not write to the Star USB print interface. " + join(records, "; "));
}

// Tries direct USB, then for printers other than the label printer the Star's own port, a start of
// UsbDk and one more USB attempt. Failures after the first collect in attempts, and the final
// error lists them in that order.
Status direct_usb_road(UsbPrintState& s, const std::string& printer, const Bytes& content,
                       const std::optional<std::string>& interface_message) {
  platform::Platform& p = s.platform;
  p.log.line("[Print] Windows: direct USB ESC/POS");
  const std::optional<UsbTarget> target = usb_target_for_printer(printer);
  const Status direct = print_usb_direct_with_retry(s, content, target);
  if (direct) return direct;
  reset_usb_session(s);
  // The label printer stops here, because the remaining steps address the Star and a label must
  // not go to the receipt printer.
  if (is_detong_printer(printer))
    return fail(codes::kUsbDirectFailed, usb_direct_failure_message(p, direct.error()));

  p.log.line("[Print] Direct USB failed (" + direct.error() + "), trying the Star's own USB port");
  std::vector<std::string> attempts;
  const Status port = write_star_usb_port(p, content);
  if (port) return port;
  attempts.push_back("Star USB port: " + port.error());
  // The outcome is only recorded; the retry below runs whether or not the service started.
  const Result<std::string> service = start_usbdk_service(p);
  attempts.push_back("UsbDk service: " + (service ? service.value() : service.error()));
  // A name that gives no target falls back to the Star vendor ID with no product ID.
  const Status retry = print_usb_direct(s, content, target ? target->vendor_id : kStarVendorId,
                                        target ? target->product_id : std::nullopt);
  if (retry) return retry;
  attempts.push_back("UsbDk retry: " + retry.error());
  if (const auto leftover = find_leftover_star_queue(p)) {
    attempts.push_back(
        "Windows still has queue '" + *leftover +
        "' (the app does not delete it automatically \u2014 Settings \u2192 Hardware \u2192 Remove Halvo "
        "Star queue, or delete it in Printers & scanners)");
  }
  // A missing interface noted earlier by native_print leads the message in place of the direct USB
  // error.
  const std::string first =
      interface_message ? *interface_message : usb_direct_failure_message(p, direct.error());
  return fail(codes::kUsbDirectFailed, first + " [Tried: " + join(attempts, " | ") + "]");
}

// Sends the bytes through the queue as RAW, then with the driver's default datatype, and last
// writes to the port behind the queue.
Status spooler_road(UsbPrintState& s, const std::string& printer, const Bytes& content) {
  platform::Platform& p = s.platform;
  p.log.line("[Print] Windows: printing to '" + printer + "' (" + std::to_string(content.size()) + " bytes)");
  const std::string queue = resolve_star_queue(p, printer);
  const auto opened = p.spooler.open_printer(platform::utf8_to_utf16(queue));
  if (!opened.status.ok) {
    const std::uint32_t code = opened.status.error;
    if (code == kErrorInvalidPrinterName && is_star_raster(content)) {
      // If this fails too, its error is dropped and the port write below still gets its turn.
      if (print_usb_direct_with_retry(s, content, usb_target_for_printer("Star TSP"))) return done();
    }
    const Status port = write_printer_port(p, queue, content);
    if (port) return port;
    return fail("Spooler: OpenPrinter failed (error " + std::to_string(code) + ") \u2014 " + queue +
                ". Direct port fallback also failed: " + port.error());
  }
  if (opened.handle == platform::kNullPrinterHandle || opened.handle == platform::kInvalidPrinterHandle) {
    return fail("OpenPrinter returned invalid handle");
  }
  if (print_raw_job(p, opened.handle, content, std::string("RAW"))) {
    p.spooler.close_printer(opened.handle);
    p.log.line("[Print] Windows spooler submit complete");
    return done();
  }
  p.log.line("[Print] RAW datatype failed, trying driver default...");
  // Both tries share one open handle, which is closed once on either way out.
  const Status second = print_raw_job(p, opened.handle, content, std::nullopt);
  p.spooler.close_printer(opened.handle);
  if (second) {
    p.log.line("[Print] Windows spooler submit complete");
    return done();
  }
  p.log.line("[Print] Spooler failed (" + second.error() + "), trying direct port write...");
  // The port write opens the printer again to learn its port name, so the handle above is already
  // closed by now.
  const Status port = write_printer_port(p, queue, content);
  if (port) return port;
  return fail("Spooler failed: " + second.error() + ". Direct port write also failed: " + port.error() +
              ". Try restarting the print spooler or reinstalling the Star driver.");
}

}  // namespace

Status native_print(UsbPrintState& s, NativePrintPayload payload) {
  platform::Platform& p = s.platform;
  std::string printer = payload.printer_name;
  std::optional<std::string> kind = payload.kind;

  // A leftover product-named queue stands for the Star the program reaches directly; the label
  // printer never takes a receipt in its place.
  if (is_leftover_star_queue_name(printer)) {
    // If the list holds nothing but label printers, or is empty, name and kind stay as the payload
    // gave them.
    for (const PrinterListEntry& entry : list_usb_printers(p)) {
      if (is_detong_printer(entry.name)) continue;
      printer = entry.name;
      kind = "usb";
      break;
    }
  }

  // Decoding comes before the PDF check, so blank data sent to the PDF printer is reported as
  // empty, not as a virtual printer.
  auto decoded = decode_print_content(payload);
  if (!decoded) return decoded.failure();
  const Bytes content = std::move(decoded.value());

  if (is_virtual_printer(printer)) {
    return fail(codes::kVirtualPrinter,
                "Microsoft Print to PDF cannot print receipts. In Settings \u2192 Hardware, "
                "select Star TSP (USB \u2026) and click Install USB support if needed.");
  }

  if (!is_detong_printer(printer)) {
    if (const auto star_queue = pick_star_queue(enum_printer_names(p))) {
      // An installed queue with an ordinary name is left alone, so a job for another make of
      // printer is not pulled over to the Star.
      if (is_usb_style_name(printer) || !has_queue_named(p, printer)) {
        if (printer != *star_queue)
          p.log.line("[Print] Windows: remap '" + printer + "' -> spooler '" + *star_queue + "'");
        printer = *star_queue;
        // Besides naming the route, this makes a raster job skip the port and interface tries
        // below.
        kind = "spooler";
      }
    }
  }

  const bool raster = is_star_raster(content);
  const bool spooler_kind = kind == "spooler";
  const bool usb_kind = kind == "usb";
  std::optional<std::string> interface_message;

  if (raster && !spooler_kind) {
    const Status own_port = write_star_usb_port(p, content);
    if (own_port) return own_port;
    p.log.line("[Print] Star registry port: " + own_port.error());
    const Status class_ports = write_usbprint_ports(p, content);
    if (class_ports) return class_ports;
    p.log.line("[Print] USBPRINT port: " + class_ports.error());
    const Status iface = write_usbprint_interface(p, content);
    if (iface) return iface;
    // Only a missing interface lets the job go on. An interface that was found but refused the
    // bytes ends it with that error.
    if (iface.error().find("did not expose a USB print interface") == std::string::npos) return iface;
    interface_message = iface.error();
  }
  if (raster) {
    // For raster an installed Star queue decides, not the kind: with kind "spooler" but no such
    // queue, the job goes to direct USB.
    if (pick_star_queue(enum_printer_names(p))) return spooler_road(s, printer, content);
    return direct_usb_road(s, printer, content, interface_message);
  }
  if (usb_kind || is_usb_style_name(printer)) return direct_usb_road(s, printer, content, interface_message);
  return spooler_road(s, printer, content);
}

}  // namespace halvorine::print
