#pragma once
// The updater's page commands: check, download, install and download_and_install.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "updater/installer_launcher.h"
#include "updater/updater.h"
#include "updater/updater_settings.h"

namespace halvorine::updater {

// Download progress for the calling page: "Started" {contentLength}, "Progress" {chunkLength},
// "Finished" {}.
using ProgressSink = std::function<void(const std::string& event_name, const Json& data)>;

class UpdaterPlugin {
 public:
  // `exit_process` ends the program right after the installer has started.
  UpdaterPlugin(UpdaterSettings settings, std::shared_ptr<InstallerLauncher> launcher,
                std::vector<std::string> program_arguments, std::function<void(int)> exit_process);
  ~UpdaterPlugin();

  // Blocks for the length of a feed fetch or a download: call it off the event loop's thread.
  Result<Json> handle(std::string_view command, const Json& args, const ProgressSink& on_progress);

 private:
  Result<Json> check();
  Result<Json> download(const ProgressSink& on_progress);
  Result<Json> install();
  Result<Updater> updater() const;

  UpdaterSettings settings_;
  std::shared_ptr<InstallerLauncher> launcher_;
  std::vector<std::string> program_arguments_;
  std::function<void(int)> exit_process_;

  std::mutex mutex_;  // guards the two below, never held across the network
  std::optional<Update> offered_;
  std::optional<DownloadedInstaller> downloaded_;
};

// `command` is what follows "plugin:updater|" in the page's call.
Result<Json> handle_updater_command(UpdaterPlugin& plugin, std::string_view command, const Json& args,
                                    const ProgressSink& on_progress);

}  // namespace halvorine::updater
