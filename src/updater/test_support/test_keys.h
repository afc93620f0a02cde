#pragma once
// Throw-away minisign key pairs and signatures, made with the minisign tool at test time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvorine::updater::testing {

std::string base64(const std::string& bytes);
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

struct TestKeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;

  static TestKeyPair make(const std::filesystem::path& dir, const std::string& name);
  std::string pubkey_setting() const { return base64(read_text(public_file)); }
  // The text of a minisign signature file over `file`; `legacy` signs the file itself ("Ed").
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1762796400\tfile:setup.exe") const;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace halvorine::updater::testing
