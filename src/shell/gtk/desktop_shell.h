#pragma once
// The desktop shell on WebKitGTK: the window `main`, its webview on the asset package, the script
// bridge and events to the pages.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app_context.h"
#include "core/json.h"
#include "shell/bridge.h"
#include "shell/plugins.h"

namespace halvorine::shell {

struct ShellOptions {
  bool automation = false;         // started by a WebDriver: allow it to drive this window
  std::filesystem::path data_dir;  // persistent web storage (IndexedDB, localStorage)
  std::filesystem::path cache_dir;
  std::vector<std::string> argv;  // for restart
};

class DesktopShell {
 public:
  DesktopShell(const context::AppContext& ctx, ShellOptions options);
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  void set_invoke_handler(InvokeHandler handler);
  PluginHost& plugins();

  // Window requests; each failure is ignored.
  void show();
  void unminimize();
  void maximize();
  void set_focus();

  // Sends an event to the pages; safe from any thread. The payload travels as JSON, never as script text.
  void emit(const std::string& event, const Json& payload);

  // Runs `work` once on the window's thread two seconds after the first page has loaded, when the loop
  // is idle (or, should that page never finish, 15 s after start), so that start-up chores never compete
  // with it: the page draws and becomes usable after its load has finished, in the web process.
  void after_first_page(std::function<void()> work);

  // Opens the window, runs `setup` once inside the event loop, and returns when the window closes.
  int run(std::function<void(DesktopShell&)> setup);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvorine::shell
