/*
 * Runs the whole diagnosis on simulated machines described in JSON and compares the report with
 * the expected text. One machine has something for nearly every section, one has no matching
 * device, and one is empty, so the fallback lines are reached too. The last test keeps the queues
 * fixed and varies the requested name to follow the choice of the probed queue. Because the lines
 * are compared in full and in order, moving a section or changing its wording fails here.
 */
#include "print/print_diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print/sim_test_support.h"

namespace halvorine::print {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::sim_machine;

// Covers the found path of the sections together with the awkward data they must cope with:
// mixed-case ids, a port with spaces around it, a value of the wrong type and an instance without
// values.
TEST(WindowsPrintDiagnose, ReportsEveryStarSource) {
  // Instance A1 reports USB003, which an office queue holds as "usb003", so it must lose to USB001
  // from B2. Problem is a REG_SZ here and must print as "(none)". The VID_0483 device may appear
  // in the USB list but not among the VID 0519 instances.
  auto m = sim_machine(R"j({
    "printers": [{"name":"Star TSP100 Cutter (TSP143)","port":"USB001"}, {"name":"HP LaserJet 400","port":"usb003"},
                 {"name":"Canon Office","open_error":5}, {"name":"Halvorine POS Star","port":"USB002"}],
    "registry": {
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A1\\Device Parameters": {"PortName":"USB003"},
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A1": {"Service":"usbprint","ConfigFlags":0,
                                                                     "Problem":{"type":"REG_SZ","value":"0"}},
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_0519&pid_0005\\B2\\Device Parameters": {"PortName":" USB001 "},
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\C3": {},
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5A16\\D4": {"Service":"none"},
      "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\StarTSP143\\7&1&0&USB001\\Device Parameters": {"PortName":"USB001"}
    },
    "usbprint_interfaces": ["\\\\?\\usb#VID_0519&pid_0003#A1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                            "\\\\?\\usb#vid_04b8&pid_0202#X#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"],
    "services": {"UsbDk": {"installed": true}},
    "files": ["C:/Apps/POS/drivers/UsbDk_1.0.22_x64.msi"],
    "sc": [{"args":["query","UsbDk"],"exit_code":0,"stdout":"\r\nSERVICE_NAME: UsbDk \r\n        STATE              : 1  STOPPED \r\n"}],
    "powershell": [{"contains":"Get-PnpDeviceProperty",
                    "stdout":"instance=USB\\VID_0519&PID_0003\\A1\r\n\r\nstatus=OK problem=0 class=USB service=usbprint name=Star TSP143\r\n"}],
    "usb": {"devices": [{"vendor_id":"0x0519","product_id":"0x0003"}, {"vendor_id":"0x0483","product_id":"0x5A16"}]}
  })j");
  const auto d = windows_print_diagnose(m->platform(), std::nullopt, {"C:/Apps/POS/drivers"});
  // A1 and C3 lie under one device key, so both come before B2, although B2 stands ahead of C3 in
  // the description. The queue with open_error 5 is listed but has no port line. Blank lines in
  // the PowerShell and sc output are gone, and the sc lines are trimmed.
  EXPECT_THAT(
      d.lines,
      ElementsAreArray(std::vector<std::string>{
          "Spooler queue count: 4",
          "  spooler: Star TSP100 Cutter (TSP143)",
          "  spooler: HP LaserJet 400",
          "  spooler: Canon Office",
          "  spooler: Halvorine POS Star",
          "Star spooler pick: Star TSP100 Cutter (TSP143)",
          "Star spooler port: USB001",
          "Office printer port: HP LaserJet 400 -> usb003",
          "  usb enum: Star TSP (USB 0003)",
          "  usb enum: DeTong DP30P (USB 5A16)",
          "Star USB port (VID 0519): USB001",
          "--- Star devices (VID 0519, registry) ---",
          "instance=USB\\VID_0519&PID_0003\\A1 service=usbprint ConfigFlags=0 Problem=(none) PortName=USB003",
          "instance=USB\\VID_0519&PID_0003\\C3 service=(none) ConfigFlags=(none) Problem=(none) "
          "PortName=(none)",
          "instance=USB\\vid_0519&pid_0005\\B2 service=(none) ConfigFlags=(none) Problem=(none) "
          "PortName=USB001",
          "--- Star USB00x ports (VID 0519) ---",
          "  USB003 — office printer port (not the Star)",
          "  USB001 — not an office port",
          "--- Star USB print interface ---",
          "  \\\\?\\usb#VID_0519&pid_0003#A1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
          "Enum\\USBPRINT port: USB001",
          "--- Star PnP (PowerShell) ---",
          "instance=USB\\VID_0519&PID_0003\\A1",
          "status=OK problem=0 class=USB service=usbprint name=Star TSP143",
          "Halvo queue present: Halvorine POS Star — not deleted on scan or print. Settings → Hardware → "
          "Remove Halvo Star queue.",
          "UsbDk installed: true",
          "USB support installer: C:/Apps/POS/drivers/UsbDk_1.0.22_x64.msi (refused: not the installer "
          "shipped "
          "with this app)",
          "--- UsbDk service ---",
          "sc query: SERVICE_NAME: UsbDk",
          "sc query: STATE              : 1  STOPPED",
          "sc start UsbDk: Could not start the UsbDk service (access denied). Run Halvorine POS as "
          "administrator to start the USB service, or from an elevated command prompt: sc start UsbDk.",
          "Note: sc start needs administrator rights. Access denied here does not mean the service is "
          "missing.",
          "OpenPrinter probe: OK",
      }));
  // Compares the dumped text rather than parsed values, which also pins the order of the keys. The
  // lines were checked above, so they are taken from the result itself.
  EXPECT_EQ(
      diagnostics_json(d).dump(),
      R"j({"spooler_queues":["Star TSP100 Cutter (TSP143)","HP LaserJet 400","Canon Office","Halvorine POS Star"],)j"
      R"j("star_spooler_queue":"Star TSP100 Cutter (TSP143)",)j"
      R"j("usb_enumeration_printers":["Star TSP (USB 0003)","DeTong DP30P (USB 5A16)"],"usbdk_installed":true,)j"
      R"j("installer_available":false,"requested_printer":"(none)","is_libusb_style_name":false,)j"
      R"j("spooler_has_requested_queue":false,"resolved_spooler_name":null,"open_spooler_ok":true,)j"
      R"j("open_spooler_error":null,"usb_direct_probe_ok":false,"usb_direct_probe_error":null,"lines":)j" +
          Json(d.lines).dump() + "}");
  // The journal is filtered to opening a USB device, sending to it, writing a file and starting a
  // document; an entry of one of these kinds would mean that the diagnosis touched a printer.
  EXPECT_TRUE(m->journal_text({"usb_open", "bulk_out", "write_file", "start_doc"}).empty())
      << "the diagnosis opens no device and prints nothing";
}

