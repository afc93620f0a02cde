#pragma once
// The feed's publication time (RFC 3339) and the text form the pages receive in `update-available`.
#include <string>
#include <string_view>

#include "core/result.h"

namespace halvorine::updater {

// "2026-11-10T17:40:00.199Z" becomes "2026-11-10 17:40:00.199 +00:00:00": the hour unpadded, the
// fraction without trailing zeros but with at least one digit, and the feed's own offset kept.
Result<std::string> format_feed_date(std::string_view rfc3339);

}  // namespace halvorine::updater
