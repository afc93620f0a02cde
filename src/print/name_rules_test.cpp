/*
 * Checks the printer name rules against fixed tables. The first test runs each name through seven
 * functions, so a changed word list shows up in every rule it touches, not just the one being
 * edited. The second test checks which queue is picked from a list. The rules are pure functions
 * of their input, so the tests need no printers and share no state.
 */
#include "print/name_rules.h"

#include <gtest/gtest.h>

namespace halvorine::print {
namespace {

// Rows are filled by position, and the five flags have the same type, so swapping two of them
// still compiles. An empty usb_number or target means that the function must return nullopt, while
// a target with an empty product means any product of that vendor.
struct NameCase {
  const char* name;
  bool is_virtual, detong, leftover, office, usb_style;
  std::optional<std::uint16_t> usb_number;
  std::optional<UsbTarget> target;
};

// Taken from the header, so the table follows a change of the vendor ids and does not test the
// numbers themselves.
constexpr std::uint16_t kStar = kStarVendorId;
constexpr std::uint16_t kDetong = kDetongVendorId;

// One row per name: every rule's answer for it.
// clang-format off
const NameCase kNames[] = {
    // name                           virt   detong leftov office usbsty usb number  target
    {"Microsoft Print to PDF",        true,  false, false, false, false, {}, {}},
    {"Send To OneNote 2016",          true,  false, false, false, false, {}, {}},
    {"Microsoft XPS Document Writer", true,  false, false, false, false, {}, {}},
    {"PDF Printer",                   false, false, false, false, false, {}, {}},
    {"HP LaserJet 400",               false, false, false, true,  false, {}, {}},
    {"HPLaserJet",                    false, false, false, false, false, {}, {}},
    {"Star TSP143 on HP port",        false, false, false, false, false, {}, UsbTarget{kStar, {}}},
    {"Loki Receipt",                  false, false, false, true,  false, {}, {}},
    {"EPSON TM-T20",                  false, false, false, true,  false, {}, {}},
    {"Halvorine POS Star",            false, false, true,  false, false, {}, UsbTarget{kStar, {}}},
    {"halvo pos star (Copy 1)",       false, false, true,  false, false, {}, UsbTarget{kStar, {}}},
    {"Star TSP (USB 0003)",           false, false, false, false, true,  0x0003, UsbTarget{kStar, 0x0003}},
    {"star tsp (usb 0003)",           false, false, false, false, true,  0x0003, UsbTarget{kStar, 0x0003}},
    {"DeTong DP30P (USB 5A16)",       false, true,  false, false, true,  0x5A16, UsbTarget{kDetong, 0x5A16}},
    {"DeTong DP30P",                  false, true,  false, false, true,  {}, UsbTarget{kDetong, {}}},
    {"DeTong Star mix",               false, true,  false, false, true,  {}, UsbTarget{kDetong, {}}},
    {"usb 5a16",                      false, false, false, false, true,  0x5A16, UsbTarget{kStar, 0x5A16}},
    {"Receipt (USB 7510)",            false, false, false, false, true,  0x7510, UsbTarget{kStar, 0x7510}},
    {"USB Printer 04B8:0202",         false, false, false, false, false, {}, {}},
    {"TSP100",                        false, false, false, false, false, {}, UsbTarget{kStar, {}}},
    {"Star TSP100",                   false, false, false, false, false, {}, UsbTarget{kStar, {}}},
    {"Star on usb hub",               false, false, false, false, true,  {}, UsbTarget{kStar, {}}},
    // The number parse: a sign, leading zeros, trailing ")" only after the blanks, range.
    {"Label (USB +00ff)",             false, false, false, false, true,  0x00FF, UsbTarget{kStar, 0x00FF}},
    {"Label (USB 0003 )",             false, false, false, false, false, {}, {}},
    {"Label (USB 10000)",             false, false, false, false, false, {}, {}},
    {"Label (USB -1)",                false, false, false, false, false, {}, {}},
    {"Label (USB +)",                 false, false, false, false, false, {}, {}},
    {"Label USB ",                    false, false, false, false, false, {}, {}},
    // Letters whose case mapping lands on ASCII still match: the Kelvin sign lower-cases to "k".
    {"\xE2\x84\xAA" "YOCERA FS",      false, false, false, true,  false, {}, {}},
};
// clang-format on

TEST(NameRules, EveryRuleOverTheNameTable) {
  // Some rows fix side effects of substring matching: "Loki Receipt" counts as an office printer
  // because it contains "oki". Others fix limits: "USB 10000" is one past the 16-bit range and so
  // yields no number, no USB style and no target.
  for (const NameCase& c : kNames) {
    // Adds the printer name to each failure message, since the checks below share the same lines
    // for all rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_virtual_printer(c.name), c.is_virtual);
    EXPECT_EQ(is_detong_printer(c.name), c.detong);
    EXPECT_EQ(is_leftover_star_queue_name(c.name), c.leftover);
    EXPECT_EQ(is_office_printer_name(c.name), c.office);
    EXPECT_EQ(is_usb_style_name(c.name), c.usb_style);
    EXPECT_EQ(parse_usb_name(c.name), c.usb_number);
    // Compares vendor and product through the defaulted operator== of UsbTarget.
    EXPECT_EQ(usb_target_for_printer(c.name), c.target);
  }
}

// Position in the list decides, not how well a name fits: "mc-Print3" is picked ahead of "STAR
// TSP" because it comes first. In the first case a virtual and a leftover queue are passed over.
// "Star to PDF printer (Print to PDF)" shows that the virtual rule beats the word "star".
TEST(NameRules, PickStarQueueTakesTheFirstRealStarQueueInOrder) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> picked;
  } cases[] = {
      {{"Microsoft Print to PDF", "Halvorine POS Star", "Star TSP100 Cutter", "Star TSP650"},
       "Star TSP100 Cutter"},
      {{}, std::nullopt},
      {{"Star to PDF printer (Print to PDF)", "Brother HL"}, std::nullopt},
      {{"Brother HL", "mc-Print3", "STAR TSP"}, "mc-Print3"},
      {{"Halvo POS Star"}, std::nullopt},
  };
  // The expected text has the original case, so this also checks that the lowered copy is not what
  // comes back.
  for (const Case& c : cases) EXPECT_EQ(pick_star_queue(c.names), c.picked);
}

}  // namespace
}  // namespace halvorine::print
