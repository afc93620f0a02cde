#include "updater/startup_check.h"

#include <cstdio>

namespace halvorine::updater {

UpdateAvailablePayload UpdateAvailablePayload::from(const Update& update) {
  return {update.version, update.date_text, update.body, update.download_url};
}

Json UpdateAvailablePayload::to_json() const {
  Json j;
  j["version"] = version;
  j["date"] = date ? Json(*date) : Json(nullptr);
  j["body"] = body ? Json(*body) : Json(nullptr);
  j["download_url"] = download_url;
  return j;
}

void startup_update_check(const UpdaterSettings& settings, const EmitFn& emit) {
  auto report = [](const std::string& error) {
    std::string line = "Updater check failed: " + error + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);  // one write, so the line stays whole
  };
  auto updater = Updater::build(settings);
  if (!updater) return report(updater.error());
  auto update = updater.value().check();
  if (!update) return report(update.error());
  if (!update.value()) return;
  try {
    emit("update-available", UpdateAvailablePayload::from(*update.value()).to_json());
  } catch (...) {
    // the pages may be gone already; the check has nothing more to do
  }
}

}  // namespace halvorine::updater
