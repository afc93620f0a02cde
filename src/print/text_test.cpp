#include "print/text.h"

#include <gtest/gtest.h>

namespace halvorine::print {
namespace {

TEST(PrinterNameText, CaseMappingIsTheFullUnicodeMapping) {
  const struct {
    const char* text;
    const char* lower;
    const char* upper;
  } cases[] = {
      {"M\u00E1y in \u1EA0B", "m\u00E1y in \u1EA1b", "M\u00C1Y IN \u1EA0B"},  // Vietnamese
      {"Stra\u00DFe", "stra\u00DFe", "STRASSE"},                              // sharp s grows
      {"\u0130stanbul", "i\u0307stanbul", "\u0130STANBUL"},                   // dotted capital I
      {"\u03A3\u039F\u03A3", "\u03C3\u03BF\u03C2", "\u03A3\u039F\u03A3"},     // final sigma
      {"\u0531\u0580\u0574", "\u0561\u0580\u0574", "\u0531\u0550\u0544"},     // Armenian
      {"\u1C92\u1C94", "\u10D2\u10D4", "\u1C92\u1C94"},                       // Georgian Mtavruli
      {"\u212AYOCERA", "kyocera", "\u212AYOCERA"},                            // Kelvin sign
      {"\uFF33\uFF54\uFF41\uFF52", "\uFF53\uFF54\uFF41\uFF52", "\uFF33\uFF34\uFF21\uFF32"},  // full width
      {"Star \xFF TSP", "star \xFF tsp", "STAR \xFF TSP"},  // a byte that is not UTF-8 stays
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace halvorine::print
