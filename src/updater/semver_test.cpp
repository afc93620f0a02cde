/*
 * Tests version ordering and strict parsing through tables of version strings. Each ordering row
 * is parsed, compared and also passed to is_newer, so the two functions are held to the same
 * expectation.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace halvorine::updater {
namespace {

struct OrderCase {
  const char* a;
  const char* b;
  int expected;  // sign of a compared with b
};

TEST(SemVer, OrdersVersions) {
  const OrderCase cases[] = {
      {"3.12.0", "3.11.423", 1},
      {"3.11.423", "3.11.423", 0},
      {"3.11.422", "3.11.423", -1},
      {"3.11.423", "3.9.999", 1},
      {"10.0.0", "9.99.99", 1},
      {"4.0.0", "3.99.999", 1},
      {"3.12.0-beta.1", "3.12.0", -1},
      {"3.12.0-beta.1", "3.11.423", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"3.12.0+build.7", "3.12.0", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_semver(c.a);
    auto b = parse_semver(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    auto order = compare(a.value(), b.value());
    // Reduces the ordering to -1, 0 or 1 so that it can be checked against the table's integer.
    int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(is_newer(a.value(), b.value()), c.expected > 0) << c.a << " vs " << c.b;
  }
}

TEST(SemVer, RefusesMalformedVersions) {
  // The last entry has the right form, but its patch number does not fit in 64 bits.
  for (const char* text : {"", "3.11", "3.11.423.1", "v3.11.423", "3.11.x", "03.11.423", "3.11.423-",
                           "3.11.423-01", "3.11.423+", "3..1", " 3.11.423", "3.11.99999999999999999999999"}) {
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
  }
  // Printing must give back the exact input, including the build part that comparison ignores.
  auto v = parse_semver("3.12.0-rc.2+sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v.value().to_string(), "3.12.0-rc.2+sha.5114f85");
}

}  // namespace
}  // namespace halvorine::updater
