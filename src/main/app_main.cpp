#include "main/app_main.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "assets/asset_package.h"
#include "assets/embedded_asset_package.h"
#include "main/dispatcher.h"
#include "main/startup.h"
#include "shell/gtk/desktop_shell.h"
#include "shell/runtime.h"
#include "updater/startup_check.h"
#include "updater/updater_plugin.h"

namespace halvorine::app {
namespace {

namespace fs = std::filesystem;

fs::path exe_dir() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

fs::path env_path(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? fs::path(v) : fallback;
}

context::AssetDescriptor asset_descriptor() {
  context::AssetDescriptor d;
  const auto& package = assets::embedded_asset_package();
  d.package = &package;
  d.entries = package.entry_count();
  d.displacements = package.displacement_count();
  return d;
}

updater::UpdaterSettings updater_settings(const context::AppContext& ctx) {
  updater::UpdaterSettings s;
  s.endpoints = ctx.updater.endpoints;
  s.pubkey = ctx.updater.pubkey;
  s.install_mode = ctx.updater.windows_install_mode;
  s.current_version = ctx.identity.version;
  return s;
}

// The updater's page commands block on the network, so each runs on a worker of the runtime.
void register_updater_plugin(shell::DesktopShell& desktop, shell::AsyncRuntime& runtime,
                             updater::UpdaterPlugin& plugin) {
  desktop.plugins().add(
      "updater", [&desktop, &runtime, &plugin](std::string_view command, shell::InvokeCall& call) {
        std::string name(command);
        Json args = call.body.json ? *call.body.json : Json::object();
        std::string channel = args.contains("onEvent") && args["onEvent"].is_string()
                                  ? args["onEvent"].get<std::string>()
                                  : std::string();
        auto responder = call.responder;
        auto run = [&desktop, &runtime, &plugin, name, args, channel, responder] {
          runtime.spawn(
              [&desktop, &plugin, name, args, channel, responder] {
                auto progress = [&desktop, channel](const std::string& event, const Json& data) {
                  if (!channel.empty()) desktop.emit(channel, Json{{"event", event}, {"data", data}});
                };
                auto result = updater::handle_updater_command(plugin, name, args, progress);
                if (result) {
                  responder.resolve(std::move(result.value()));
                } else {
                  responder.reject(result.error());
                }
              },
              [responder](std::string why) { responder.reject("Updater task failed: " + why); });
        };
        // The pages check as they mount: a check asked for while the first page is still coming up waits
        // for the start-up chores, so that its TLS and network work stays out of that page's way.
        if (name == "check") {
          desktop.after_first_page(std::move(run));
        } else {
          run();
        }
      });
}

// Brings the window up and returns at once. The Star-port warm-up and the update check start once the
// first page has loaded, so that neither competes with it for the processor while the user waits.
void app_setup(shell::DesktopShell& shell, const context::AppContext& ctx, print::PrintSubsystem& printing,
               shell::AsyncRuntime& runtime) {
  shell.show();
  shell.unminimize();
  shell.maximize();
  shell.set_focus();
  shell.after_first_page([&shell, &ctx, &printing, &runtime] {
    try {
      std::thread([&printing] { printing.star_port_setup_worker(); }).detach();
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
      std::abort();
    }
    runtime.spawn([&ctx, &shell] {
      updater::startup_update_check(
          updater_settings(ctx),
          [&shell](const std::string& event, const Json& payload) { shell.emit(event, payload); });
    });
  });
}

}  // namespace

int app_main(int argc, char** argv) {
  shell::ShellOptions options;
  for (int i = 0; i < argc; ++i) options.argv.emplace_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--automation") options.automation = true;
  }
  const fs::path data_home =
      env_path("HALVORINE_DATA_DIR", fs::path(g_get_user_data_dir()) / "halvorine-pos");
  options.data_dir = data_home / "webview";
  options.cache_dir = env_path("HALVORINE_CACHE_DIR", fs::path(g_get_user_cache_dir()) / "halvorine-pos");

  auto descriptor = asset_descriptor();
  auto built = build_context_on_thread([descriptor] { return context::build_app_context(descriptor); });
  if (auto* code = std::get_if<int>(&built)) return *code;
  const context::AppContext ctx = std::move(std::get<context::AppContext>(built));

  auto runtime = std::make_unique<shell::AsyncRuntime>(2, 8);
  auto printing = print::make_print_subsystem();
  Services services{*printing, *runtime, {exe_dir(), exe_dir()}};

  shell::DesktopShell desktop(ctx, options);
  const char* installer = std::getenv("HALVORINE_UPDATE_INSTALLER");
  std::vector<std::string> program_args(options.argv.begin() + (options.argv.empty() ? 0 : 1),
                                        options.argv.end());
  updater::UpdaterPlugin updates(updater_settings(ctx),
                                 updater::make_system_installer_launcher(installer ? installer : ""),
                                 program_args, [](int exit_code) {
                                   std::fflush(stderr);
                                   std::_Exit(exit_code);
                                 });
  register_updater_plugin(desktop, *runtime, updates);
  desktop.set_invoke_handler([&services](shell::InvokeCall& call) { return invoke_handler(call, services); });
  int code = desktop.run([&](shell::DesktopShell& shell) { app_setup(shell, ctx, *printing, *runtime); });
  // Nothing of the program's own runs at exit: background work that is still going (a print waiting
  // on a printer, the update check) is not waited for.
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace halvorine::app
