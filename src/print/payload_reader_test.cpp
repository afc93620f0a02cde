/*
 * Checks the two ways print data enters the printing code: base64 text through base64_decode, and
 * JSON through read_native_print_payload. The tables compare whole error messages, so a reworded
 * refusal fails here even when the input is still refused. In both tables a null pointer picks the
 * branch: it marks a refusal in the base64 cases and an acceptance in the payload cases. The
 * remaining tests look at the values that come out.
 */
#include <gtest/gtest.h>

#include "print/base64.h"
#include "print/print_subsystem.h"

namespace halvorine::print {
namespace {

using json = Json;

// Unused bits must be zero: in "QR==" the R stands for 17, binary 010001, whose low four bits
// belong to no byte, so it is refused, while the second Q of "QQ==" (16, 010000) gives "A". A bad
// symbol is reported ahead of a bad length: "QUJD\n" has five characters, yet the error names
// symbol 10 at offset 4.
TEST(Base64, DecodesCanonicalTextAndRefusesTheRestWithTheCodecTexts) {
  struct Case {
    const char* text;
    const char* decoded;  // nullptr: refused
    const char* error;
  } cases[] = {
      {"", "", nullptr},
      {"QQ==", "A", nullptr},
      {"QUI=", "AB", nullptr},
      {"QUJD", "ABC", nullptr},
      {"QUJDRA==", "ABCD", nullptr},
      {"QUJD\nRA==", nullptr, "Invalid symbol 10, offset 4."},
      {"QUJD RA==", nullptr, "Invalid symbol 32, offset 4."},
      {"QUJD-A==", nullptr, "Invalid symbol 45, offset 4."},
      {"QQ==QUJD", nullptr, "Invalid symbol 61, offset 2."},
      {"QUJD\n", nullptr, "Invalid symbol 10, offset 4."},
      {"====", nullptr, "Invalid symbol 61, offset 0."},
      {"QQ=A", nullptr, "Invalid symbol 61, offset 2."},
      {"Q", nullptr, "Invalid input length: 1"},
      {"QUJDR", nullptr, "Invalid input length: 5"},
      {"QQ", nullptr, "Invalid padding"},
      {"QUI", nullptr, "Invalid padding"},
      {"QQ=", nullptr, "Invalid padding"},
      {"QR==", nullptr, "Invalid last symbol 82, offset 1."},
      {"QUJ=", nullptr, "Invalid last symbol 74, offset 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = base64_decode(c.text);
    if (c.decoded) {
      // ASSERT ends the test here, so value() is not read from a refused result.
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(std::string(r.value().begin(), r.value().end()), c.decoded);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Base64, EncodeRoundTrips) {
  std::vector<std::uint8_t> bytes;
  // The check runs before the push, so lengths 0 to 299 are covered, with 0, 1 and 2 padding
  // signs. As 37 is odd, n * 37 cut to a byte takes all 256 values within the first 256 steps.
  for (int n = 0; n < 300; ++n) {
    auto r = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), bytes);
    bytes.push_back(static_cast<std::uint8_t>(n * 37));
  }
}

// The payload may be an object with named fields or an array with the fields by position. Unknown
// keys are ignored, key case matters, and null is accepted for the optional texts but not for
// data. The number in "invalid length" is not simply the element count: arrays of one and of four
// elements both give 4.
TEST(PayloadReader, ReadsBothFormsAndRefusesWithTheReaderTexts) {
  struct Case {
    const char* json_text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {R"({"printer_name":"Star","data":[],"data_b64":"AQ==","png_b64":null,"kind":"usb","extra":1})",
       nullptr},
      {R"({"printer_name":"Star"})", nullptr},
      {R"(["Star",[1,2],null,null,null])", nullptr},
      {R"({"data":[]})", "missing field `printer_name`"},
      {R"({"Printer_Name":"Star"})", "missing field `printer_name`"},
      {R"({"printer_name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":1,"printer_name":5})", "invalid type: integer `1`, expected a string"},
      {R"({"printer_name":"Star","data":null})", "invalid type: null, expected a sequence"},
      {R"({"printer_name":"Star","data":"AQ=="})", "invalid type: string \"AQ==\", expected a sequence"},
      {R"({"printer_name":"Star","data":[1,256]})", "invalid value: integer `256`, expected u8"},
      {R"({"printer_name":"Star","data":[-1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"printer_name":"Star","data":[1.5]})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"printer_name":"Star","kind":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"printer_name":"Star","png_b64":{}})", "invalid type: map, expected a string"},
      {R"([])", "invalid length 0, expected struct NativePrintPayload with 5 elements"},
      {R"(["Star"])", "invalid length 4, expected struct NativePrintPayload with 5 elements"},
      {R"(["Star",[],null,null])", "invalid length 4, expected struct NativePrintPayload with 5 elements"},
      {R"([5])", "invalid type: integer `5`, expected a string"},
      {R"(["Star",[],null,null,null,null])", "invalid length 6, expected fewer elements in array"},
      {R"("Star")", "invalid type: string \"Star\", expected struct NativePrintPayload"},
      {R"(null)", "invalid type: null, expected struct NativePrintPayload"},
      {R"(2.0)", "invalid type: floating point `2.0`, expected struct NativePrintPayload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json_text);
    auto r = read_native_print_payload(json::parse(c.json_text));
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// Sends distinct values through both forms, so two fields swapped by the reader would show up.
TEST(PayloadReader, KeepsTheFieldValues) {
  auto r = read_native_print_payload(json::parse(
      R"({"printer_name":"Star TSP","data":[27,64],"data_b64":"AQ==","png_b64":null,"kind":"spooler"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().printer_name, "Star TSP");
  EXPECT_EQ(r.value().data, (std::vector<std::uint8_t>{27, 64}));
  EXPECT_EQ(r.value().data_b64, "AQ==");
  EXPECT_EQ(r.value().png_b64, std::nullopt);
  EXPECT_EQ(r.value().kind, "spooler");
  // The array order is printer_name, data, data_b64, png_b64, kind; "iVBO" in fourth place must
  // therefore land in png_b64.
  auto a = read_native_print_payload(json::parse(R"(["DeTong",[7],null,"iVBO","usb"])"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().data, (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(a.value().png_b64, "iVBO");
  EXPECT_EQ(a.value().kind, "usb");
}

}  // namespace
}  // namespace halvorine::print
