#pragma once
// The shell's modules and plugins behind "plugin:{plugin}|{command}" calls.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>

#include "app_context.h"
#include "shell/invoke.h"

namespace halvorine::shell {

// What the window can tell and do; the webview glue implements it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool is_maximized() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_visible() = 0;
  virtual bool is_focused() = 0;
  virtual bool is_fullscreen() = 0;
  virtual std::string title() = 0;
  virtual std::pair<int, int> inner_size() = 0;
  virtual std::pair<int, int> outer_size() = 0;
  virtual std::pair<int, int> position() = 0;
  virtual double scale_factor() = 0;
  virtual void toggle_maximize() = 0;
};

// What the desktop can do for the pages.
class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
  // Opens a link with the system's handler; false when that failed.
  virtual bool open_with_system(const std::string& url) = 0;
  virtual void restart() = 0;
};

class PluginHost {
 public:
  using Handler = std::function<void(std::string_view command, InvokeCall& call)>;

  void add(std::string plugin, Handler handler) { handlers_[std::move(plugin)] = std::move(handler); }

  // Routes "plugin:{plugin}|{command}"; an unregistered module answers "plugin {plugin} not found".
  void route(InvokeCall& call) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Registers the built-in modules (path, event, window, webview, app, resources, image, menu) and the
// shell and process plugins. Events that pages emit go to `emit_to_pages`.
void register_builtin_plugins(PluginHost& host, const context::AppContext& ctx, WindowHost& window,
                              DesktopHost& desktop, std::function<void(std::string, Json)> emit_to_pages);

// The shell plugin's open scope: web, e-mail and telephone links only.
bool shell_open_allowed(const context::AppContext& ctx, const std::string& url);

}  // namespace halvorine::shell
