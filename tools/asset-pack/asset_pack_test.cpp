/*
 * Checks the packer at two levels. One test reads a package that was generated at build time and
 * linked in, comparing it with the fixture folder on disk; the others call collect_files and
 * build_table directly, on temporary folders or on key lists made in memory. Layouts that build
 * successfully go on to check_table, so placement is judged by the runtime lookup rather than by
 * the layout's own fields alone.
 */
#include "asset_pack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "assets/asset_package.h"

namespace halvorine::assets {
// Defined by the source write_package generates, which puts the accessor in this namespace under
// OutputNames::function.
const AssetPackage& fixture_asset_package();
}

namespace halvorine::asset_pack {
namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
 public:
  // The path contains the running test's name, so an object must be created inside a test body.
  // Clearing the path first drops leftovers from an earlier run with the same seed that ended
  // before its destructor.
  TempFolder()
      : path_(fs::temp_directory_path() /
              ("halvorine-asset-pack-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& relative, const std::string& content) const {
    fs::create_directories((path_ / relative).parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before a test walks the folder.
    std::ofstream(path_ / relative, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

// The fixture folder packed at build time by the real tool, compiled into the test: every file comes back
// byte for byte under its key, identical files share one stream, and the build stamp is left out.
TEST(AssetPackRoundTrip, TheCompiledFixturePackageGivesBackEveryFile) {
  const fs::path root = HALVORINE_ASSET_FIXTURE;
  const assets::AssetPackage& package = assets::fixture_asset_package();
  std::map<std::vector<std::uint8_t>, std::set<const std::uint8_t*>> streams_by_content;
  std::size_t files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string key = "/" + e.path().lexically_relative(root).generic_string();
    // The whole key is compared, as in collect_files, so a stamp in a subfolder still counts as a
    // packed file.
    if (key == "/.build-stamp") {
      EXPECT_FALSE(package.contains(key));
      continue;
    }
    ++files;
    const std::vector<std::uint8_t> bytes = file_bytes(e.path());
    const std::optional<std::vector<std::uint8_t>> back = package.get(key);
    ASSERT_TRUE(back.has_value()) << key;
    EXPECT_EQ(*back, bytes) << key;
    // Stores the stream's address, not its bytes: copies of one file must add the same pointer,
    // leaving a set of size one.
    streams_by_content[bytes].insert(package.find(key)->data);
  }
  EXPECT_EQ(package.entry_count(), files);
  EXPECT_EQ(package.stream_count(), streams_by_content.size());
  for (const auto& [content, streams] : streams_by_content) EXPECT_EQ(streams.size(), 1u);
  EXPECT_GT(files, streams_by_content.size());  // the fixture does hold copies
}

TEST(AssetPackCollect, KeepsRegularFilesUnderSortedKeysAndSkipsTheStamp) {
  TempFolder dir;
  for (const char* name : {"b", "B", "a/c", "a b", ".build-stamp", "sub/.build-stamp", "\xC3\xA9"})
    dir.write(name, name);
  // collect_files uses symlink_status, which describes the link itself, so even a link to a
  // regular file is skipped.
  fs::create_symlink(dir.path() / "b", dir.path() / "link");
  Result<Collected> got = collect_files(dir.path());
  ASSERT_TRUE(got) << got.error();
  std::vector<std::string> keys;
  for (const SourceFile& f : got.value().files) keys.push_back(f.key);
  // Order is by unsigned byte: space (0x20) sorts before "/" (0x2F), "B" before "b", and 0xC3
  // last.
  EXPECT_EQ(keys, (std::vector<std::string>{"/B", "/a b", "/a/c", "/b", "/sub/.build-stamp", "/\xC3\xA9"}));
  EXPECT_EQ(got.value().folders.size(), 3u);  // the root, a, sub
}

TEST(AssetPackCollect, RefusesANameThatIsNotUtf8AndAMissingFolder) {
  TempFolder dir;
  dir.write("bad\xFF.txt", "x");
  Result<Collected> got = collect_files(dir.path());
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("not valid UTF-8"), std::string::npos);
  EXPECT_FALSE(collect_files(dir.path() / "missing"));
}

// All keys share one placeholder stream, so check_table's data comparison cannot tell them apart
// here; its key comparison does that.
Status table_finds_every_key(const std::vector<std::string>& keys, const TableLayout& layout) {
  Pack pack;
  pack.keys = keys;
  pack.streams.push_back(Stream{{0x06}, 0});
  pack.stream_of_key.assign(keys.size(), 0);
  return check_table(pack, layout);
}

TEST(AssetPackTable, TheFixedFirstKeyPlacesAFullSizeExport) {
  std::vector<std::string> keys;
  for (int i = 0; i < 457; ++i) keys.push_back("/route" + std::to_string(i) + "/index.html");
  Result<TableLayout> layout = build_table(keys);
  ASSERT_TRUE(layout) << layout.error();
  EXPECT_EQ(layout.value().k1, assets::kFirstHashKey1);
  // Five keys per pair, rounded up: (457 + 4) / 5 = 92.
  EXPECT_EQ(layout.value().displacements.size(), 92u);
  EXPECT_TRUE(table_finds_every_key(keys, layout.value()));
}

// With only d1 = d2 = 0 allowed, three keys place only if their slots happen to differ; find a key set
// where the first k1 fails, then check that the packer draws new keys until every key finds itself.
TEST(AssetPackTable, DrawsANewHashKeyWhenABucketCannotBePlaced) {
  // A single attempt means only first_k1 is tried. Three keys make (3 + 4) / 5 = 1 bucket, so all
  // three must land in different slots under the pair {0, 0}.
  TableOptions once{.search_limit = 1, .max_attempts = 1};
  std::vector<std::string> keys;
  for (int i = 0;; ++i) {
    ASSERT_LT(i, 1000) << "no key set defeats the first k1";
    keys = {"/a" + std::to_string(i), "/b" + std::to_string(i), "/c" + std::to_string(i)};
    if (!build_table(keys, once)) break;
  }
  Result<TableLayout> layout = build_table(keys, TableOptions{.search_limit = 1, .max_attempts = 500});
  ASSERT_TRUE(layout) << layout.error();
  EXPECT_GT(layout.value().attempts, 1u);
  EXPECT_NE(layout.value().k1, assets::kFirstHashKey1);
  EXPECT_TRUE(table_finds_every_key(keys, layout.value()));

  // The generator's seed is fixed: the same keys give the same table.
  Result<TableLayout> again = build_table(keys, TableOptions{.search_limit = 1, .max_attempts = 500});
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value().k1, layout.value().k1);
}

TEST(AssetPackTable, TwoEqualKeysCanNeverBePlaced) {
  // Equal keys hash alike, so they share a bucket and collide in the same slot for any pair. With
  // two keys the search limit is 2, giving 2 * 2 = 4 pairs per attempt and 12 over the three
  // attempts before it fails.
  Result<TableLayout> layout = build_table({"/same", "/same"}, TableOptions{.max_attempts = 3});
  ASSERT_FALSE(layout);
  EXPECT_NE(layout.error().find("identical"), std::string::npos);
}

}  // namespace
}  // namespace halvorine::asset_pack
