// Reads the `payload` argument of cmd_native_print. The refusal texts follow the wording the pages
// have always received: "missing field `…`", "invalid type: …, expected …", "invalid length …".
#include <charconv>
#include <string>

#include "print/print_subsystem.h"

namespace halvorine::print {
namespace {

using json = Json;

// Fixed notation without a precision gives the shortest digits that read back as the same double.
// The longest doubles need well under 400 characters, so the result is not checked.
std::string format_float(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  // Keeps a whole number recognisable as a float: 3.0 comes out of to_chars as "3" and leaves as
  // "3.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// How a JSON value is named when it is not what a field expects.
std::string unexpected(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      // The parser stores negative numbers as signed and the others as unsigned. Reading each in
      // its own type keeps values above the signed range correct.
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(v.get<double>()) + "`";
    case json::value_t::string:
      // Dumping the string as JSON adds the quotes and escapes. The replace handler swaps invalid
      // UTF-8 for a substitute character, where the default would throw in the middle of building
      // an error message.
      return "string " + json(v.get<std::string>()).dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

// For a null printer name this gives "invalid type: null, expected a string".
Failure invalid_type(const json& v, const char* expected) {
  return fail("invalid type: " + unexpected(v) + ", expected " + expected);
}

Result<std::string> read_string(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

// Null counts as "not given" and yields an empty optional; other values that are not strings are
// refused.
Result<std::optional<std::string>> read_optional_string(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  auto s = read_string(v);
  if (!s) return fail(s.error());
  return std::optional<std::string>(std::move(s.value()));
}

// Stops at the first bad element. Numbers outside 0 to 255, such as 256 or -1, are an invalid
// value; a float such as 1.0, a string or a boolean is an invalid type.
Result<std::vector<std::uint8_t>> read_bytes(const json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(v.size());
  for (const json& e : v) {
    if (e.is_number_unsigned() || e.is_number_integer()) {
      // Unsigned values are compared before any cast to signed, so a huge number cannot wrap into
      // the range.
      const bool in_range = e.is_number_unsigned()
                                ? e.get<std::uint64_t>() <= 255
                                : e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255;
      if (!in_range) return fail("invalid value: " + unexpected(e) + ", expected u8");
      bytes.push_back(static_cast<std::uint8_t>(e.get<std::int64_t>()));
    } else {
      return invalid_type(e, "u8");
    }
  }
  return bytes;
}

// Each field reader stores into the payload; fields are read in declaration order.
Status read_field(NativePrintPayload& p, int index, const json& v) {
  // The index is the field's position in kFields.
  switch (index) {
    case 0: {
      auto r = read_string(v);
      if (!r) return fail(r.error());
      p.printer_name = std::move(r.value());
      return done();
    }
    case 1: {
      // Unlike the optional strings below, this field does not accept null.
      auto r = read_bytes(v);
      if (!r) return fail(r.error());
      p.data = std::move(r.value());
      return done();
    }
    // Covers 2, 3 and 4, the three optional strings.
    default: {
      auto r = read_optional_string(v);
      if (!r) return fail(r.error());
      (index == 2 ? p.data_b64 : index == 3 ? p.png_b64 : p.kind) = std::move(r.value());
      return done();
    }
  }
}

// Also the element order when the payload comes as an array. Reordering it means changing
// read_field to match, and a new field also changes the count and the lengths checked below.
constexpr const char* kFields[] = {"printer_name", "data", "data_b64", "png_b64", "kind"};
constexpr int kFieldCount = 5;

}  // namespace

// Accepts an object with named fields or an array with the fields by position.
Result<NativePrintPayload> read_native_print_payload(const json& value) {
  NativePrintPayload p;
  if (value.is_object()) {
    // Fields are read in the order the page wrote them; unknown keys are skipped.
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (int i = 0; i < kFieldCount; ++i) {
        if (it.key() != kFields[i]) continue;
        // The first bad field ends the reading, so its error is reported even when printer_name is
        // missing too.
        if (auto s = read_field(p, i, it.value()); !s) return fail(s.error());
      }
    }
    // The only field an object must have; the others keep their defaults when absent.
    if (!value.contains("printer_name")) return fail("missing field `printer_name`");
    return p;
  }
  if (value.is_array()) {
    const std::size_t n = value.size();
    // The first four fields may run out; `kind` must be there (null allowed).
    if (n == 0) return fail("invalid length 0, expected struct NativePrintPayload with 5 elements");
    // Elements are read before the length is judged, so a bad element among the first five is
    // reported ahead of a wrong length.
    for (int i = 0; i < kFieldCount && static_cast<std::size_t>(i) < n; ++i) {
      if (auto s = read_field(p, i, value[static_cast<std::size_t>(i)]); !s) return fail(s.error());
    }
    if (n < 5) return fail("invalid length 4, expected struct NativePrintPayload with 5 elements");
    if (n > 5) return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return p;
  }
  return invalid_type(value, "struct NativePrintPayload");
}

}  // namespace halvorine::print
