#include "updater/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "updater/feed.h"

namespace halvorine::updater {
namespace {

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

Result<std::filesystem::path> make_private_folder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "halvorine-update-XXXXXX").string();
  if (!mkdtemp(pattern.data()))  // created with mode 0700
    return fail("Could not create a folder for the update: " + std::string(std::strerror(errno)));
  return std::filesystem::path(pattern);
}

class FileWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  ~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool write(std::span<const std::uint8_t> bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + off, bytes.size() - off);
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
  int fd_;
};

}  // namespace

Result<Updater> Updater::build(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return fail("no update endpoint is set");
  for (const auto& endpoint : settings.endpoints)
    if (!is_https_url(endpoint)) return fail("the update endpoint must use https: " + endpoint);
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return fail(key.error());
  auto current = parse_semver(settings.current_version);
  if (!current) return fail("the running version: " + current.error());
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
      last_error = body.error();
      continue;
    }
    auto feed = parse_feed(body.value());
    if (!feed) return fail(feed.error() + " (" + endpoint + ")");
    const Feed& f = feed.value();
    auto entry = f.platforms.find(settings_.target);
    if (entry == f.platforms.end())
      return fail("the update feed has no entry for " + settings_.target + " (" + endpoint + ")");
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
  return fail(last_error);
}

Result<DownloadedInstaller> Updater::download(const Update& update, const DownloadProgress& progress) const {
  auto signature = parse_minisign_signature(update.signature);
  if (!signature) return fail(signature.error());
  if (!is_https_url(update.download_url))
    return fail("refusing a non-https download: " + update.download_url);

  auto folder = make_private_folder();
  if (!folder) return fail(folder.error());
  DownloadedInstaller result{folder.value(), folder.value() / file_name_for(update.download_url),
                             update.version};

  int fd = ::open(result.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string why = std::strerror(errno);
    discard(result);
    return fail("Could not create the update file: " + why);
  }
  FileWriter writer(fd);
  MinisignVerifier verifier(key_, std::move(signature.value()));
  bool write_failed = false;

  DownloadSink sink;
  sink.on_start = [&](std::optional<std::uint64_t> length) {
    if (progress.on_started) progress.on_started(length);
  };
  sink.on_chunk = [&](std::span<const std::uint8_t> chunk) {
    if (!writer.write(chunk)) return !(write_failed = true);
    verifier.update(chunk);
    if (progress.on_chunk) progress.on_chunk(chunk.size());
    return true;
  };
  Status got = https_get(update.download_url, https_, sink);
  bool closed = writer.close();
  if (write_failed || (got && !closed)) {
    discard(result);
    return fail("Could not write the update to disk.");
  }
  if (!got) {
    discard(result);
    return fail(got.error());
  }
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
  return launcher.launch(installer.file.string(), args.value());
}

void discard(const DownloadedInstaller& installer) {
  std::error_code ec;
  std::filesystem::remove_all(installer.folder, ec);
}

}  // namespace halvorine::updater
