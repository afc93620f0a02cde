/*
 * Checks the Star port search, the direct writes, the warm-up slot and the queue name lookup
 * against simulated machines described in JSON. Each test states the registry keys, printers,
 * PowerShell answers and openable device files it needs, then compares results with the journal of
 * simulated calls and the log lines. A device path that the JSON does not list fails to open with
 * error 2, which several tests use to force the next step.
 */
#include "print/star_ports.h"

#include <gtest/gtest.h>

#include "print/sim_test_support.h"
#include "print/spooler_jobs.h"

namespace halvorine::print {
namespace {

using Strings = std::vector<std::string>;

// Instances A and B both yield USB002 once A's spaces are trimmed, so it appears once. C is
// dropped for its LPT name and E for its vendor number. Under USBPRINT, H is passed over because
// "GenericPrinter" contains none of the accepted texts.
TEST(StarPorts, RegistrySearchesKeepUsbPortsOnceAndSkipOtherNames) {
  auto sim = testing::sim_machine(R"json({"registry": {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_0519&pid_0003\\A\\Device Parameters": {"PortName": "  USB002  "},
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\B\\Device Parameters": {"PortName": "USB002"},
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\C\\Device Parameters": {"PortName": "LPT1"},
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\D\\Device Parameters": {"PortName": {"type": "REG_BINARY", "hex": "550053004200300030003500"}},
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5A16\\E\\Device Parameters": {"PortName": "USB009"},
    "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\StarTSP143\\F\\Device Parameters": {"PortName": "USB003"},
    "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\StarTSP143\\G\\Device Parameters": {"PortName": {"type": "REG_BINARY", "hex": "550053004200300036003500"}},
    "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\GenericPrinter\\H\\Device Parameters": {"PortName": "USB004"}
  }, "usbprint_interfaces": ["\\\\?\\USB#VID_0519&PID_0003#A#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                             "\\\\?\\usb#vid_04b8&pid_0202#Z#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"]})json");
  ASSERT_TRUE(sim);
  platform::Platform& p = sim->platform();
  // Any value type is read under the USB class; the USB printing class takes text types only.
  EXPECT_EQ(star_port_from_usb_enum(p), (Strings{"USB002", "USB005"}));
  EXPECT_EQ(star_port_from_usbprint(p), (Strings{"USB003"}));
  // The second interface path has another vendor number and is left out. The first returns in its
  // original spelling, although the match itself ignores case.
  EXPECT_EQ(usbprint_interface_paths(p),
            (Strings{"\\\\?\\USB#VID_0519&PID_0003#A#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"}));
}

// The Brother queue's "usb003" enters the set in upper case, the Star queue is no office printer,
// and the HP queue has no port to add. "Usb003" is then dropped in spite of its spelling, while
// the other two ports keep their order.
TEST(StarPorts, OfficeQueuesClaimTheirPortsWhateverTheCase) {
  auto sim = testing::sim_machine(R"json({"printers": [{"name": "Brother HL-L2350DW", "port": "usb003"},
    {"name": "Star TSP100 Cutter (TSP143)", "port": "USB001"}, {"name": "HP LaserJet", "port": null}]})json");
  ASSERT_TRUE(sim);
  const std::set<std::string> office = office_printer_ports(sim->platform());
  EXPECT_EQ(office, (std::set<std::string>{"USB003"}));
  EXPECT_EQ(drop_office_ports({"USB001", "Usb003", "USB004"}, office), (Strings{"USB001", "USB004"}));
}

TEST(StarPorts, DevicePathWritesGoOutInPiecesOf4096) {
  auto sim = testing::sim_machine(R"json({"device_files": {"\\\\.\\USB001": {"printer": "Star"}}})json");
  ASSERT_TRUE(sim);
  ASSERT_TRUE(write_device_path(sim->platform(), "\\\\.\\USB001", std::vector<std::uint8_t>(10000, 7)));
  // 10,000 is twice 4096 plus 1808, so the journal must show two full pieces and a shorter last
  // one.
  EXPECT_EQ(sim->journal_text({"write_file"}), (Strings{"write_file \\\\.\\USB001 4096 -> wrote 4096",
                                                        "write_file \\\\.\\USB001 4096 -> wrote 4096",
                                                        "write_file \\\\.\\USB001 1808 -> wrote 1808"}));
  // USB009 has an accepted shape but is not in the machine's device files, so this exercises the
  // failing open and not the refusal of a path.
  const Status missing = write_device_path(sim->platform(), "\\\\.\\USB009", std::vector<std::uint8_t>{1});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Cannot open \\\\.\\USB009 (error 2)");
}

// No case lists device files, so an attempted open fails with error 2 and the final message shows
// which ports were tried. A port held by an office queue has no open error in the message, because
// it is skipped before the open.
TEST(StarPorts, OwnPortWriteReportsEachRefusalOnce) {
  // A fragment without the outer braces, so that each case can add its own printers or PowerShell
  // answer behind it.
  const std::string registry = R"json("registry": {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A\\Device Parameters": {"PortName": "USB001"}})json";
  struct Case {
    const char* label;
    std::string machine;
    std::string message;
    bool asked_powershell;
  } cases[] = {
      {"no Star port in the registry: PowerShell is not asked", "{}",
       "Star has no Windows USB port yet \u2014 UsbDk has to open it directly.", false},
      {"the port fails and PowerShell names the same port: one failure", "{" + registry + R"json(,
        "powershell": [{"contains": "PortName", "exit_code": 0, "stdout": "USB001\r\n"}]})json",
       "Cannot open \\\\.\\USB001 (error 2)", true},
      {"an office queue holds the port and PowerShell knows none", "{" + registry + R"json(,
        "printers": [{"name": "HP LaserJet 400", "port": "USB001"}]})json",
       "USB001 belongs to another printer; Windows reports no connected Star USB port", true},
      {"PowerShell names another port that fails", "{" + registry + R"json(,
        "powershell": [{"contains": "PortName", "exit_code": 0, "stdout": "USB007\r\n"}]})json",
       "Cannot open \\\\.\\USB001 (error 2); connected Star port: Cannot open \\\\.\\USB007 (error 2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto sim = testing::sim_machine(c.machine);
    ASSERT_TRUE(sim);
    const Status s = write_star_usb_port(sim->platform(), std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.message);
    // A journal entry for a started process stands for the PowerShell query, the last resort after
    // the registry ports. It must be absent when the registry gave no port at all.
    EXPECT_EQ(!sim->journal_text({"run"}).empty(), c.asked_powershell);
  }
}

