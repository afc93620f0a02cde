/*
 * Answers the module calls that pages make, one handler per module name. PluginHost::route splits
 * the command text and hands the call to the matching handler in its map, and that handler picks
 * the operation by the part after the bar. Handlers answer through call.responder, with a value or
 * a rejection, before they return. The helpers in the unnamed namespace reject bad arguments and
 * unknown operations themselves, so their callers must stop once that has happened. Window and
 * desktop work goes through the two host interfaces given at registration.
 */
#include "shell/plugins.h"

#include <fmt/format.h>

#include <filesystem>

#include "shell/acl.h"
#include "shell/args.h"

namespace halvorine::shell {

// The prefix is cut off by length without being compared, so the caller must pass only commands
// that begin with those seven characters. For "plugin:path|join" the plugin is "path" and the
// command "join". Without a bar the whole rest is the plugin name and the command is empty.
void PluginHost::route(InvokeCall& call) const {
  std::string_view key = call.cmd;
  key.remove_prefix(7);  // "plugin:"
  auto bar = key.find('|');
  std::string_view plugin = key.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1);
  // The map's transparent comparator lets a string_view be looked up without building a
  // std::string.
  auto it = handlers_.find(plugin);
  if (it == handlers_.end()) {
    call.responder.reject(fmt::format("plugin {} not found", shown_command_name(plugin)));
    return;
  }
  // The command is a view into call.cmd, so a handler that wanted to keep it beyond the call would
  // have to copy it.
  it->second(command, call);
}

// regex_search accepts a match anywhere in the text, so the pattern restricts the whole link only
// through its own anchors.
bool shell_open_allowed(const context::AppContext& ctx, const std::string& url) {
  return std::regex_search(url, ctx.shell_open_scope);
}

namespace {

void unsupported(std::string_view plugin, std::string_view command, InvokeCall& call) {
  call.responder.reject(fmt::format("{}.{} is not supported by this shell", plugin, command));
}

Json size_json(std::pair<int, int> s) {
  return Json{{"width", s.first}, {"height", s.second}};
}
Json position_json(std::pair<int, int> p) {
  return Json{{"x", p.first}, {"y", p.second}};
}

// Reads a required string argument and reports through ok, because an empty string is a valid
// value and can't signal failure. When ok comes back false the call is already rejected, and the
// caller must return without answering.
std::string string_arg(InvokeCall& call, std::string_view key, bool& ok) {
  auto v = required_arg(call, key);
  if (!v || !v.value().is_string()) {
    // There are two failures here: a value of the wrong type gets a message built on the spot,
    // while a failed lookup passes on its own error.
    call.responder.reject(v ? invalid_args(key, call.cmd, "invalid type: expected a string") : v.error());
    ok = false;
    return {};
  }
  ok = true;
  return v.value().get<std::string>();
}

void path_plugin(std::string_view command, InvokeCall& call) {
  namespace fs = std::filesystem;
  bool ok = false;
  if (command == "join") {
    // join is handled before the shared "path" lookup below because it takes a list under "paths"
    // instead.
    auto parts = required_arg(call, "paths");
    if (!parts || !parts.value().is_array()) {
      call.responder.reject(parts ? invalid_args("paths", call.cmd, "invalid type: expected a sequence")
                                  : parts.error());
      return;
    }
    fs::path out;
    // The /= operator inserts separators, and an absolute part replaces what was gathered before
    // it. An element that isn't a string counts as empty, which adds at most a trailing separator.
    // Normalising then folds the dots on the text alone, without touching the disk: "/srv", "a"
    // and "../b" give "/srv/b".
    for (const auto& p : parts.value()) out /= p.is_string() ? p.get<std::string>() : std::string();
    call.responder.resolve(out.lexically_normal().generic_string());
    return;
  }
  // The argument is read before the operation is known, so an unknown operation without a "path"
  // is rejected for the argument and not as unsupported.
  std::string path = string_arg(call, "path", ok);
  if (!ok) return;
  fs::path p(path);
  if (command == "basename") {
    call.responder.resolve(p.filename().string());
  } else if (command == "dirname") {
    call.responder.resolve(p.parent_path().string());
  } else if (command == "extname") {
    auto ext = p.extension().string();
    // extension() keeps its dot, which is cut here: "a.pdf" gives "pdf". A name without an
    // extension gives an empty string, for which substr(1) would throw.
    call.responder.resolve(ext.empty() ? ext : ext.substr(1));
  } else if (command == "is_absolute") {
    call.responder.resolve(p.is_absolute());
  } else if (command == "normalize") {
    call.responder.resolve(p.lexically_normal().generic_string());
  } else {
    unsupported("path", command, call);
  }
}

}  // namespace

