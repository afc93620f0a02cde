#include "main/dispatcher.h"

#include <fmt/format.h>

#include "shell/args.h"

namespace halvorine::app {

std::optional<Command> match_command(std::string_view name) {
  switch (name.size()) {
    case 16:
      if (name == "cmd_native_print") return Command::NativePrint;
      if (name == "cmd_get_platform") return Command::GetPlatform;
      break;
    case 17:
      if (name == "cmd_list_printers") return Command::ListPrinters;
      break;
    case 22:
      if (name == "cmd_reset_native_print") return Command::ResetNativePrint;
      break;
    case 23:
      if (name == "cmd_usb_printing_status") return Command::UsbPrintingStatus;
      break;
    case 26:
      if (name == "cmd_windows_print_diagnose") return Command::WindowsPrintDiagnose;
      break;
    case 31:
      if (name == "cmd_remove_halvorine_star_queue") return Command::RemoveStarQueue;
      break;
    case 32:
      if (name == "cmd_install_usb_printing_support") return Command::InstallUsbPrintingSupport;
      break;
    default:
      break;
  }
  return std::nullopt;
}

namespace {

template <typename T>
void answer(const shell::Responder& responder, const Result<T>& result) {
  if (result) {
    responder.resolve(result.value());
  } else {
    responder.reject(result.error());
  }
}

// Reads `payload` on a worker, prints on the blocking pool, answers when the print is done.
void native_print_wrapper(shell::InvokeCall call, Services& services) {
  auto responder = call.responder;
  services.runtime.spawn(
      [call = std::move(call), &services]() mutable {
        auto responder = call.responder;
        auto value = shell::required_arg(call, "payload");
        if (!value) return void(responder.reject(value.error()));
        auto payload = print::read_native_print_payload(value.value());
        if (!payload)
          return void(responder.reject(shell::invalid_args("payload", call.cmd, payload.error())));
        auto& printing = services.printing;
        services.runtime.spawn_blocking<Status>(
            [&printing, p = std::move(payload.value())]() mutable {
              return printing.native_print(std::move(p));
            },
            [responder](Result<Status> outcome) {
              if (!outcome) return void(responder.reject("Print thread failed: " + outcome.error()));
              if (!outcome.value()) return void(responder.reject(outcome.value().error()));
              responder.resolve(nullptr);
            });
      },
      [responder](std::string why) { responder.reject("Print thread failed: " + why); });
}

void diagnose_wrapper(shell::InvokeCall call, Services& services) {
  auto responder = call.responder;
  services.runtime.spawn(
      [call = std::move(call), &services]() mutable {
        auto responder = call.responder;
        auto name = shell::optional_string_arg(call, "printerName");
        if (!name) return void(responder.reject(name.error()));
        auto& printing = services.printing;
        services.runtime.spawn_blocking<Result<Json>>(
            [&printing, &services, n = name.value()]() {
              return printing.windows_print_diagnose(n, printing.usb_support_installer_dirs(services.paths));
            },
            [responder](Result<Result<Json>> outcome) {
              if (!outcome) return void(responder.reject("Print debug failed: " + outcome.error()));
              answer(responder, outcome.value());
            });
      },
      [responder](std::string why) { responder.reject("Print debug failed: " + why); });
}

}  // namespace

bool invoke_handler(shell::InvokeCall& call, Services& services) {
  auto command = match_command(call.cmd);
  if (!command) return false;
  auto responder = call.responder;
  auto& printing = services.printing;
  switch (*command) {
    case Command::NativePrint:
      native_print_wrapper(std::move(call), services);
      break;
    case Command::WindowsPrintDiagnose:
      diagnose_wrapper(std::move(call), services);
      break;
    case Command::GetPlatform:
      responder.resolve("windows");
      break;
    case Command::ListPrinters:
      answer(responder, printing.list_printers());
      break;
    case Command::ResetNativePrint:
      printing.reset_usb_session();
      responder.resolve(nullptr);
      break;
    case Command::UsbPrintingStatus: {
      auto dirs = printing.usb_support_installer_dirs(services.paths);
      bool installed = printing.usbdk_installed_check();
      bool available = false;
      for (const auto& dir : dirs) {
        if (auto package = printing.find_usb_support_installer(dir)) {
          // Only the package shipped with the program counts: it is the only one that would be started.
          available = printing.check_usb_support_installer(*package).ok();
          break;
        }
      }
      responder.resolve(Json{{"usbdk_installed", installed}, {"installer_available", available}});
      break;
    }
    case Command::RemoveStarQueue:
      answer(responder, printing.remove_star_queue());
      break;
    case Command::InstallUsbPrintingSupport:
      answer(responder,
             printing.install_usb_printing_support(printing.usb_support_installer_dirs(services.paths)));
      break;
  }
  return true;
}

}  // namespace halvorine::app