// USB001 is missing from the device files, so its open fails and the warm-up moves on to USB002.
// USB003 could be opened as well but must not be reached.
TEST(StarPorts, WarmUpKeepsTheFirstPortThatOpensUntilOneReset) {
  auto sim = testing::sim_machine(R"json({"registry": {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A\\Device Parameters": {"PortName": "USB001"},
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0004\\B\\Device Parameters": {"PortName": "USB002"},
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0005\\C\\Device Parameters": {"PortName": "USB003"}},
    "device_files": {"\\\\.\\USB002": {"printer": "Star"}, "\\\\.\\USB003": {"printer": "Star"}}})json");
  ASSERT_TRUE(sim);
  StarPortSlot slot;
  preopen_star_usb_port(sim->platform(), slot);
  ASSERT_TRUE(slot.port);
  EXPECT_EQ(slot.port->path, "\\\\.\\USB002");
  preopen_star_usb_port(sim->platform(), slot);  // already holds a port: nothing more is opened
  // The two opens are the failed USB001 and the successful USB002, both from the first call.
  EXPECT_EQ(sim->journal_text({"open_file"}).size(), 2u);
  close_star_usb_port(sim->platform(), slot);
  // The slot is already empty here, so this call must neither close anything nor log a second
  // time.
  close_star_usb_port(sim->platform(), slot);
  const auto lines = sim->log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Print] Star USB port ready"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Print] Star USB port closed"), 1);
}

TEST(StarPorts, OnlyUsbPortsAndPrintInterfacesCountAsDevicePaths) {
  // A port needs digits after "USB": three and four are accepted, none and five are not, and case
  // does not matter. An interface path needs both the "usb#" start and the printing interface
  // identifier at its very end, so the rows that have just one of these, or text after the
  // identifier, are refused.
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {
      {"\\\\.\\USB001", true},
      {"\\\\.\\usb0010", true},
      {"\\\\?\\usb#vid_0519&pid_0003#a1#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}", true},
      {"\\\\.\\USB", false},
      {"\\\\.\\USB00001", false},
      {"\\\\.\\LPT1", false},
      {"\\\\.\\USB001\\..\\C:\\Windows\\win.ini", false},
      {"\\\\.\\C:\\temp\\receipt.prn", false},
      {"C:\\temp\\receipt.prn", false},
      {"\\\\?\\C:\\temp\\x#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", false},
      {"\\\\?\\usb#vid_0519&pid_0003#a1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\..\\..\\C:", false},
      {"\\\\?\\usb#vid_0519&pid_0003#a1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", false},
      {"\\\\server\\share\\USB001", false},
  };
  // The path is printed with a failure because the rows have no labels.
  for (const auto& c : cases) EXPECT_EQ(is_printer_device_path(c.path), c.accepted) << c.path;
}

