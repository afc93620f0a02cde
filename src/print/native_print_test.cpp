/*
 * Runs native_print against simulated Windows machines and checks which route each job took. A
 * table row gives JSON pieces that machine() merges into one machine description, a payload, and
 * the expected result, calls, jobs and log lines. For each row SimMachine loads the description,
 * native_print runs once, and route_trace cuts the journal down to the calls that tell the routes
 * apart. Calls are compared in order, so a row also catches a route that was tried too early or in
 * vain, not just a wrong final one.
 */
#include "print/native_print.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/sim/sim_machine.h"
#include "print/base64.h"
#include "print/png_write.h"
#include "print/star_raster.h"

namespace halvorine::print {
namespace {

using platform::sim::SimMachine;
using OJson = Json;

// Pieces of a simulated machine; each row of the route table puts together the ones it needs.
const char* kBase = R"({"printers": [], "registry": {}, "usbprint_interfaces": [],
  "device_files": {}, "services": {"UsbDk": {"installed": false, "running": false}}, "usb": {"devices": []}})";

// Returns a copy, so a row can merge or change its piece without touching the shared set.
OJson piece(const std::string& name) {
  // Parsed once, on first use. The raw string needs its "json" delimiter because the queue name
  // ends in a bracket followed by a quote, which would close a plain raw string early.
  static const OJson pieces = OJson::parse(R"json({
    "star_queue": {"printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "USB001"}]},
    "epson_queue": {"printers": [{"name": "EPSON TM-T20", "port": "USB003"}]},
    "star_port": {
      "registry": {"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A1\\Device Parameters": {"PortName": "USB001"}},
      "device_files": {"\\\\.\\USB001": {"printer": "Star TSP143"}}},
    "usbprint_port": {
      "registry": {"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\StarTSP143\\7&1&0&USB002\\Device Parameters": {"PortName": "USB002"}},
      "device_files": {"\\\\.\\USB002": {"printer": "Star TSP143"}}},
    "interface": {
      "usbprint_interfaces": ["\\\\?\\usb#vid_0519&pid_0003#a1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"],
      "device_files": {"\\\\?\\usb#vid_0519&pid_0003#a1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}": {"printer": "Star TSP143"}}},
    "star_usb": {"usb": {"devices": [{"name": "Star TSP143", "vendor_id": "0x0519", "product_id": "0x0003",
      "endpoints": [{"interface": 0, "alt": 0, "address": "0x02", "attributes": 2, "max_packet_size": 64}]}]}},
    "detong_usb": {"usb": {"devices": [{"name": "DeTong DP30P", "vendor_id": "0x0483", "product_id": "0x5A16",
      "endpoints": [{"interface": 0, "alt": 0, "address": "0x01", "attributes": 2, "max_packet_size": 64}]}]}}
  })json");
  // Throws on a name that is not in the set, so a mistyped piece fails the test instead of giving
  // an empty machine.
  return pieces.at(name);
}

// Merges pieces; lists (queues, devices) are joined rather than replaced.
OJson machine(const std::vector<OJson>& parts) {
  // Starts from a fresh parse of the base, so nothing carries over from one row to the next. The
  // base has no queues, ports or devices and UsbDk not installed; a row adds what it needs.
  OJson m = OJson::parse(kBase);
  for (const OJson& part : parts) {
    for (auto it = part.begin(); it != part.end(); ++it) {
      // "usb" is the one key merged a level deeper, at its device list. Merged as an object, a
      // second piece's "devices" would replace the first's, and the row with both a label printer
      // and a Star would lose one of them.
      OJson& target = it.key() == "usb" ? m["usb"]["devices"] : m[it.key()];
      // A piece with a "usb" key must therefore have "devices" inside it.
      const OJson& add = it.key() == "usb" ? it.value()["devices"] : it.value();
      if (target.is_array() && add.is_array()) {
        // Order is kept: the leftover-queue row lists the label printer before the Star, so it
        // proves that the first entry is passed over.
        for (const auto& e : add) target.push_back(e);
      } else if (target.is_object() && add.is_object()) {
        // Objects merge by key at this level only. star_port and usbprint_port together give two
        // registry entries, while usbdk() replaces the whole "UsbDk" entry of the base.
        for (auto e = add.begin(); e != add.end(); ++e) target[e.key()] = e.value();
      } else {
        // Taken for plain values and for keys the base does not have: "admin" starts as null here
        // and becomes true.
        target = add;
      }
    }
  }
  return m;
}

