/*
 * Gets finished printer bytes to a Windows queue, either as a raw spooler job or by writing
 * straight to the device behind the queue's port, and finds which queue a requested name stands
 * for. `print_raw_job` works on a handle that its caller has opened and must close.
 * `write_printer_port` looks up the port itself and opens it only after the path has passed
 * `is_printer_device_path`. Failures come back as text, with the Windows error code where there is
 * one, so that a caller can try another route.
 */
#include "print/spooler_jobs.h"

#include <algorithm>
#include <limits>

#include "platform/text.h"
#include "print/name_rules.h"
#include "print/printer_discovery.h"
#include "print/text.h"

namespace halvorine::print {
namespace {

using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

std::string code(std::uint32_t c) {
  return std::to_string(c);
}

// The port text of a queue's level-2 record, or the failure message of the step that failed.
Result<std::string> read_port(platform::Platform& p, const std::string& queue) {
  const auto opened = p.spooler.open_printer(utf8_to_utf16(queue));
  if (!opened.status.ok)
    return fail("OpenPrinterW failed (" + code(opened.status.error) + ") to get port name");
  // The record varies in length, so its size is asked for first and passed to the second call.
  // Zero means there is nothing to fetch, and the handle still has to be closed.
  const std::uint32_t size = p.spooler.get_printer_level2_size(opened.handle);
  if (size == 0) {
    p.spooler.close_printer(opened.handle);
    return fail("GetPrinterW returned 0 size");
  }
  auto [status, info] = p.spooler.get_printer_level2(opened.handle, size);
  // Closed before the status is looked at, so one call serves both success and failure.
  p.spooler.close_printer(opened.handle);
  if (!status.ok) return fail("GetPrinterW failed (" + code(status.error) + ")");
  if (!info.port_name || info.port_name->empty()) return fail("Printer has no port name");
  return utf16_to_utf8(*info.port_name);
}

}  // namespace

// "USB001" becomes \\.\USB001. Nothing is checked here; the result still has to go through
// `is_printer_device_path` before it is opened.
std::string port_device_path(const std::string& port) {
  return "\\\\.\\" + port;
}

bool is_printer_device_path(std::string_view path) {
  // Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 text, stay as
  // they are.
  const auto ascii_lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  };
  if (path.starts_with("\\\\.\\")) {
    // USB001 and its kin: "USB" and up to four digits, nothing else.
    const std::string port = ascii_lower(path.substr(4));
    // Three letters plus one to four digits make 4 to 7 characters: "USB001" has 6 and passes,
    // "USB" has 3 and fails.
    if (port.size() < 4 || port.size() > 7 || !port.starts_with("usb")) return false;
    return std::all_of(port.begin() + 3, port.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  if (path.starts_with("\\\\?\\")) {
    // One name in the device namespace, ending in the USB printing interface class.
    const std::string name = ascii_lower(path.substr(4));
    // Must be written in lower case, because it is compared with a lowered name. The size test
    // below demands at least one character in front of it.
    constexpr std::string_view kClass = "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    if (name.size() <= kClass.size() || !name.ends_with(kClass)) return false;
    // Separators and colons would let the name reach beyond a single device. The cast matters
    // where char is signed: bytes from 0x80 up would be negative there and count as control
    // characters.
    return std::none_of(name.begin(), name.end(), [](char c) {
      return c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
  }
  return false;
}

std::string not_a_printer_device_path(std::string_view path) {
  return "Not a USB printer port: " + std::string(path) +
         " (only USB printer ports and USB print interfaces are opened)";
}

// Tries an exact match, then one that ignores case, then the first queue that is not virtual and
// has the Star word. The last pass does not look at the request, so an unknown name of any kind
// can end up at a Star queue. If nothing fits, the request comes back unchanged, and so a returned
// name need not exist.
std::string resolve_star_queue(platform::Platform& p, const std::string& requested) {
  const std::vector<std::string> queues = enum_printer_names(p);
  if (queues.empty()) return requested;
  for (const std::string& q : queues) {
    if (q == requested) return requested;
  }
  const std::string wanted = to_lower(requested);
  for (const std::string& q : queues) {
    if (to_lower(q) == wanted) return q;
  }
  for (const std::string& q : queues) {
    if (is_virtual_printer(q) || !has_star_word(to_lower(q))) continue;
    p.log.line("[Print] Windows: resolved '" + requested + "' -> '" + q + "'");
    return q;
  }
  // Only adds a hint to the log for requests that look like a Star printer; the result is the same
  // either way.
  if (contains(wanted, "star") || contains(wanted, "tsp")) {
    p.log.line("[Print] Windows: no Star spooler queue for '" + requested +
               "' \u2014 use direct USB in Settings \u2192 Hardware");
  }
  return requested;
}

// A job that fails once started is aborted rather than ended: ending it would hand the spooler a
// partial receipt, and the caller's next route would then print the receipt a second time.
Status print_raw_job(platform::Platform& p, platform::PrinterHandle printer,
                     std::span<const std::uint8_t> bytes, const std::optional<std::string>& datatype) {
  std::optional<std::u16string> wide_type;
  if (datatype) wide_type = utf8_to_utf16(*datatype);
  const auto doc = p.spooler.start_doc(printer, utf8_to_utf16(kReceiptDocumentName), wide_type);
  // No job exists yet at this point, so there is nothing to abort.
  if (doc.job_id == 0) return fail("StartDocPrinter failed (error " + code(doc.error) + ")");
  p.log.line("[Print] Windows job id " + std::to_string(doc.job_id) +
             " (datatype: " + (datatype ? "Some(\"" + *datatype + "\")" : std::string("None")) + ")");

  if (const auto page = p.spooler.start_page(printer); !page.ok) {
    p.spooler.abort_doc(printer);
    return fail("StartPagePrinter failed (error " + code(page.error) + ")");
  }
  const std::size_t total = bytes.size();
  std::size_t written = 0;
  while (written < total) {
    // One call takes a 32-bit byte count. The loop also carries on after a short write: with 600
    // of 1000 bytes taken, the next piece starts at 600 and has 400. Empty input skips the loop
    // and gives a job with an empty page.
    const std::size_t piece =
        std::min<std::size_t>(total - written, std::numeric_limits<std::uint32_t>::max());
    const auto w = p.spooler.write_printer(printer, bytes.subspan(written, piece));
    if (!w.status.ok) {
      p.spooler.abort_doc(printer);
      return fail("WritePrinter failed (error " + code(w.status.error) + "). Wrote " +
                  std::to_string(written) + " of " + std::to_string(total) + " bytes.");
    }
    // A success that makes no progress would otherwise keep this loop running for ever.
    if (w.written == 0) {
      p.spooler.abort_doc(printer);
      return fail("WritePrinter wrote 0 bytes");
    }
    written += w.written;
  }
  p.log.line("[Print] Windows wrote " + std::to_string(written) + " bytes");
  // The result is not looked at; only the page and document calls after it decide whether the job
  // succeeded.
  p.spooler.flush_printer(printer);
  if (const auto end_page = p.spooler.end_page(printer); !end_page.ok) {
    p.spooler.abort_doc(printer);
    return fail("EndPagePrinter failed (error " + code(end_page.error) + ")");
  }
  if (const auto end_doc = p.spooler.end_doc(printer); !end_doc.ok) {
    return fail("EndDocPrinter failed (error " + code(end_doc.error) + ")");
  }
  return done();
}

Status write_printer_port(platform::Platform& p, const std::string& queue,
                          std::span<const std::uint8_t> bytes) {
  auto port = read_port(p, queue);
  if (!port) return fail(port.error());
  p.log.line("[Print] Windows direct write to port: " + port.value());
  const std::string path = port_device_path(port.value());
  // The port name comes from the queue's settings and need not be USB: a queue on "LPT1:" gives
  // \\.\LPT1: and is refused here, before anything is opened.
  if (!is_printer_device_path(path)) return fail(not_a_printer_device_path(path));
  const auto file = p.device_files.open_for_write(utf8_to_utf16(path), platform::ShareMode::write);
  if (!file.status.ok) {
    return fail("Cannot open port '" + path + "' (error " + code(file.status.error) +
                "). The driver may have exclusive access.");
  }
  // There is a single write and no loop, so input beyond the 32-bit limit is cut here and then
  // reported as a short write below.
  const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<std::uint32_t>::max());
  const auto w = p.device_files.write(file.handle, bytes.first(piece));
  // Closed before the result is checked, so both failure returns below leave no handle open.
  p.device_files.close(file.handle);
  if (!w.status.ok) return fail("WriteFile to port failed (error " + code(w.status.error) + ")");
  // A short write would leave half a receipt; it is a failure so the caller's next route runs.
  if (w.written < bytes.size()) {
    return fail("WriteFile to port wrote only " + std::to_string(w.written) + " of " +
                std::to_string(bytes.size()) + " bytes");
  }
  p.log.line("[Print] Windows direct write: " + std::to_string(w.written) + " bytes to " + path);
  return done();
}

// Opens the queue and closes it again without starting a job. A good status alone is not enough:
// the two handle values that stand for no printer also count as failure.
Status probe_open_printer(platform::Platform& p, const std::string& queue) {
  const auto opened = p.spooler.open_printer(utf8_to_utf16(queue));
  if (!opened.status.ok) return fail("OpenPrinterW error " + code(opened.status.error));
  if (opened.handle == platform::kNullPrinterHandle || opened.handle == platform::kInvalidPrinterHandle) {
    return fail("OpenPrinterW returned invalid handle");
  }
  p.spooler.close_printer(opened.handle);
  return done();
}

// Drops the reason for a failure; a queue that cannot be opened and one without a port look the
// same to the caller.
std::optional<std::string> printer_port_name(platform::Platform& p, const std::string& queue) {
  auto port = read_port(p, queue);
  if (!port) return std::nullopt;
  return port.value();
}

// Gives the first match in the spooler's order. A failed enumeration yields no names and so also
// ends in nothing.
std::optional<std::string> find_leftover_star_queue(platform::Platform& p) {
  for (const std::string& q : enum_printer_names(p)) {
    if (is_leftover_star_queue_name(q)) return q;
  }
  return std::nullopt;
}

}  // namespace halvorine::print