// A port name is only text from the registry, the spooler or PowerShell: one that hides a file path is
// refused before it is opened, even where that file exists.
TEST(StarPorts, PortNamesThatAreFilePathsAreNeverOpened) {
  // The three bad names arrive by different routes: the registry, a queue's port and PowerShell's
  // answer. Each resulting device path is listed as openable, so a missing check would show up as
  // an open in the journal. The registry name begins with "USB" and therefore survives the
  // registry search, which leaves the refusal to the path check.
  auto sim = testing::sim_machine(R"json({"registry": {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A\\Device Parameters": {"PortName": "USB001\\..\\C:\\boot.ini"}},
    "printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "C:\\temp\\receipt.prn"}],
    "powershell": [{"contains": "PortName", "exit_code": 0, "stdout": "USB\\..\\C:\\temp\\receipt.prn\r\n"}],
    "device_files": {"\\\\.\\USB001\\..\\C:\\boot.ini": {"printer": "file"},
                     "\\\\.\\C:\\temp\\receipt.prn": {"printer": "file"},
                     "\\\\.\\USB\\..\\C:\\temp\\receipt.prn": {"printer": "file"}}})json");
  ASSERT_TRUE(sim);
  platform::Platform& p = sim->platform();
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const Status own = write_star_usb_port(p, bytes);
  ASSERT_FALSE(own.ok());
  // Both refusals appear because the PowerShell name differs from the registry one and is tried as
  // a new port.
  EXPECT_EQ(own.error(), not_a_printer_device_path("\\\\.\\USB001\\..\\C:\\boot.ini") +
                             "; connected Star port: " +
                             not_a_printer_device_path("\\\\.\\USB\\..\\C:\\temp\\receipt.prn"));
  const Status queue_port = write_printer_port(p, "Star TSP100 Cutter (TSP143)", bytes);
  ASSERT_FALSE(queue_port.ok());
  EXPECT_EQ(queue_port.error(), not_a_printer_device_path("\\\\.\\C:\\temp\\receipt.prn"));
  StarPortSlot slot;
  // The warm-up meets the same registry name and skips it silently, leaving the slot empty.
  preopen_star_usb_port(p, slot);
  EXPECT_FALSE(slot.port);
  // Checked last so that it covers the direct write, the queue's port and the warm-up together.
  EXPECT_TRUE(sim->journal_text({"open_file"}).empty());
}

// A match that differs only in case returns the installed spelling, also for the accented letters
// of the fifth row. A Star request with no exact match takes a real Star queue and passes over the
// PDF one. With no such queue the requested name comes back, with a hint in the log; a name that
// is not a Star's comes back without one.
TEST(SpoolerQueues, ResolveStarQueueTable) {
  struct Case {
    const char* queues;
    const char* requested;
    const char* resolved;
    const char* log;  // nullptr: no resolution line
  } cases[] = {
      {R"(["star tsp100 cutter"])", "Star TSP100 Cutter", "star tsp100 cutter", nullptr},
      {R"j(["Star PDF (Microsoft Print to PDF)", "Star TSP650"])j", "Star TSP (USB 0003)", "Star TSP650",
       "[Print] Windows: resolved 'Star TSP (USB 0003)' -> 'Star TSP650'"},
      {R"(["HP LaserJet 400"])", "Star TSP (USB 0003)", "Star TSP (USB 0003)",
       "[Print] Windows: no Star spooler queue for 'Star TSP (USB 0003)' \u2014 use direct USB in Settings "
       "\u2192 "
       "Hardware"},
      {R"(["HP LaserJet 400"])", "Receipt", "Receipt", nullptr},
      {"[\"M\u00E1y in \u1EA0B\"]", "m\u00E1y in \u1EA1b", "M\u00E1y in \u1EA0B", nullptr},
      {R"([])", "Anything", "Anything", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    std::string printers = "[";
    for (const auto& name : Json::parse(c.queues)) {
      // The comma goes in only once the text is longer than the opening bracket, so an empty list
      // stays valid JSON. Dumping the name restores its quotes and escapes.
      printers +=
          std::string(printers.size() > 1 ? "," : "") + R"({"name":)" + name.dump() + R"(,"port":"USB001"})";
    }
    auto sim = testing::sim_machine(R"({"printers":)" + printers + "]}");
    ASSERT_TRUE(sim);
    EXPECT_EQ(resolve_star_queue(sim->platform(), c.requested), c.resolved);
    const auto lines = sim->log_lines();
    if (c.log) {
      EXPECT_EQ(lines, (Strings{c.log}));
    } else {
      // An exact match, or a request unrelated to Star, must leave the log empty.
      EXPECT_TRUE(lines.empty());
    }
  }
}

}  // namespace
}  // namespace halvorine::print
