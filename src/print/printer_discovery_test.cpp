/*
 * Checks discovery against simulated machines described by short JSON texts, mostly as tables of
 * machine and expected result. The list tests cover merging, hiding of duplicates and the exact
 * advice given when nothing is found. The others pin the JSON form, the choice of the Star queue
 * and what is logged when enumeration fails. Messages are compared word for word, so a change of
 * wording in the code has to be made here too.
 */
#include "print/printer_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print/sim_test_support.h"

namespace halvorine::print {
namespace {

using ::testing::ElementsAre;
using testing::sim_machine;
using testing::usb_devices_json;

// Device descriptions to be joined with commas inside `usb_devices_json`. The mouse has a vendor
// id that discovery does not know, so it must never appear in a list.
constexpr const char* kStar3 = R"({"vendor_id":"0x0519","product_id":"0x0003"})";
constexpr const char* kDetong = R"({"vendor_id":"0x0483","product_id":"0x5A16"})";
constexpr const char* kMouse = R"({"vendor_id":"0x046D","product_id":"0xC077"})";

// The default is the text for status 0, which is what the machines below expect for a queue that
// gives no status.
PrinterListEntry queue(std::string name, std::string status = "Ready") {
  return {std::move(name), std::move(status), "spooler"};
}
PrinterListEntry usb(std::string name) {
  return {std::move(name), "USB connected (driverless)", "usb"};
}

TEST(ListPrinters, MergesQueuesAndUsbPrinters) {
  struct Case {
    const char* what;
    std::string machine;
    std::vector<PrinterListEntry> expected;
  };
  // Status 129 is neither 0 nor 2, so it is shown as a number. The two equal Star devices collapse
  // into one entry because their names match. With the spooler failing, the DeTong printer alone
  // makes the call succeed. The last machine has the device but no UsbDk service, so only the
  // queue remains.
  const Case cases[] = {
      {"statuses",
       R"j({"printers":[{"name":"Star TSP100 Cutter (TSP143)"},{"name":"Broken","status":2},
                                   {"name":"Paused","status":129},{"name":"Microsoft XPS Document Writer"}]})j",
       {queue("Star TSP100 Cutter (TSP143)"), queue("Broken", "Error — Re-scan in Settings → Hardware"),
        queue("Paused", "Status code: 129")}},
      {"two identical Star printers and a mouse",
       "{" + usb_devices_json(std::string(kStar3) + "," + kStar3 + "," + kMouse + "," + kDetong) + "}",
       {usb("Star TSP (USB 0003)"), usb("DeTong DP30P (USB 5A16)")}},
      {"a queue of the same name hides the USB entry",
       R"j({"printers":[{"name":"Star TSP (USB 0003)"}],)j" +
           usb_devices_json(std::string(kStar3) + "," + kDetong) + "}",
       {queue("Star TSP (USB 0003)"), usb("DeTong DP30P (USB 5A16)")}},
      {"spooler stopped, DeTong attached",
       R"({"printers":[{"name":"Star"}],"enum_printers":{"error":1722},)" + usb_devices_json(kDetong) + "}",
       {usb("DeTong DP30P (USB 5A16)")}},
      {"UsbDk missing hides USB printers",
       R"({"printers":[{"name":"Office"}],"usb":{"devices":[)" + std::string(kDetong) + "]}}",
       {queue("Office")}},
  };
  for (const auto& c : cases) {
    auto m = sim_machine(c.machine);
    auto list = list_printers(m->platform());
    ASSERT_TRUE(list.ok()) << c.what << ": " << list.error();
    EXPECT_EQ(list.value(), c.expected) << c.what;
  }
}

TEST(ListPrinters, FailsWithAdviceWhenNothingIsFound) {
  // The first machine enumerates well but has only virtual printers, so no spooler note is added.
  // In the second the note lacks a final full stop and gets one before "Also"; in the third, the
  // empty machine, the note already has it and gets only a space.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"printers":[{"name":"Microsoft Print to PDF"},{"name":"Microsoft XPS Document Writer"}]})",
       "No printers found. Make sure the Star thermal printer is connected via USB and powered on."},
      {R"({"printers":[{"name":"Star"}],"enum_printers":{"error":1722}})",
       "EnumPrintersW failed (error 1722). Spooler may not be running. Try: net start spooler. Also, no Star "
       "USB "
       "printer detected via USB. Make sure the printer is plugged in and powered on."},
      {R"({})",
       "No Windows printers found. The Star driver may not be installed. Also, no Star USB printer detected "
       "via USB. "
       "Make sure the printer is plugged in and powered on."},
  };
  for (const auto& [machine, message] : cases) {
    auto m = sim_machine(machine);
    auto list = list_printers(m->platform());
    // Stops here on a success, since the next line reads the error.
    ASSERT_FALSE(list.ok()) << machine;
    EXPECT_EQ(list.error(), message);
  }
}

TEST(PrintersJson, LeavesOutAnAbsentKind) {
  const auto j = printers_json({queue("A"), {"B", "Ready", std::nullopt}});
  // Comparing the dumped text also pins the key order: name, status, kind, as they are inserted. A
  // JSON type that sorts its keys would fail here.
  EXPECT_EQ(j.dump(), R"([{"name":"A","status":"Ready","kind":"spooler"},{"name":"B","status":"Ready"}])");
}

TEST(FindStarQueueName, PrefersARealStarQueueOverALeftoverOne) {
  // In the first machine the leftover queue and the virtual printer with "Star" in its name both
  // come before the real queue and must be passed over. The second has only a leftover, which is
  // then accepted. The third has no Star queue of either sort.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"j({"printers":[{"name":"Halvorine POS Star"},{"name":"Star Print to PDF"},{"name":"Star TSP100 Cutter (TSP143)"}]})j",
       "Star TSP100 Cutter (TSP143)"},
      {R"({"printers":[{"name":"Microsoft Print to PDF"},{"name":"Halvo POS Star"}]})", "Halvo POS Star"},
      {R"({"printers":[{"name":"HP LaserJet"}]})", std::nullopt},
  };
  for (const auto& [machine, expected] : cases) {
    auto m = sim_machine(machine);
    EXPECT_EQ(find_star_queue_name(m->platform()), expected) << machine;
  }
}

TEST(EnumPrinterNames, LogsAFailedEnumerationAndGivesNothing) {
  auto m = sim_machine(R"({"printers":[{"name":"A"}],"enum_printers":{"error":1722}})");
  EXPECT_TRUE(enum_printer_names(m->platform()).empty());
  EXPECT_THAT(m->log_lines(), ElementsAre("[Print] EnumPrintersW failed (1722)"));
  // Zero needed bytes also gives an empty list, but without a log line, unlike the failed call
  // above.
  auto empty = sim_machine(R"({"printers":[{"name":"A"}],"enum_printers":{"needed_zero":true}})");
  EXPECT_TRUE(enum_printer_names(empty->platform()).empty());
  EXPECT_TRUE(empty->log_lines().empty());
}

}  // namespace
}  // namespace halvorine::print
