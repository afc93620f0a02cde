/*
 * Turns the JSON text of an update feed into a Feed, checking the fields in order and returning at
 * the first one that is unusable. The version and the platforms object are required, while notes
 * and date may be missing. A bad platform entry doesn't fail the feed but is recorded in its own
 * problem field.
 */
#include "updater/feed.h"

#include "core/json.h"
#include "updater/feed_date.h"

namespace halvorine::updater {

Result<Feed> parse_feed(std::string_view json_text) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // line tests.
  Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the update feed is not a JSON object");
  Feed feed;

  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return fail("the update feed has no version");
  feed.version_text = version->get<std::string>();
  auto parsed = parse_semver(feed.version_text);
  if (!parsed) return fail("the update feed's version: " + parsed.error());
  feed.version = parsed.value();

  // A null counts as absent here and for the date, but a value of another type fails the feed.
  if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return fail("the update feed's notes are not text");
    feed.notes = notes->get<std::string>();
  }
  if (auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    if (!date->is_string()) return fail("the update feed's pub_date is not text");
    auto text = format_feed_date(date->get<std::string>());
    if (!text) return fail("the update feed's " + text.error());
    feed.pub_date = date->get<std::string>();
    feed.pub_date_text = text.value();
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return fail("the update feed has no platforms");
  for (auto& [target, entry] : platforms->items()) {
    // The entry is created before it is checked, so a malformed target still appears in the map
    // with its reason, distinct from a target the feed doesn't list.
    FeedPlatform& platform = feed.platforms[target];
    auto url = entry.is_object() ? entry.find("url") : entry.end();
    auto signature = entry.is_object() ? entry.find("signature") : entry.end();
    // The order matters: each iterator is compared with end() before it is dereferenced.
    if (!entry.is_object() || url == entry.end() || !url->is_string() || signature == entry.end() ||
        !signature->is_string()) {
      platform.problem = "the update feed's entry for " + target + " needs a url and a signature";
      continue;
    }
    platform.url = url->get<std::string>();
    platform.signature = signature->get<std::string>();
  }
  return feed;
}

}  // namespace halvorine::updater
