/*
 * Carries a release from the feed to a started installer. Building validates the settings once,
 * and the later steps only read that state. A check turns the feed into an offer, a download
 * streams that offer to disk and through the signature verifier together, and an install passes
 * the file's path to a launcher. Installing does not verify again, so it must be given what a
 * successful download returned. Failures travel as results with a readable text.
 */
#include "updater/updater.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>

#include "updater/feed.h"

namespace halvorine::updater {
namespace {

// 1 MiB, the size limit handed to the client for a feed.
constexpr size_t kMaxFeedBytes = 1 << 20;

// The last path segment of the address, kept to safe characters, so the installer keeps its name.
std::string file_name_for(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string safe;
  for (char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_')
      safe += c;
  while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
  return safe.empty() ? "installer" : safe;
}

#ifndef _WIN32
Result<std::filesystem::path> make_private_folder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "halvorine-update-XXXXXX").string();
  if (!mkdtemp(pattern.data()))  // created with mode 0700
    return fail("Could not create a folder for the update: " + std::string(std::strerror(errno)));
  return std::filesystem::path(pattern);
}

// A new file that did not exist before, written only by us.
class NewFile {
 public:
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool create(const std::filesystem::path& path) {
    // O_EXCL makes an existing name an error, and O_NOFOLLOW refuses a symbolic link in its place.
    // Mode 0600 leaves access to the owner alone.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
  }
  bool write(std::span<const std::uint8_t> bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + off, bytes.size() - off);
      // A signal may interrupt the call before anything is written, so that case is tried again; a
      // short write just moves the offset on.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::fsync(fd) == 0 && ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};
#else
// The user's own temporary folder is closed to other users; the update folder inherits that.
Result<std::filesystem::path> make_private_folder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail("Could not find the temporary folder for the update.");
  std::random_device random;
  // Only a name collision is worth another attempt. Any other error leaves the loop at once, and
  // its code goes into the message.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "halvorine-update-%08x%08x", random(), random());
    std::filesystem::path folder = base / name;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return fail("Could not create a folder for the update (error " + std::to_string(GetLastError()) + ").");
}

class NewFile {
 public:
  ~NewFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool create(const std::filesystem::path& path) {
    // Share mode 0 keeps others from opening the file while it is written, and CREATE_NEW fails if
    // the name exists.
    handle_ =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  bool write(std::span<const std::uint8_t> bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      DWORD n = 0;
      // WriteFile counts in a DWORD, so a large span goes out in pieces of at most 1 MiB.
      DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - off, 1 << 20));
      if (!WriteFile(handle_, bytes.data() + off, want, &n, nullptr) || n == 0) return false;
      off += n;
    }
    return true;
  }
  bool close() {
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    // The flush result is kept aside so that the handle is closed even when flushing failed.
    bool flushed = FlushFileBuffers(h) != 0;
    return CloseHandle(h) != 0 && flushed;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
#endif

}  // namespace

Result<Updater> Updater::build(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return fail("no update endpoint is set");
  for (const auto& endpoint : settings.endpoints)
    if (!is_https_url(endpoint)) return fail("the update endpoint must use https: " + endpoint);
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return fail(key.error());
  auto current = parse_semver(settings.current_version);
  if (!current) return fail("the running version: " + current.error());
  // Called with no program arguments just to find out whether the install mode is known; otherwise
  // a bad mode would show only after a download.
  if (auto args = installer_arguments(settings.install_mode, {}); !args) return fail(args.error());
  Updater u;
  u.settings_ = settings;
  u.key_ = key.value();
  u.current_ = current.value();
  u.https_.ca_file = settings.ca_file;
  return u;
}

