/*
 * Assembles in memory the settings the desktop shell starts from, among them the window, the
 * updater, the permissions, the link scope and the page scripts. One fixed list of plugin commands
 * is both handed out to callers and expanded into the permission table, so a command added to the
 * list is granted without a second edit. The remote grants are derived from the service host, so
 * the host has to be set before the permissions are resolved. The finished context is returned by
 * value.
 */
#include "app_context.h"

#include "app_context_config.h"
#include "bridge_bundles.h"

namespace halvorine::context {

const std::vector<PluginCommands>& granted_plugin_commands() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const std::vector<PluginCommands> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "shell_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"process", {"restart"}},
      {"shell", {"open"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  return table;
}

namespace {

// Both capabilities ("default" and "remote-pos-cloud") grant the same permissions to window `main`;
// the remote one keeps its local flag too, so every key ends up with two local grants and one remote.
PermissionTable resolve_permissions(const std::string& web_service_host) {
  PermissionTable table;
  // The host is pasted between scheme and path, so it must be bare: no scheme and no trailing
  // slash.
  const std::string remote = "https://" + web_service_host + "/*";
  for (const auto& plugin : granted_plugin_commands()) {
    for (const char* command : plugin.commands) {
      // Plugin "app" with command "version" gives the key "plugin:app|version".
      std::string key = std::string("plugin:") + plugin.plugin + "|" + command;
      // Assigned, not appended: a command listed twice still ends up with three grants instead of
      // six.
      table[key] = {
          Grant{Grant::Origin::Local, "", {"main"}},
          Grant{Grant::Origin::Local, "", {"main"}},
          Grant{Grant::Origin::Remote, remote, {"main"}},
      };
    }
  }
  return table;
}

}  // namespace

// The descriptor carries a plain pointer to its package, which must therefore outlive the returned
// context.
AppContext build_app_context(AssetDescriptor assets) {
  AppContext ctx;
  // Filled by position, and the fields are all strings: reordering them in Identity would still
  // compile but put the values in the wrong places.
  ctx.identity = Identity{"Halvorine POS",         "3.11.423", kIdentifier, "halvorine-pos-desktop",
                          "Halvorine POS Desktop", "Halvorine"};
  ctx.build = BuildSettings{
      "http://localhost:3000",
      "../dist",
      {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}};
  ctx.window.label = "main";
  ctx.window.url = "index.html";
  ctx.window.title = "Halvorine POS";
  ctx.window.width = 1280;
  ctx.window.height = 900;
  ctx.window.min_width = 1024;
  ctx.window.min_height = 768;
  ctx.window.center = true;
  ctx.window.maximized = true;
  ctx.window.visible = true;
  ctx.window.decorated = true;
  ctx.window.resizable = true;
  ctx.window.focus = true;
  ctx.window.use_https_scheme = false;

  ctx.web_service_host = kWebServiceHost;
  ctx.updater.endpoints = {kUpdateEndpoint};
  ctx.updater.pubkey = kUpdaterPubkey;
  ctx.updater.windows_install_mode = "passive";
  ctx.capabilities = {"default", "remote-pos-cloud"};
  // Reads the host assigned above; resolved earlier, the remote pattern would have an empty host.
  ctx.permissions = resolve_permissions(ctx.web_service_host);
  // After the scheme come at least one word character and then at least one more character:
  // "tel:55" matches, "tel:5" does not, and "file:" fails at the anchor.
  ctx.shell_open_scope_source = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  // std::regex does not give its pattern back, so the text is kept beside it. A malformed pattern
  // throws std::regex_error here.
  ctx.shell_open_scope = std::regex(ctx.shell_open_scope_source);
  ctx.bridge_bundles = page_bridge_bundles();
  ctx.isolated_bridge_source = isolated_bridge_source();
  ctx.utf8_bytes_source = utf8_bytes_source();
  ctx.assets = std::move(assets);
#ifdef HALVORINE_DEV_BUILD
  ctx.dev_build = true;
#endif
  return ctx;
}

}  // namespace halvorine::context
