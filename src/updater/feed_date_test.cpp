/*
 * Checks the date formatter from both sides: a table of accepted inputs with the exact text
 * expected, and a list of inputs that must be refused.
 */
#include "updater/feed_date.h"

#include <gtest/gtest.h>

namespace halvorine::updater {
namespace {

TEST(FeedDate, FormatsThePublicationTime) {
  // The pairs cover a missing or all-zero fraction shown as "0", trimmed zeros, an unpadded hour,
  // offsets of both signs, lower-case letters and a leap day.
  const std::pair<const char*, const char*> cases[] = {
      {"2026-11-10T17:40:00.199Z", "2026-11-10 17:40:00.199 +00:00:00"},
      {"2026-11-10T17:40:00Z", "2026-11-10 17:40:00.0 +00:00:00"},
      {"2026-11-10T17:40:00.000Z", "2026-11-10 17:40:00.0 +00:00:00"},
      {"2026-11-10T17:40:00.120Z", "2026-11-10 17:40:00.12 +00:00:00"},
      {"2026-11-10T07:05:09.5+05:30", "2026-11-10 7:05:09.5 +05:30:00"},
      {"2026-01-02T00:00:00-04:00", "2026-01-02 0:00:00.0 -04:00:00"},
      {"2024-02-29t23:59:59.123456789z", "2024-02-29 23:59:59.123456789 +00:00:00"},
  };
  for (const auto& [feed, shown] : cases) {
    auto text = format_feed_date(feed);
    ASSERT_TRUE(text) << feed << ": " << text.error();
    EXPECT_EQ(text.value(), shown) << feed;
  }
}

TEST(FeedDate, RefusesWhatIsNotAnRfc3339Time) {
  // Among these are a missing offset, month 13, 29 February in a common year, hour 24, a dot
  // without digits, an offset without its colon and trailing text.
  for (const char* feed :
       {"", "2026-11-10", "2026-11-10T17:40Z", "2026-11-10T17:40:00", "2026-13-01T00:00:00Z",
        "2025-02-29T00:00:00Z", "2026-11-10T24:00:00Z", "2026-11-10T17:40:00.Z", "2026-11-10T17:40:00+0530",
        "2026-11-10T17:40:00Z trailing"}) {
    EXPECT_FALSE(format_feed_date(feed)) << '"' << feed << '"';
  }
}

}  // namespace
}  // namespace halvorine::updater
