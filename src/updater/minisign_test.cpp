/*
 * Tests the minisign parsers and verifier with signatures made by two key pairs over one sample
 * file. The suite creates the directory, keys and file once and shares them between tests. Signing
 * reads the copy on disk while verification uses the same bytes held in file_, so a test can alter
 * the bytes or the signature text without touching the shared data.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "test_support/test_keys.h"

namespace halvorine::updater {
namespace {

using namespace halvorine::updater::testing;

// Returns a view, so the string must outlive its use.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, nl;
  while ((nl = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Ends each line with a newline, so lines_of followed by join rebuilds a signature file after one
// line was edited.
std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    release_ = new TestKeyPair(TestKeyPair::make(dir_->path(), "test-release"));
    other_ = new TestKeyPair(TestKeyPair::make(dir_->path(), "test-other"));
    // The explicit length 22 keeps the zero byte and the two after it; without it the literal
    // would end after 19 characters. With the filler the file has 70022 bytes.
    file_ = std::string("MZ installer bytes \x00\x01\x02", 22) + std::string(70000, 'x');
    write_text(dir_->path() / "setup.exe", file_);
  }
  static void TearDownTestSuite() {
    // The keys go before the directory they were made in.
    delete release_;
    delete other_;
    delete dir_;
  }
  static inline TempDir* dir_;
  static inline TestKeyPair* release_;
  static inline TestKeyPair* other_;
  static inline std::string file_;
};

TEST_F(Minisign, VerifiesOnlyUntouchedFilesSignedByTheKey) {
  const std::string prehashed = release_->sign(dir_->path() / "setup.exe");
  const std::string legacy = release_->sign(dir_->path() / "setup.exe", /*legacy=*/true);
  // Shows that the two signatures really use different algorithms: "ED" and "Ed" already differ in
  // their second base64 character, U against W.
  ASSERT_NE(lines_of(prehashed)[1].substr(0, 3), lines_of(legacy)[1].substr(0, 3));  // "RUQ" vs "RWQ"

  std::string changed_file = file_;
  // Flips one bit inside the filler, turning an 'x' into 'y' while the length stays the same.
  changed_file[40000] ^= 0x01;
  auto changed_comment = lines_of(prehashed);
  // The file signature still matches here, so only the global signature check can catch the
  // change.
  changed_comment[2] += "X";
  auto without_global = lines_of(prehashed);
  without_global.pop_back();
  auto without_comment_line = lines_of(prehashed);
  // Removing the first line leaves three, so the parser stops at its line count before decoding
  // any of them.
  without_comment_line.erase(without_comment_line.begin());
  std::string broken_outer = base64(prehashed);
  broken_outer[10] = '!';

  struct Case {
    const char* name;
    std::string signature_b64;
    std::string file;
    // Matched as a part of the message, so each case must fail at its intended check and not just
    // anywhere.
    const char* error;  // nullptr when the file verifies
  } cases[] = {
      {"prehashed ED", base64(prehashed), file_, nullptr},
      {"legacy Ed", base64(legacy), file_, nullptr},
      {"another key", base64(other_->sign(dir_->path() / "setup.exe")), file_, "signed with key"},
      {"one changed byte (ED)", base64(prehashed), changed_file, "does not match"},
      {"one changed byte (Ed)", base64(legacy), changed_file, "does not match"},
      {"changed trusted comment", base64(join(changed_comment)), file_, "trusted comment was altered"},
      {"broken outer base64", broken_outer, file_, "not valid base64"},
      {"global signature missing", base64(join(without_global)), file_, "incomplete"},
      {"comment line missing", base64(join(without_comment_line)), file_, "incomplete"},
  };
  const std::string pubkey = release_->pubkey_setting();
  for (const auto& c : cases) {
    Status status = verify_minisign(bytes(c.file), c.signature_b64, pubkey);
    if (!c.error) {
      EXPECT_TRUE(status) << c.name << ": " << status.error();
    } else {
      ASSERT_FALSE(status) << c.name;
      EXPECT_NE(status.error().find(c.error), std::string::npos) << c.name << ": " << status.error();
    }
  }
}

TEST_F(Minisign, VerifiesAFileArrivingInPieces) {
  for (bool legacy : {false, true}) {
    auto key = parse_minisign_public_key(release_->pubkey_setting());
    auto sig = parse_minisign_signature(base64(release_->sign(dir_->path() / "setup.exe", legacy)));
    ASSERT_TRUE(key && sig);
    MinisignVerifier verifier(key.value(), sig.value());
    auto all = bytes(file_);
    // The pieces do not line up with BLAKE2b's 128-byte blocks, so the hash must carry partial
    // blocks across calls. 70022 bytes make 17 full pieces and a last one of 441.
    for (size_t off = 0; off < all.size(); off += 4093)
      verifier.update(all.subspan(off, std::min<size_t>(4093, all.size() - off)));
    Status status = verifier.finish();
    EXPECT_TRUE(status) << (legacy ? "Ed: " : "ED: ") << status.error();
  }
}

TEST_F(Minisign, ReadsTheKeyIdAsMinisignPrintsIt) {
  auto key = parse_minisign_public_key(release_->pubkey_setting());
  ASSERT_TRUE(key);
  std::string comment = lines_of(read_text(release_->public_file))[0];
  // The expected id comes from the comment line of the public key file, which checks both byte
  // order and the dropping of leading zeros.
  EXPECT_EQ(comment, "untrusted comment: minisign public key " + key_id_hex(key.value().key_id));
  // This is valid base64 but holds only one line, so the key line is missing; the next text
  // already fails the outer decoding.
  EXPECT_FALSE(parse_minisign_public_key(base64("untrusted comment: nothing\n")));
  EXPECT_FALSE(parse_minisign_public_key("not base64 at all"));
}

}  // namespace
}  // namespace halvorine::updater
