#pragma once
// The updater: asks the feed for a newer release, downloads and verifies its installer, starts it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "updater/https_client.h"
#include "updater/installer_launcher.h"
#include "updater/minisign.h"
#include "updater/semver.h"
#include "updater/updater_settings.h"

namespace halvorine::updater {

struct Update {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;       // RFC 3339, as the feed wrote it
  std::optional<std::string> date_text;  // "2026-11-10 17:40:00.199 +00:00:00"
  std::optional<std::string> body;
  std::string target;
  std::string download_url;
  std::string signature;
};

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> on_started;
  std::function<void(std::size_t chunk_length)> on_chunk;
  std::function<void()> on_finished;
};

// A verified installer inside its own folder that only this user can enter.
struct DownloadedInstaller {
  std::filesystem::path folder;
  std::filesystem::path file;
  std::string version;
};

class Updater {
 public:
  static Result<Updater> build(const UpdaterSettings& settings);

  // The feed's release when it is newer than the running version, or nothing.
  Result<std::optional<Update>> check() const;

  // Downloads into a fresh private folder, verifying as the bytes arrive; after the last byte the
  // signature must hold, otherwise the file and its folder are removed and the download fails.
  Result<DownloadedInstaller> download(const Update& update, const DownloadProgress& progress) const;

  Status install(const DownloadedInstaller& installer, InstallerLauncher& launcher,
                 const std::vector<std::string>& program_arguments) const;

  const HttpsOptions& https_options() const { return https_; }

 private:
  UpdaterSettings settings_;
  MinisignPublicKey key_;
  SemVer current_;
  HttpsOptions https_;
};

// Removes a downloaded installer's folder (after a failed install, or when it is no longer wanted).
void discard(const DownloadedInstaller& installer);

}  // namespace halvorine::updater