// A small receipt: a black bar on white, 576 dots wide.
std::string receipt_png_b64() {
  // One byte per dot, row after row: 576 * 8 = 4608 dots, all white to begin with.
  std::vector<std::uint8_t> black(576 * 8, 0);
  // Dots 1152 to 2303 turn black, which are rows 2 and 3 of the eight, counted from 0.
  for (std::size_t i = 576 * 2; i < 576 * 4; ++i) black[i] = 1;
  return base64_encode(encode_bilevel_png(576, 8, black).value());
}

// Leaves the payload's data byte list unset, so the rows cover png_b64 and data_b64 but not that
// field.
NativePrintPayload payload(std::string printer, std::optional<std::string> kind,
                           std::optional<std::string> png, std::optional<std::string> data) {
  NativePrintPayload p;
  p.printer_name = std::move(printer);
  p.kind = std::move(kind);
  p.png_b64 = std::move(png);
  p.data_b64 = std::move(data);
  return p;
}

// The calls that show which route ran, as "call detail".
std::vector<std::string> route_trace(const SimMachine& sim) {
  // Calls not named here are dropped from the trace. A new route that shows itself by another call
  // has to be added, or the rows cannot see it.
  static const std::set<std::string> kRouteCalls = {"open_printer", "start_doc", "abort_doc", "end_doc",
                                                    "open_file",    "usb_open",  "run"};
  std::vector<std::string> out;
  for (const auto& e : sim.journal()) {
    if (!kRouteCalls.count(e.call)) continue;
    std::string line = e.call + " " + e.detail;
    // Keeps the text up to and including ".exe", so the rows do not depend on the arguments. If
    // ".exe" is not found, npos + 4 wraps round to 3 and the line becomes just "run".
    if (e.call == "run") line = line.substr(0, line.find(".exe") + 4);  // the program, not its script
    out.push_back(line);
  }
  return out;
}

// Has to equal the queue name in the star_queue piece and in the rows that write their own queue,
// since traces and jobs compare it exactly.
const std::string kStarQueue = "Star TSP100 Cutter (TSP143)";
// The same path as in the interface piece, where it is both the listed interface and the device
// file behind it.
const std::string kInterface = "\\\\?\\usb#vid_0519&pid_0003#a1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
// Five bytes long, which the rows with broken writes rely on: with chunks of 2 they expect "2 of 5
// bytes" in the message.
const std::string kEscPos = base64_encode({0x1B, 0x40, 'H', 'i', 0x0A});
// Used by the label printer row alone, which expects neither a route call nor a job.
const std::string kLabel = base64_encode({0x1E, 0x03, 1, 2, 3});
// These two match run lines as route_trace trims them, ending at ".exe".
constexpr const char* kPs = "run C:/Windows/System32/WindowsPowerShell/v1.0/powershell.exe";
constexpr const char* kSc = "run C:/Windows/System32/sc.exe";

// One machine, one payload and everything expected of the run. The fields are filled by position
// in the table, so their order matters.
struct RouteCase {
  const char* label;
  std::vector<OJson> machine;
  NativePrintPayload payload;
  std::string result;  // "ok", or the message (a trailing "…" makes it a prefix)
  // Compared whole and in order; an empty list means that none of the calls route_trace keeps was
  // made.
  std::vector<std::string> trace;
  std::vector<std::string> jobs;  // "route target"
  // Has a default so that rows without log expectations can leave it out.
  std::vector<std::string> log_has = {};
};

// Marks UsbDk as installed and running, as in the rows where direct USB succeeds; without it the
// base machine says it is not installed.
OJson usbdk() {
  return OJson::parse(R"json({"services": {"UsbDk": {"installed": true, "running": true}}})json");
}
OJson json(const char* text) {
  return OJson::parse(text);
}