Result<std::optional<Update>> Updater::check() const {
  std::string last_error;
  for (const auto& endpoint : settings_.endpoints) {
    auto body = https_get_text(endpoint, https_, kMaxFeedBytes);
    if (!body) {
      // Only a failed fetch moves on to the next endpoint. Once a feed has arrived, its answer or
      // its error is final.
      last_error = body.error();
      continue;
    }
    auto feed = parse_feed(body.value());
    if (!feed) return fail(feed.error() + " (" + endpoint + ")");
    const Feed& f = feed.value();
    auto entry = f.platforms.find(settings_.target);
    if (entry == f.platforms.end())
      return fail("the update feed has no entry for " + settings_.target + " (" + endpoint + ")");
    // Problems are stored per entry, so a malformed entry for another platform does not spoil this
    // program's update.
    if (!entry->second.problem.empty()) return fail(entry->second.problem + " (" + endpoint + ")");
    // An equal or older version is a success holding an empty optional, which callers must tell
    // apart from a failure.
    if (!is_newer(f.version, current_)) return std::optional<Update>();
    Update u;
    u.version = f.version_text;
    u.current_version = settings_.current_version;
    u.date = f.pub_date;
    u.date_text = f.pub_date_text;
    u.body = f.notes;
    u.target = entry->first;
    u.download_url = entry->second.url;
    u.signature = entry->second.signature;
    return std::optional<Update>(std::move(u));
  }
  // Reached only when every endpoint failed to answer. Building refused an empty list, so this is
  // the last endpoint's error.
  return fail(last_error);
}

Result<DownloadedInstaller> Updater::download(const Update& update, const DownloadProgress& progress) const {
  // The signature's form and the address are checked before anything touches the disk, so these
  // failures have nothing to clean up.
  auto signature = parse_minisign_signature(update.signature);
  if (!signature) return fail("The update could not be verified: " + signature.error());
  if (!is_https_url(update.download_url))
    return fail("refusing a non-https download: " + update.download_url);

  auto folder = make_private_folder();
  if (!folder) return fail(folder.error());
  DownloadedInstaller result{folder.value(), folder.value() / file_name_for(update.download_url),
                             update.version};

  NewFile writer;
  if (!writer.create(result.file)) {
    discard(result);
    return fail("Could not create the update file in " + result.folder.string() + ".");
  }
  MinisignVerifier verifier(key_, std::move(signature.value()));
  bool write_failed = false;

  DownloadSink sink;
  sink.on_start = [&](std::optional<std::uint64_t> length) {
    if (progress.on_started) progress.on_started(length);
  };
  sink.on_chunk = [&](std::span<const std::uint8_t> chunk) {
    // Sets the flag and returns false in one step. The flag later lets a disk error be reported
    // instead of the aborted transfer.
    if (!writer.write(chunk)) return !(write_failed = true);
    // The verifier gets each chunk after it is written, in the same order, so it judges the bytes
    // that went to the file.
    verifier.update(chunk);
    if (progress.on_chunk) progress.on_chunk(chunk.size());
    return true;
  };
  Status got = https_get(update.download_url, https_, sink);
  // Closing precedes every removal below, because Windows does not delete a file that is still
  // open this way.
  bool closed = writer.close();
  // A failed close counts only after a complete transfer; otherwise the transfer's own error says
  // more.
  if (write_failed || (got && !closed)) {
    discard(result);
    return fail("Could not write the update to disk.");
  }
  if (!got) {
    discard(result);
    return fail(got.error());
  }
  // This reports the last byte, not acceptance: the signature can still fail below.
  if (progress.on_finished) progress.on_finished();

  if (Status verified = verifier.finish(); !verified) {
    discard(result);
    return fail("The update could not be verified: " + verified.error());
  }
  return result;
}

Status Updater::install(const DownloadedInstaller& installer, InstallerLauncher& launcher,
                        const std::vector<std::string>& program_arguments) const {
  auto args = installer_arguments(settings_.install_mode, program_arguments);
  if (!args) return fail(args.error());
  // A failed launch leaves the folder in place, so the caller may try again or discard it.
  return launcher.launch(installer.file.string(), args.value());
}

void discard(const DownloadedInstaller& installer) {
  // Errors are dropped here, so a folder that is already gone does no harm and destructors can
  // call this.
  std::error_code ec;
  std::filesystem::remove_all(installer.folder, ec);
}

}  // namespace halvorine::updater
