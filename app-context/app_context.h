#pragma once
// Everything the desktop shell knows about this program before its window opens. Built into the
// program and assembled in memory at start-up; there is no configuration file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace halvorine::assets {
class AssetPackage;
}

namespace halvorine::context {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string package_authors;
};

struct WindowSettings {
  std::string label;
  std::string url;  // page of the asset package the window opens
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool maximized = false;
  bool visible = false;
  bool decorated = false;
  bool resizable = false;
  bool focus = false;
  bool use_https_scheme = false;
};

struct BuildSettings {
  std::string dev_url;  // development builds only
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string windows_install_mode;
};

// One grant of a command to pages of a window.
struct Grant {
  enum class Origin { Local, Remote };
  Origin origin = Origin::Local;
  std::string url_pattern;           // remote grants: "https://{host}/*"
  std::vector<std::string> windows;  // window label globs
};

// Command key "plugin:{plugin}|{command}" -> its grants.
using PermissionTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct BridgeBundle {
  std::string name;
  std::string source;
};

struct AssetDescriptor {
  const assets::AssetPackage* package = nullptr;
  std::size_t entries = 0;
  std::size_t displacements = 0;
  std::vector<std::string> global_csp_hashes;
};

struct AppContext {
  Identity identity;
  BuildSettings build;
  WindowSettings window;
  UpdaterConfig updater;
  std::string web_service_host;
  std::vector<std::string> capabilities;
  PermissionTable permissions;
  std::string shell_open_scope_source;
  std::regex shell_open_scope;
  const std::string& shell_open_scope_text() const { return shell_open_scope_source; }
  std::vector<BridgeBundle> bridge_bundles;  // page-world scripts, in injection order
  std::string isolated_bridge_source;        // the isolated-world relay (holds the invoke key)
  std::string utf8_bytes_source;             // the UTF-8 counter that the scripts and the shell share
  AssetDescriptor assets;
  bool dev_build = false;
};

// Assembles the context from the built-in constants. Throws if a built-in pattern cannot be parsed.
AppContext build_app_context(AssetDescriptor assets);

// The plugins the shell registers, each with the commands the permission sets grant.
struct PluginCommands {
  const char* plugin;
  std::vector<const char*> commands;
};
const std::vector<PluginCommands>& granted_plugin_commands();

}  // namespace halvorine::context
