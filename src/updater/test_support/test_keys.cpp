/*
 * Makes real minisign keys and signatures by running the minisign command, and offers the file,
 * base64 and temporary-folder helpers the tests build on. A key pair keeps only the paths of its
 * files, so its folder must outlive it.
 */
#include "test_support/test_keys.h"

#include <sodium.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvorine::updater::testing {

std::string base64(const std::string& bytes) {
  // The encoded length includes the terminating NUL: "abc" needs 5 bytes here and leaves the 4
  // characters "YWJj".
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

static void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("test setup command failed: " + command);
}

TestKeyPair TestKeyPair::make(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::create_directories(dir);
  TestKeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
  // -W makes a key without a password, so no command stops at a prompt; -f replaces an older pair.
  run("minisign -G -f -W -p " + k.public_file.string() + " -s " + k.secret_file.string());
  return k;
}

std::string TestKeyPair::sign(const std::filesystem::path& file, bool legacy,
                              const std::string& trusted_comment) const {
  // Separate suffixes let both kinds of signature for one file exist side by side.
  std::filesystem::path sig = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + secret_file.string() + " -m " +
      file.string() + " -x " + sig.string() + " -t '" + trusted_comment + "'");
  return read_text(sig);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the string then holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "halvorine-updater-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace halvorine::updater::testing