// Each section must print its own "nothing found" line, so support can tell an empty result from a
// section that did not run.
TEST(WindowsPrintDiagnose, MachineWithoutStarDevices) {
  // The root hub entry makes Enum\USB exist, so the walk opens it and finds no match. The sc
  // output holds just white space, which must lead to the line with exit code 1060.
  auto m = sim_machine(R"j({
    "registry": {"SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\4&1": {}},
    "sc": [{"args":["query","UsbDk"],"exit_code":1060,"stdout":"  \r\n"}],
    "powershell": [{"contains":"Get-PnpDeviceProperty","stdout":"PnP: no device with VID_0519\r\n"}]
  })j");
  // The USB-style name sends the probe to the Star queue, and as there are no queues at all, no
  // target is left.
  const auto d = windows_print_diagnose(m->platform(), "Star TSP (USB 0003)");
  EXPECT_THAT(
      d.lines,
      ElementsAre(
          "Spooler queue count: 0", "Star spooler pick: (none)", "Star USB port (VID 0519): (not found)",
          "--- Star devices (VID 0519, registry) ---", "No Enum\\USB\\VID_0519* device instances.",
          "--- Star USB00x ports (VID 0519) ---", "No USB00x PortName under Device Parameters for VID 0519.",
          "--- Star USB print interface ---", "No present GUID_DEVINTERFACE_USBPRINT device for VID 0519.",
          "Enum\\USBPRINT Star ports: (none)", "--- Star PnP (PowerShell) ---",
          "PnP: no device with VID_0519", "Halvo queue: (none)", "UsbDk installed: false",
          "USB support installer: (not found)", "--- UsbDk service ---",
          "sc query UsbDk: (no output, exit 1060)",
          "sc start UsbDk: UsbDk service is not installed. Use Settings → Hardware → Install "
          "USB support.",
          "Note: sc start needs administrator rights. Access denied here does not mean the "
          "service is missing.",
          "OpenPrinter probe: FAIL — No spooler queue to probe"));
  EXPECT_EQ(d.open_spooler_error, "No spooler queue to probe");

  // With no registry entries the Enum\USB key itself cannot be opened, and with no PowerShell
  // answer there is not even the script's own "no device" line. Both texts differ from those of
  // the machine above.
  auto bare = sim_machine("{}");
  const auto lines = windows_print_diagnose(bare->platform(), std::nullopt).lines;
  EXPECT_THAT(lines, ::testing::Contains("Could not open Enum\\USB."));
  EXPECT_THAT(lines, ::testing::Contains("Get-PnpDevice returned nothing for VID 0519."));
}

