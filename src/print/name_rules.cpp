/*
 * Classifies printers by searching their names for known words and for a USB number. The public
 * functions fold the case once and pass the lowered text to the lower_is_ helpers, which expect it
 * that way. Words match anywhere in a name, so the order of the checks decides when a name fits
 * several groups.
 */
#include "print/name_rules.h"

#include <initializer_list>

#include "print/text.h"

namespace halvorine::print {
namespace {

// Plain substring search: the words must be in lower case, and they also match inside longer
// words.
bool contains_any(std::string_view lower, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (contains(lower, w)) return true;
  }
  return false;
}

bool lower_is_virtual(std::string_view lower) {
  return contains_any(lower, {"microsoft print to pdf", "print to pdf", "onenote", "xps document"});
}
bool lower_is_detong(std::string_view lower) {
  return contains_any(lower, {"detong", "dp30"});
}
bool lower_is_leftover(std::string_view lower) {
  return contains_any(lower, {"halvorine pos star", "halvo pos star"});
}

// An unsigned 16-bit hexadecimal number: an optional "+", then hexadecimal digits only.
std::optional<std::uint16_t> parse_hex_u16(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Checked after each digit, so value never exceeds 0xFFFFF and cannot overflow. Leading zeros
    // are accepted in any number.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

bool has_star_word(std::string_view lower_name) {
  return contains_any(lower_name, {"star", "tsp", "mc-print"});
}

bool is_virtual_printer(std::string_view name) {
  return lower_is_virtual(to_lower(name));
}
bool is_detong_printer(std::string_view name) {
  return lower_is_detong(to_lower(name));
}
bool is_leftover_star_queue_name(std::string_view name) {
  return lower_is_leftover(to_lower(name));
}

bool is_office_printer_name(std::string_view name) {
  const std::string lower = to_lower(name);
  // These groups win over the brand words, so "Star TSP143 on HP port" is not an office printer.
  if (lower_is_virtual(lower) || lower_is_leftover(lower) || has_star_word(lower)) return false;
  // The blank in "hp " is part of the match: "HP LaserJet 400" fits, "HPLaserJet" does not.
  return contains_any(lower, {"brother", "hp ", "hewlett", "canon", "epson", "lexmark", "samsung", "xerox",
                              "ricoh", "konica", "dell", "kyocera", "oki"});
}

std::optional<std::uint16_t> parse_usb_name(std::string_view name) {
  const std::string upper = to_upper(name);
  const std::size_t at = upper.find("USB ");
  if (at == std::string::npos) return std::nullopt;
  // For "Star TSP (USB 0003)" this leaves "0003)", and the loop below makes it "0003". Blanks are
  // trimmed before the brackets, so "0003 )" keeps its blank and fails to parse. The view points
  // into upper, which must stay alive.
  std::string_view rest = trim(std::string_view(upper).substr(at + 4));
  while (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
  return parse_hex_u16(rest);
}

bool is_usb_style_name(std::string_view name) {
  const std::string lower = to_lower(name);
  if (lower_is_detong(lower)) return true;
  if (parse_usb_name(name)) return true;
  // Without a number, both words are needed: "Star on usb hub" passes, "TSP100" does not.
  return contains(lower, "star") && contains(lower, "usb");
}

std::optional<UsbTarget> usb_target_for_printer(std::string_view name) {
  const std::optional<std::uint16_t> product = parse_usb_name(name);
  const std::string lower = to_lower(name);
  // Must come before the Star test, so that "DeTong Star mix" gets the DeTong vendor.
  if (lower_is_detong(lower)) return UsbTarget{kDetongVendorId, product};
  // A USB number alone also means Star: "usb 5a16" gives that vendor with product 0x5A16.
  // "mc-print" is not among these words, so "mc-Print3" has no target.
  if (contains_any(lower, {"star", "tsp"}) || product) return UsbTarget{kStarVendorId, product};
  return std::nullopt;
}

std::optional<std::string> pick_star_queue(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string lower = to_lower(name);
    // The exclusions are needed because leftover names contain "star" themselves. The name is
    // returned in its original spelling.
    if (!lower_is_virtual(lower) && !lower_is_leftover(lower) && has_star_word(lower)) return name;
  }
  return std::nullopt;
}

}  // namespace halvorine::print
