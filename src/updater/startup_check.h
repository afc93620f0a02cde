#pragma once
// The check that runs once at every start and tells the pages about a newer release.
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "updater/updater.h"
#include "updater/updater_settings.h"

namespace halvorine::updater {

// Sends an event with its payload to every page.
using EmitFn = std::function<void(const std::string& event, const Json& payload)>;

struct UpdateAvailablePayload {
  std::string version;
  std::optional<std::string> date;  // the text form of the feed's publication time
  std::optional<std::string> body;
  std::string download_url;

  static UpdateAvailablePayload from(const Update& update);
  Json to_json() const;
};

// Checks once. A newer release is emitted once as "update-available"; nothing newer stays silent;
// every failure becomes one "Updater check failed: {error}" line on standard error. Blocks while it
// fetches the feed, so run it on a worker thread.
void startup_update_check(const UpdaterSettings& settings, const EmitFn& emit);

}  // namespace halvorine::updater