// Each row gives a name and what must follow from it: the name shown, whether it is USB-style,
// whether a queue has exactly that name, the queue it resolves to and the error of the probe.
TEST(WindowsPrintDiagnose, RequestedNameChoosesTheProbe) {
  const std::string queues =
      R"j([{"name":"Microsoft Print to PDF"},{"name":"Star TSP100 Cutter (TSP143)"},{"name":"Office"},
          {"name":"Broken","open_error":5}])j";
  struct Case {
    std::optional<std::string> name;
    std::string requested;
    bool usb_style;
    bool has_queue;
    std::optional<std::string> resolved;
    std::optional<std::string> probe_error;
  };
  // The first four rows are ways of asking for nothing. "office" differs from its queue in case,
  // so has_queue is false but it resolves to "Office". " Office " with spaces matches no queue and
  // falls back to the Star queue. "Broken" exists, so it is probed itself and its error 5 is
  // reported instead of trying another queue.
  const Case cases[] = {
      {std::nullopt, "(none)", false, false, std::nullopt, std::nullopt},
      {"", "(none)", false, false, std::nullopt, std::nullopt},
      {"   ", "(none)", false, false, std::nullopt, std::nullopt},
      {"(none)", "(none)", false, false, std::nullopt, std::nullopt},
      {"Star TSP (USB 0003)", "Star TSP (USB 0003)", true, false, "Star TSP100 Cutter (TSP143)",
       std::nullopt},
      {"Office", "Office", false, true, std::nullopt, std::nullopt},
      {"office", "office", false, false, "Office", std::nullopt},
      {" Office ", " Office ", false, false, "Star TSP100 Cutter (TSP143)", std::nullopt},
      {"Broken", "Broken", false, true, std::nullopt, "OpenPrinterW error 5"},
  };
  for (const auto& c : cases) {
    // A new machine per row keeps one diagnosis from affecting the next.
    auto m = sim_machine(R"({"printers":)" + queues + "}");
    const auto d = windows_print_diagnose(m->platform(), c.name);
    // The quotes make names that differ in spaces distinguishable in a failure message.
    const std::string what = c.name ? "'" + *c.name + "'" : "no name";
    EXPECT_EQ(d.requested_printer, c.requested) << what;
    EXPECT_EQ(d.is_libusb_style_name, c.usb_style) << what;
    EXPECT_EQ(d.spooler_has_requested_queue, c.has_queue) << what;
    EXPECT_EQ(d.resolved_spooler_name, c.resolved) << what;
    EXPECT_EQ(d.open_spooler_ok, !c.probe_error) << what;
    EXPECT_EQ(d.open_spooler_error, c.probe_error) << what;
    // The probe result closes the report, so the last line must agree with the two fields checked
    // above.
    EXPECT_EQ(d.lines.back(),
              c.probe_error ? "OpenPrinter probe: FAIL — " + *c.probe_error : "OpenPrinter probe: OK")
        << what;
    // windows_print_diagnose does not assign these three fields, so they hold their defaults
    // whatever name was asked for.
    EXPECT_FALSE(d.installer_available);
    EXPECT_FALSE(d.usb_direct_probe_ok);
    EXPECT_FALSE(d.usb_direct_probe_error);
  }
}

}  // namespace
}  // namespace halvorine::print
