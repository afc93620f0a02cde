/*
 * Turns page commands into updater calls and keeps two things between them: the release on offer
 * and the verified installer. A check must come before a download, and a download before an
 * install. Each command locks the shared state briefly, to copy it or store a result, and does its
 * slow work unlocked.
 */
#include "updater/updater_plugin.h"

namespace halvorine::updater {

UpdaterPlugin::UpdaterPlugin(UpdaterSettings settings, std::shared_ptr<InstallerLauncher> launcher,
                             std::vector<std::string> program_arguments,
                             std::function<void(int)> exit_process)
    : settings_(std::move(settings)),
      launcher_(std::move(launcher)),
      program_arguments_(std::move(program_arguments)),
      exit_process_(std::move(exit_process)) {}

UpdaterPlugin::~UpdaterPlugin() {
  // An installer that was never started goes with the plugin; a started one has already been
  // released and stays on disk.
  if (downloaded_) discard(*downloaded_);
}

Result<Updater> UpdaterPlugin::updater() const {
  // Built anew for each command, so wrong settings become that command's error and not a failed
  // construction.
  return Updater::build(settings_);
}

Result<Json> UpdaterPlugin::handle(std::string_view command, const Json& /*args*/,
                                   const ProgressSink& on_progress) {
  if (command == "check") return check();
  if (command == "download") return download(on_progress);
  if (command == "install") return install();
  if (command == "download_and_install") {
    auto got = download(on_progress);
    // Stopping here matters: an earlier download may still be held, and installing it would hide
    // the new failure.
    if (!got) return got;
    return install();
  }
  return fail("Command plugin:updater|" + std::string(command) + " not found");
}

Result<Json> UpdaterPlugin::check() {
  auto u = updater();
  if (!u) return fail(u.error());
  auto found = u.value().check();
  if (!found) return fail(found.error());
  std::lock_guard lock(mutex_);
  const auto& update = found.value();
  // If 3.12.0 was downloaded and the feed now offers 3.12.1 or nothing, the old folder is removed.
  // If it still offers 3.12.0, the download stays ready to install.
  if (downloaded_ && (!update || update->version != downloaded_->version)) {
    discard(*downloaded_);
    downloaded_.reset();
  }
  offered_ = update;
  if (!update) return Json(nullptr);
  return Json{
      {"version", update->version},
      {"currentVersion", update->current_version},
      {"date", update->date ? Json(*update->date) : Json(nullptr)},
      {"body", update->body ? Json(*update->body) : Json(nullptr)},
      {"download_url", update->download_url},
      {"target", update->target},
  };
}

Result<Json> UpdaterPlugin::download(const ProgressSink& on_progress) {
  std::optional<Update> offered;
  {
    std::lock_guard lock(mutex_);
    // Working on a copy means a check running meanwhile can change the offer without touching this
    // download.
    offered = offered_;
  }
  if (!offered) return fail("No update is on offer. Check for updates first.");
  auto u = updater();
  if (!u) return fail(u.error());

  auto send = [&](const char* name, Json data) {
    if (on_progress) on_progress(name, data);
  };
  DownloadProgress progress;
  progress.on_started = [&](std::optional<std::uint64_t> length) {
    send("Started", {{"contentLength", length ? Json(*length) : Json(nullptr)}});
  };
  progress.on_chunk = [&](std::size_t n) { send("Progress", {{"chunkLength", n}}); };
  progress.on_finished = [&] { send("Finished", Json::object()); };

  auto got = u.value().download(*offered, progress);
  if (!got) return fail(got.error());
  std::lock_guard lock(mutex_);
  // The earlier installer goes only after the new one has passed, so a failed download leaves it
  // installable.
  if (downloaded_) discard(*downloaded_);
  downloaded_ = got.value();
  return Json(nullptr);
}

Result<Json> UpdaterPlugin::install() {
  std::optional<DownloadedInstaller> installer;
  {
    std::lock_guard lock(mutex_);
    installer = downloaded_;
  }
  if (!installer) return fail("No verified update has been downloaded. Download the update first.");
  if (!launcher_) return fail("No installer program is set up on this system.");
  auto u = updater();
  if (!u) return fail(u.error());
  // On failure the download is kept, and the page can call install again.
  if (Status started = u.value().install(*installer, *launcher_, program_arguments_); !started)
    return fail(started.error());
  {
    std::lock_guard lock(mutex_);
    downloaded_.reset();  // the installer owns the file now
  }
  // This follows the reset above, so a plugin destroyed during the exit does not delete the file
  // the installer is using.
  if (exit_process_) exit_process_(0);
  return Json(nullptr);
}

Result<Json> handle_updater_command(UpdaterPlugin& plugin, std::string_view command, const Json& args,
                                    const ProgressSink& on_progress) {
  return plugin.handle(command, args, on_progress);
}

}  // namespace halvorine::updater
