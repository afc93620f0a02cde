#pragma once
// The signed update feed: version, notes, publication time and one installer entry per target.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "updater/semver.h"

namespace halvorine::updater {

struct FeedPlatform {
  std::string url;
  std::string signature;  // base64 of the installer's minisign signature file
  std::string problem;    // why the entry cannot be used; empty for a usable entry
};

struct Feed {
  SemVer version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;       // RFC 3339, as the feed wrote it
  std::optional<std::string> pub_date_text;  // the form the pages are shown
  std::map<std::string, FeedPlatform> platforms;
};

// Entries of other targets may be malformed without failing the feed: only the caller's entry matters.
Result<Feed> parse_feed(std::string_view json_text);

}  // namespace halvorine::updater