// The rows follow the branches of native_print and its fallbacks. In the office-queue row, for
// example, an HP queue sits on "usb001" and the Star's registry port is USB001: they match despite
// the case, so that port is refused and the job goes to USB002 from the USB printing class.
TEST(NativePrint, RoutesOverSimulatedMachines) {
  // A row that passes only this picture takes the raster branches. With good data_b64 beside it
  // the data bytes are printed instead, though the picture is still decoded and can fail the job.
  const std::string png = receipt_png_b64();
  // The order of rows does not matter, as each loads its own machine. When a row is added, its
  // trace should list failed tries too: the 1801 row for ESC/POS has two open_printer calls, one
  // from the spooler and one from the port write that asks for the port name.
  const RouteCase cases[] = {
      {"raster to the Star's own Windows USB port",
       {piece("star_port"), piece("star_usb")},
       payload("Star TSP (USB 0003)", "usb", png, {}),
       "ok",
       {"open_file \\\\.\\USB001 (share read/write)"},
       {"port USB001 Star TSP143"}},
      {"raster: own port belongs to an office queue, so the USB printing class port takes it",
       {piece("star_port"), piece("usbprint_port"),
        json(R"json({"printers": [{"name": "HP LaserJet 400", "port": "usb001"}]})json")},
       payload("Star TSP (USB 0003)", "usb", png, {}),
       "ok",
       {"open_printer HP LaserJet 400", kPs, "open_printer HP LaserJet 400",
        "open_file \\\\.\\USB002 (share read/write)"},
       {"port USB002 Star TSP143"},
       {"[Print] Star registry port: USB001 belongs to another printer; Windows reports no connected Star "
        "USB port"}},
      {"raster: no ports, the USB printing interface takes it",
       {piece("interface")},
       payload("Star TSP (USB 0003)", {}, png, {}),
       "ok",
       {"open_file " + kInterface + " (share read/write)"},
       {"port " + kInterface + " Star TSP143"},
       {"[Print] Star registry port: Star has no Windows USB port yet \u2014 UsbDk has to open it directly.",
        "[Print] USBPRINT port: No Star port under Enum\\USBPRINT.",
        "[Print] Star receipt written to USB print interface"}},
      {"raster: no interface and no queue, direct USB takes it",
       {piece("star_usb"), usbdk()},
       payload("Star TSP (USB 0003)", "usb", png, {}),
       "ok",
       {"usb_open 0519:0003"},
       {"usb 0519:0003 Star TSP143"}},
      {"raster: nothing answers, every attempt is listed",
       {json(R"json({"admin": true})json")},
       payload("Star TSP (USB 0003)", "usb", png, {}),
       "The Star is connected but Windows did not expose a USB print interface for it. [Tried: Star USB "
       "port: Star has "
       "no Windows USB port yet \u2014 UsbDk has to open it directly. | UsbDk service: UsbDk service is not "
       "installed. "
       "Use Settings \u2192 Hardware \u2192 Install USB support. | UsbDk retry: USB printing support is not "
       "installed. Go "
       "to Settings \u2192 Hardware \u2192 Install USB support, approve the admin prompt, wait 30 seconds, "
       "restart your "
       "PC, then Re-scan and Test Print.]",
       {kSc},
       {}},
      {"raster with a Star queue installed: remapped and spooled",
       {piece("star_queue"), piece("star_port")},
       payload("Star TSP (USB 0003)", "usb", png, {}),
       "ok",
       {"open_printer " + kStarQueue, "start_doc Halvorine POS Receipt / RAW", "end_doc " + kStarQueue},
       {"spooler " + kStarQueue},
       {"[Print] Windows: remap 'Star TSP (USB 0003)' -> spooler '" + kStarQueue + "'"}},
      {"ESC/POS to an installed non-Star queue is not remapped",
       {piece("star_queue"), piece("epson_queue")},
       payload("EPSON TM-T20", {}, {}, kEscPos),
       "ok",
       {"open_printer EPSON TM-T20", "start_doc Halvorine POS Receipt / RAW", "end_doc EPSON TM-T20"},
       {"spooler EPSON TM-T20"}},
      {"a name no queue has is remapped to the Star queue",
       {piece("star_queue")},
       payload("Front counter", {}, {}, kEscPos),
       "ok",
       {"open_printer " + kStarQueue, "start_doc Halvorine POS Receipt / RAW", "end_doc " + kStarQueue},
       {"spooler " + kStarQueue}},
      {"both png_b64 and data_b64: the data bytes print",
       {piece("star_queue")},
       payload(kStarQueue, {}, png, kEscPos),
       "ok",
       {"open_printer " + kStarQueue, "start_doc Halvorine POS Receipt / RAW", "end_doc " + kStarQueue},
       {"spooler " + kStarQueue}},
      {"a broken png_b64 fails even beside good data",
       {piece("star_queue")},
       payload(kStarQueue, {}, "!!!!", kEscPos),
       "Invalid receipt PNG (base64): Invalid symbol 33, offset 0.",
       {},
       {}},
      {"a PNG that does not decode",
       {piece("star_queue")},
       payload(kStarQueue, {}, base64_encode({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}), {}),
       "Receipt PNG decode failed: Invalid PNG signature.",
       {},
       {}},
      {"data_b64 of blanks to the PDF printer is empty, not virtual",
       {},
       payload("Microsoft Print to PDF", {}, "   ", "  "),
       "Empty print data",
       {},
       {}},
      {"the PDF printer is refused",
       {},
       payload("Microsoft Print to PDF", {}, {}, kEscPos),
       "Microsoft Print to PDF cannot print receipts. In Settings \u2192 Hardware, select Star TSP (USB "
       "\u2026) and "
       "click Install USB support if needed.",
       {},
       {}},
      {"ESC/POS, unknown printer name (1801): straight to the port write",
       {json(R"json({"printers": [{"name": "Counter Receipt", "port": "USB004", "open_error": 1801}]})json"),
        piece("star_usb")},
       payload("Counter Receipt", {}, {}, kEscPos),
       "Spooler: OpenPrinter failed (error 1801) \u2014 Counter Receipt. Direct port fallback also failed: "
       "OpenPrinterW "
       "failed (1801) to get port name",
       {"open_printer Counter Receipt", "open_printer Counter Receipt"},
       {}},
      {"raster, unknown printer name (1801): direct USB first",
       {json(
            R"json({"printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "USB001", "open_error": 1801}]})json"),
        piece("star_usb"), usbdk()},
       payload(kStarQueue, "spooler", png, {}),
       "ok",
       {"open_printer " + kStarQueue, "usb_open 0519:0003"},
       {"usb 0519:0003 Star TSP143"}},
      {"RAW refused: the driver's default datatype prints",
       {json(
           R"json({"printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "USB001", "datatypes": [null]}]})json")},
       payload(kStarQueue, {}, {}, kEscPos),
       "ok",
       {"open_printer " + kStarQueue, "start_doc Halvorine POS Receipt / RAW",
        "start_doc Halvorine POS Receipt / (default)", "end_doc " + kStarQueue},
       {"spooler " + kStarQueue},
       {"[Print] RAW datatype failed, trying driver default..."}},
      {"spooler writes fail part-way: both jobs are aborted, the port write prints once",
       {json(
           R"json({"printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "USB001", "write_max_chunk": 2,
                 "write_fail_at": 3, "write_error": 5}],
                 "device_files": {"\\\\.\\USB001": {"printer": "Star TSP143"}}})json")},
       payload(kStarQueue, {}, {}, kEscPos),
       "ok",
       {"open_printer " + kStarQueue, "start_doc Halvorine POS Receipt / RAW", "abort_doc " + kStarQueue,
        "start_doc Halvorine POS Receipt / (default)", "abort_doc " + kStarQueue,
        "open_printer " + kStarQueue, "open_file \\\\.\\USB001 (share write)"},
       {"port USB001 Star TSP143"},
       {"[Print] Spooler failed (WritePrinter failed (error 5). Wrote 2 of 5 bytes.), trying direct port "
        "write..."}},
      {"a port that takes only part of the job is a failure, not a print",
       {json(
           R"json({"printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "USB001", "start_doc_error": 5}],
                     "device_files": {"\\\\.\\USB001": {"printer": "Star TSP143", "write_max_chunk": 2}}})json")},
       payload(kStarQueue, {}, {}, kEscPos),
       "Spooler failed: StartDocPrinter failed (error 5). Direct port write also failed: WriteFile to port "
       "wrote only 2 "
       "of 5 bytes. Try restarting the print spooler or reinstalling the Star driver.",
       {"open_printer " + kStarQueue, "start_doc Halvorine POS Receipt / RAW",
        "start_doc Halvorine POS Receipt / (default)", "open_printer " + kStarQueue,
        "open_file \\\\.\\USB001 (share write)"},
       {"port USB001 Star TSP143"}},  // the two bytes that got through
      {"a DeTong label that cannot be sent gets the advice alone, no list of attempts",
       {usbdk()},
       payload("DeTong DP30P (USB 5A16)", "usb", {}, kLabel),
       // The open message already gives advice ("install USB support"), so it stands as it is.
       "No DeTong DP30P USB printer found. Plug in the printer via USB, power it on, install USB support in "
       "Settings "
       "\u2192 Hardware if needed, then click Connect USB.",
       {},
       {}},
      {"ESC/POS to a USB-style name: direct USB fails, the Star's own port takes it before UsbDk is started",
       {piece("star_port")},
       payload("Star TSP (USB 0003)", {}, {}, kEscPos),
       "ok",
       {"open_file \\\\.\\USB001 (share read/write)"},
       {"port USB001 Star TSP143"},
       {"[Print] Windows: direct USB ESC/POS"}},
      {"a leftover product-named queue goes to the first USB printer that is not the label printer",
       {piece("detong_usb"), piece("star_usb"), usbdk()},
       payload("Halvorine POS Star", {}, {}, kEscPos),
       "ok",
       {"usb_open 0519:0003"},
       {"usb 0519:0003 Star TSP143"}},
  };
  for (const RouteCase& c : cases) {
    // Adds the row's label to failure messages, which would otherwise all point at the same lines.
    SCOPED_TRACE(c.label);
    auto loaded = SimMachine::load(machine(c.machine), {});
    // Stops the whole test, not just this row, because there is no machine to run on.
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto sim = std::move(loaded.value());
    {
      // Session and port slots are new for each row, so no open device or remembered port leaks
      // into the next. They are declared before the state that is built from them, and the block
      // destroys all three before the journal is read, so calls made during their teardown would
      // be in it.
      UsbSessionSlot session;
      StarPortSlot port;
      UsbPrintState state{sim->platform(), session, port};
      const Status r = native_print(state, c.payload);
      if (c.result == "ok") {
        EXPECT_TRUE(r.ok()) << r.error();
      } else {
        // ASSERT rather than EXPECT, since the next line reads an error that a successful result
        // does not have.
        ASSERT_FALSE(r.ok());
        // The full text is compared, so rewording a message means changing its row as well.
        EXPECT_EQ(r.error(), c.result);
      }
    }
    // Checked for failed jobs too: a job may end in an error and still have to try its routes in
    // the right order.
    EXPECT_EQ(route_trace(*sim), c.trace);
    std::vector<std::string> jobs;
    for (const auto& j : sim->jobs()) jobs.push_back(j.route + " " + j.target);
    // Jobs show where bytes arrived, which can differ from the result: the row with a port that
    // takes 2 of 5 bytes expects an error and a port job.
    EXPECT_EQ(jobs, c.jobs);
    const auto lines = sim->log_lines();
    // Each wanted line must appear in full somewhere in the log; other lines and their order are
    // not checked.
    for (const std::string& want : c.log_has) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "missing log line: " << want;
    }
    // The flag covers the whole test, so after the first failing row the later rows print their
    // logs as well.
    if (testing::Test::HasFailure()) {
      for (const auto& l : lines) std::cerr << "  log: " << l << "\n";
    }
  }
}

}  // namespace
}  // namespace halvorine::print
