#pragma once
// What the updater needs to know, filled in by the application context from its build settings.
#include <string>
#include <vector>

namespace halvorine::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // https addresses of the update feed, tried in order
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string install_mode = "passive";
  std::string current_version;            // the running program's version
  std::string ca_file;                    // tests only: a CA file that libcurl trusts besides the system's
  std::string target = "windows-x86_64";  // the feed entry this program installs
};

}  // namespace halvorine::updater
