/*
 * Checks how request paths are resolved and served from a fixture package, and how small hand-made
 * packages behave when a stream is damaged or the table is empty. Most cases go through serve and
 * compare the answer with a direct read of the entry expected. The resolver's log lines are
 * captured through the process-wide hook, which shows the fallbacks taken as well as the final
 * result. Files decoded ahead are held to the same answers as files decoded on request.
 */
#include "assets/asset_package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvorine::assets {
// Declared here because the header does not offer it; its definition has to be linked in.
const AssetPackage& fixture_asset_package();

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Collects log lines for as long as it lives. The hook is global and is cleared at the end, not
// restored, so two captures must not overlap; it also holds this object's address, so the object
// must not be copied or moved.
class LogCapture {
 public:
  LogCapture() {
    set_asset_log_hook([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { set_asset_log_hook(nullptr); }
  std::vector<std::string> lines;
};

struct ResolveCase {
  const char* path;
  const char* served_key;
  // Compared as a whole: an empty list asserts that the first lookup hit.
  std::vector<std::string> log;  // the resolver's debug lines, in order
};

TEST(Resolver, ServesEachPathFromTheEntryItNamesOrAFallback) {
  // In "/p%6Fs" the escape is 0x6F, the letter "o", so it behaves as "/pos". In "/caf%E9.txt" the
  // byte E9 opens a three-byte sequence that "." cannot continue, so it turns into one U+FFFD and
  // the path falls through to the start page.
  const ResolveCase cases[] = {
      {"/", "/index.html", {}},
      {"", "/index.html", {}},
      {"/index.html", "/index.html", {}},
      {"/downloads/windows/latest.json", "/downloads/windows/latest.json", {}},
      {"/about", "/about.html", {"Asset `/about` not found; fallback to /about.html"}},
      {"/404", "/404.html", {"Asset `/404` not found; fallback to /404.html"}},
      {"/pos",
       "/pos/index.html",
       {"Asset `/pos` not found; fallback to /pos.html",
        "Asset `/pos` not found; fallback to /pos/index.html"}},
      {"/pos/",
       "/pos/index.html",
       {"Asset `/pos` not found; fallback to /pos.html",
        "Asset `/pos` not found; fallback to /pos/index.html"}},
      {"/p%6Fs",
       "/pos/index.html",
       {"Asset `/pos` not found; fallback to /pos.html",
        "Asset `/pos` not found; fallback to /pos/index.html"}},
      {"/pos?tab=repairs#top",
       "/pos/index.html",
       {"Asset `/pos` not found; fallback to /pos.html",
        "Asset `/pos` not found; fallback to /pos/index.html"}},
      {"/docs/read%20me.txt", "/docs/read me.txt", {}},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", {}},
      {"/no/such/page",
       "/index.html",
       {"Asset `/no/such/page` not found; fallback to /no/such/page.html",
        "Asset `/no/such/page` not found; fallback to /no/such/page/index.html",
        "Asset `/no/such/page` not found; fallback to index.html"}},
      {"/caf%E9.txt",
       "/index.html",
       {"Asset `/caf\xEF\xBF\xBD.txt` not found; fallback to /caf\xEF\xBF\xBD.txt.html",
        "Asset `/caf\xEF\xBF\xBD.txt` not found; fallback to /caf\xEF\xBF\xBD.txt/index.html",
        "Asset `/caf\xEF\xBF\xBD.txt` not found; fallback to index.html"}},
  };
  const AssetPackage& package = fixture_asset_package();
  for (const ResolveCase& c : cases) {
    // A new capture for each case, so the lines seen belong to this path alone.
    LogCapture log;
    const ServedAsset served = serve(package, c.path);
    EXPECT_EQ(served.status, 200) << c.path;
    EXPECT_EQ(served.key, c.served_key) << c.path;
    EXPECT_EQ(served.body, package.get(c.served_key).value()) << c.path;
    EXPECT_EQ(log.lines, c.log) << c.path;
  }
}

TEST(Resolver, NothingIsLoggedWithoutAHook) {
  // Served with no hook set: must neither crash nor need one.
  EXPECT_EQ(serve(fixture_asset_package(), "/no/such/page").key, "/index.html");
}

TEST(Resolver, KeysThatShareAStreamServeIdenticalBytes) {
  const AssetPackage& package = fixture_asset_package();
  const Entry* a = package.find("/404.html");
  const Entry* b = package.find("/_not-found/index.html");
  ASSERT_TRUE(a && b);
  // Compares addresses, which proves the stream is shared and not merely equal.
  EXPECT_EQ(a->data, b->data);
  // The second path names no entry itself and gets there by the "/index.html" fallback.
  const ServedAsset first = serve(package, "/404.html"), second = serve(package, "/_not-found");
  EXPECT_EQ(second.key, "/_not-found/index.html");
  EXPECT_EQ(first.body, second.body);
  EXPECT_NE(text(first.body).find("Not found"), std::string::npos);
}

TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
  // Covers hex digits in both cases and escapes without two digits after them. C0 and AF can
  // neither start nor continue a sequence here, hence two replacements; ED does not accept A0 as
  // its second byte, so each of the three bytes is replaced separately.
  const std::pair<const char*, const char*> cases[] = {
      {"/a%20b", "/a b"},
      {"%2Fpos%2f", "/pos/"},
      {"%C3%A9", "\xC3\xA9"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%", "%zz%"},
      {"%E9", "\xEF\xBF\xBD"},  // a lone Latin-1 byte
      {"%C3", "\xEF\xBF\xBD"},  // a sequence cut short at the end
      {"%E2%82x",
       "\xEF\xBF\xBD"
       "x"},                                   // cut short before an ASCII byte: one replacement
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},               // raw valid UTF-8 passes through
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(ContentType, FollowsTheExtension) {
  // The last extension decides, in either case: "setup.exe.sig" counts as ".sig". "/html" has no
  // dot and gets the default type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index.CSS", "text/css; charset=utf-8"},
      {"/manifest.json", "application/json"},
      {"/pos/index.txt", "text/plain; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/shot.jpg", "image/jpeg"},
      {"/favicon.ico", "image/x-icon"},
      {"/logo.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/sitemap.xml", "application/xml"},
      {"/downloads/windows/setup.exe.sig", "text/plain; charset=utf-8"},
      {"/site.webmanifest", "application/manifest+json"},
      {"/module.wasm", "application/wasm"},
      {"/app.js.map", "application/json"},
      {"/data.bin", "application/octet-stream"},
      {"/html", "application/octet-stream"},
      {"/a.html/file", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(AssetPackage, DamagedStreamsAnswerAnErrorAndNeverCrash) {
  const Entry* good = fixture_asset_package().find("/assets/app.js");
  ASSERT_NE(good, nullptr);
  // Copied out, since the package's own stream is read-only and the variants below are made by
  // changing it.
  std::vector<std::uint8_t> valid(good->data, good->data + good->data_length);
  std::vector<std::uint8_t> truncated(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2));
  std::vector<std::uint8_t> trailing = valid;
  trailing.push_back(0);
  // Four kinds of damage: arbitrary bytes, half a stream, one byte too many, and nothing at all.
  const std::vector<std::uint8_t> damaged[] = {
      {0xff, 0xff, 0xff, 0xff, 0x00, 0x13, 0x37}, truncated, trailing, {}};

  for (const std::vector<std::uint8_t>& stream : damaged) {
    static constexpr char kKey[] = "/index.html";
    // The length leaves out the terminator, as keys in the table carry none.
    const Entry entry{kKey, sizeof kKey - 1, stream.data(), stream.size()};
    const Displacement pair{0, 0};
    // With a single entry there is just one slot to land in. The package holds only spans, so the
    // entry and the pair have to outlive it.
    const AssetPackage package(PackageTable{kHashKey0, kFirstHashKey1, {&entry, 1}, {&pair, 1}});
    ASSERT_TRUE(package.contains("/index.html"));

    LogCapture log;
    const ServedAsset served = serve(package, "/");
    EXPECT_EQ(served.status, 500);
    EXPECT_EQ(served.content_type, "text/plain; charset=utf-8");
    EXPECT_NE(text(served.body).find("/index.html"), std::string::npos);
    // One line and no more: "/" finds its entry directly, so there is no fallback to log, only the
    // failure.
    ASSERT_EQ(log.lines.size(), 1u);
    // Tests the prefix alone, as the reason after it differs from one kind of damage to another.
    EXPECT_EQ(log.lines[0].rfind("Asset `/index.html` could not be decompressed: ", 0), 0u);
    EXPECT_FALSE(package.get("/index.html").has_value());
    EXPECT_EQ(package.read("/index.html").outcome, AssetRead::Outcome::unreadable);
    // Declared after the package, so its thread is joined before the package goes away. This
    // second serve logs another line, so it has to follow the check of the line count.
    DecodedAhead ahead(package, {"/index.html"});
    EXPECT_EQ(serve(package, "/", &ahead).status, 500);  // decoded ahead, checked alike
  }
}

TEST(StartPage, NamesThePageAndTheFilesOfThisOriginItsHeadLoads) {
  const AssetPackage& package = fixture_asset_package();
  // Once each, percent-decoded; neither missing files, other hosts, relative addresses nor the
  // body's links.
  EXPECT_EQ(start_page_keys(package, "/shop"),
            (std::vector<std::string>{"/shop.html", "/assets/app.js", "/docs/read me.txt"}));
  // An unknown path is answered by the start page, so the list is that page's; its head adds no
  // further file in the fixture.
  EXPECT_EQ(start_page_keys(package, "/no/such/page"), (std::vector<std::string>{"/index.html"}));
  // A file that is not HTML is listed alone and is not searched for links.
  EXPECT_EQ(start_page_keys(package, "/data.bin"), (std::vector<std::string>{"/data.bin"}));
  const AssetPackage empty(PackageTable{kHashKey0, kFirstHashKey1, {}, {}});
  EXPECT_TRUE(start_page_keys(empty, "/").empty());
}

TEST(StartPage, FilesDecodedAheadAreServedOnceAsOnRequest) {
  const AssetPackage& package = fixture_asset_package();
  DecodedAhead ahead(package, start_page_keys(package, "/shop"));
  for (const char* path : {"/shop", "/assets/app.js", "/docs/read%20me.txt"}) {
    // The first answer may come from the thread, the second is decoded on the spot; the checks
    // below require them to agree.
    const ServedAsset served = serve(package, path, &ahead), fresh = serve(package, path);
    EXPECT_EQ(served.status, 200) << path;
    EXPECT_EQ(served.key, fresh.key) << path;
    EXPECT_EQ(served.content_type, fresh.content_type) << path;
    EXPECT_EQ(served.body, fresh.body) << path;
    EXPECT_FALSE(ahead.take(served.key).has_value()) << path;  // handed out once, then dropped
  }
  EXPECT_FALSE(ahead.take("/about.html").has_value());  // never asked for ahead
  // A file that was not decoded ahead is still served, by decoding it on request.
  EXPECT_EQ(serve(package, "/about", &ahead).status, 200);
}

TEST(AssetPackage, AnEmptyPackageFindsNothingAndServesNotFound) {
  // Without entries, find returns before hashing, so even the last fallback fails and serve
  // answers 404.
  const AssetPackage empty(PackageTable{kHashKey0, kFirstHashKey1, {}, {}});
  EXPECT_FALSE(empty.contains("/index.html"));
  EXPECT_EQ(empty.read("/index.html").outcome, AssetRead::Outcome::missing);
  EXPECT_EQ(serve(empty, "/").status, 404);
}

}  // namespace
}  // namespace halvorine::assets
