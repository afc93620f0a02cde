/*
 * Checks a timestamp strictly and writes it again in the display form. A cursor walks the text
 * from left to right, moving on only when the expected characters are there, and any mismatch or
 * leftover text ends in the same error quoting the input. The time is never converted to another
 * zone.
 */
#include "updater/feed_date.h"

#include <cstdio>

namespace halvorine::updater {
namespace {

struct Cursor {
  std::string_view s;
  size_t pos = 0;

  // Reads exactly n digits. On failure the position stays put, but out may already hold part of a
  // number.
  bool digits(size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = s[pos + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
  }
  bool one_of(std::string_view chars, char* seen = nullptr) {
    if (pos >= s.size() || chars.find(s[pos]) == std::string_view::npos) return false;
    if (seen) *seen = s[pos];
    ++pos;
    return true;
  }
  bool at_end() const { return pos == s.size(); }
};

// The month must be 1 to 12, as it indexes the table. The caller's range check tests the month
// first and stops there if it is wrong.
int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Result<std::string> format_feed_date(std::string_view text) {
  auto invalid = [&] { return fail("invalid pub_date \"" + std::string(text) + "\""); };
  Cursor c{text};
  int year, month, day, hour, minute, second;
  if (!c.digits(4, year) || !c.one_of("-") || !c.digits(2, month) || !c.one_of("-") || !c.digits(2, day) ||
      !c.one_of("Tt ") || !c.digits(2, hour) || !c.one_of(":") || !c.digits(2, minute) || !c.one_of(":") ||
      !c.digits(2, second))
    return invalid();
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return invalid();

  std::string fraction;
  if (c.one_of(".")) {
    while (c.pos < text.size() && text[c.pos] >= '0' && text[c.pos] <= '9') fraction += text[c.pos++];
    if (fraction.empty()) return invalid();
    // Further digits are cut off, not rounded. The zeros are trimmed afterwards, so "120" becomes
    // "12" and "000" ends up as "0".
    if (fraction.size() > 9) fraction.resize(9);  // nanoseconds are the finest the feed can carry
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (fraction.empty()) fraction = "0";

  char sign = '+';
  int off_hour = 0, off_minute = 0;
  if (!c.one_of("Zz")) {
    if (!c.one_of("+-", &sign) || !c.digits(2, off_hour) || !c.one_of(":") || !c.digits(2, off_minute) ||
        off_hour > 23 || off_minute > 59)
      return invalid();
    // An offset of -00:00 is written as +00:00.
    if (off_hour == 0 && off_minute == 0) sign = '+';
  }
  if (!c.at_end()) return invalid();

  char out[64];
  // The longest result has 39 characters, with a two-digit hour and nine fraction digits, so the
  // buffer holds it.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", year, month, day, hour,
                minute, second, fraction.c_str(), sign, off_hour, off_minute);
  return std::string(out);
}

}  // namespace halvorine::updater