// The handlers keep references to ctx, window and desktop, so these three must outlive the host.
// emit_to_pages is copied into the event handler. Adding a name that is already registered
// replaces its handler.
void register_builtin_plugins(PluginHost& host, const context::AppContext& ctx, WindowHost& window,
                              DesktopHost& desktop, std::function<void(std::string, Json)> emit_to_pages) {
  host.add("app", [&ctx](std::string_view command, InvokeCall& call) {
    // The void cast drops the bool that resolve returns, so that each return in the lambda agrees
    // with the handler's void type.
    if (command == "version") return void(call.responder.resolve(ctx.identity.version));
    if (command == "name") return void(call.responder.resolve(ctx.identity.product_name));
    if (command == "identifier") return void(call.responder.resolve(ctx.identity.identifier));
    if (command == "shell_version") return void(call.responder.resolve("1.0.0"));
    if (command == "bundle_type") return void(call.responder.resolve(nullptr));
    if (command == "supports_multiple_windows") return void(call.responder.resolve(false));
    if (command == "register_listener" || command == "remove_listener")
      return void(call.responder.resolve(nullptr));
    unsupported("app", command, call);
  });

  // Listeners live in the page; the native side only delivers. An event emitted before a page
  // listened is not kept.
  host.add("event", [emit_to_pages](std::string_view command, InvokeCall& call) {
    if (command == "listen") return void(call.responder.resolve(nullptr));
    if (command == "unlisten") return void(call.responder.resolve(nullptr));
    // Both operations take the same path: no target argument is read, so emit_to delivers just as
    // emit does.
    if (command == "emit" || command == "emit_to") {
      auto event = required_arg(call, "event");
      if (!event || !event.value().is_string()) {
        return void(call.responder.reject(
            event ? invalid_args("event", call.cmd, "invalid type: expected a string") : event.error()));
      }
      auto payload = optional_arg(call, "payload");
      // The payload is optional: when there is none, or it can't be read, the event goes out with
      // JSON null instead of the call being rejected.
      emit_to_pages(event.value().get<std::string>(), payload && payload.value() ? *payload.value() : Json());
      return void(call.responder.resolve(nullptr));
    }
    unsupported("event", command, call);
  });

  host.add("window", [&window](std::string_view command, InvokeCall& call) {
    if (command == "is_maximized") return void(call.responder.resolve(window.is_maximized()));
    if (command == "is_minimized") return void(call.responder.resolve(window.is_minimized()));
    if (command == "is_visible") return void(call.responder.resolve(window.is_visible()));
    if (command == "is_focused") return void(call.responder.resolve(window.is_focused()));
    if (command == "is_fullscreen") return void(call.responder.resolve(window.is_fullscreen()));
    // These are fixed answers, as are the always-on-top state and the theme below; WindowHost has
    // no query for them.
    if (command == "is_decorated" || command == "is_resizable" || command == "is_closable" ||
        command == "is_enabled" || command == "is_maximizable" || command == "is_minimizable")
      return void(call.responder.resolve(true));
    if (command == "is_always_on_top") return void(call.responder.resolve(false));
    if (command == "title") return void(call.responder.resolve(window.title()));
    if (command == "inner_size") return void(call.responder.resolve(size_json(window.inner_size())));
    if (command == "outer_size") return void(call.responder.resolve(size_json(window.outer_size())));
    // WindowHost knows a single position, so the inner and outer positions are the same.
    if (command == "inner_position" || command == "outer_position")
      return void(call.responder.resolve(position_json(window.position())));
    if (command == "scale_factor") return void(call.responder.resolve(window.scale_factor()));
    if (command == "theme") return void(call.responder.resolve("light"));
    // The one label listed is the same "main" that InvokeCall uses by default for its window and
    // webview.
    if (command == "get_all_windows") return void(call.responder.resolve(Json::array({"main"})));
    if (command == "internal_toggle_maximize") {
      window.toggle_maximize();
      return void(call.responder.resolve(nullptr));
    }
    unsupported("window", command, call);
  });

  host.add("webview", [&window](std::string_view command, InvokeCall& call) {
    if (command == "get_all_webviews")
      return void(call.responder.resolve(Json::array({Json{{"label", "main"}, {"windowLabel", "main"}}})));
    // The webview is reported as filling the window's inner area, which is why it takes the inner
    // size and sits at 0, 0.
    if (command == "webview_size") return void(call.responder.resolve(size_json(window.inner_size())));
    if (command == "webview_position") return void(call.responder.resolve(position_json({0, 0})));
    unsupported("webview", command, call);
  });

  host.add("path", path_plugin);
  // These names are registered only to be refused: a call to one says that the operation isn't
  // supported, where an unregistered name would be answered as a plugin not found.
  for (const char* module : {"resources", "image", "menu"}) {
    std::string name = module;
    // The name is captured by value because the handler outlives this loop iteration.
    host.add(name, [name](std::string_view command, InvokeCall& call) { unsupported(name, command, call); });
  }

  host.add("shell", [&ctx, &desktop](std::string_view command, InvokeCall& call) {
    if (command != "open") return unsupported("shell", command, call);
    bool ok = false;
    std::string url = string_arg(call, "path", ok);
    if (!ok) return;
    // The scope check has to stay ahead of open_with_system, so that a link outside the scope is
    // rejected without reaching the desktop.
    if (!shell_open_allowed(ctx, url)) {
      return void(call.responder.reject(
          "Scoped command argument at position 0 was found, but failed regex validation " +
          ctx.shell_open_scope_text()));
    }
    if (!desktop.open_with_system(url)) return void(call.responder.reject("Failed to open " + url));
    call.responder.resolve(nullptr);
  });

  host.add("process", [&desktop](std::string_view command, InvokeCall& call) {
    if (command != "restart") return unsupported("process", command, call);
    // The answer goes out before the restart, since afterwards the page that asked may no longer
    // be there to receive it.
    call.responder.resolve(nullptr);
    desktop.restart();
  });
}

}  // namespace halvorine::shell
