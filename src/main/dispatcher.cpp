/*
 * Routes a page's command by name to the printing subsystem and answers through the call's
 * responder. invoke_handler looks the name up and either answers before it returns or, for
 * printing and diagnosis, hands the call to a wrapper. A wrapper reads the arguments in one
 * runtime task and does the slow work in a second, blocking one, which then answers. Both tasks
 * hold references into Services, so it must outlive them.
 */
#include "main/dispatcher.h"

#include <fmt/format.h>

#include "shell/args.h"

namespace halvorine::app {

// The pointer leads into the constant table and stays valid; null means no entry has exactly this
// name.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

std::optional<Command> match_command(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  if (!entry) return std::nullopt;
  return entry->command;
}

namespace {

// A failure keeps the code its step gave it, or takes the command's own.
void reject(const shell::Responder& responder, std::string_view command_code, const Failure& failure) {
  // For a print, a failure coded virtual_printer keeps that code, while one made by fail(message)
  // alone goes out as print_failed.
  responder.reject(failure.message, failure.code.empty() ? std::string(command_code) : failure.code);
}

template <typename T>
void answer(const shell::Responder& responder, std::string_view command_code, const Result<T>& result) {
  if (result) {
    responder.resolve(result.value());
  } else {
    reject(responder, command_code, result.failure());
  }
}

// Status is Result<Done>, so the template fits it too; overload resolution prefers this
// non-template, and success reaches the page as null.
void answer(const shell::Responder& responder, std::string_view command_code, const Status& status) {
  if (status) {
    responder.resolve(nullptr);
  } else {
    reject(responder, command_code, status.failure());
  }
}

// Reads `payload` on a worker, prints on the blocking pool, answers when the print is done.
void native_print_wrapper(shell::InvokeCall call, Services& services) {
  // Copied before the call is moved into the first lambda, because the failure callback needs it
  // as well.
  auto responder = call.responder;
  services.runtime.spawn(
      [call = std::move(call), &services]() mutable {
        auto responder = call.responder;
        auto value = shell::required_arg(call, "payload");
        // Rejecting here ends the command before any blocking task is started.
        if (!value) return void(responder.reject(value.error(), std::string(codes::kInvalidArgs)));
        auto payload = print::read_native_print_payload(value.value());
        if (!payload)
          return void(responder.reject(shell::invalid_args("payload", call.cmd, payload.error()),
                                       std::string(codes::kInvalidArgs)));
        auto& printing = services.printing;
        // The outcome has two layers: the outer one tells whether the task itself ran, the inner
        // one is what native_print returned. A failed task is answered as worker_failed, a failed
        // print with its own code or print_failed.
        services.runtime.spawn_blocking<Status>(
            [&printing, p = std::move(payload.value())]() mutable {
              return printing.native_print(std::move(p));
            },
            [responder](Result<Status> outcome) {
              if (!outcome)
                return void(responder.reject("Print thread failed: " + outcome.error(),
                                             std::string(codes::kWorkerFailed)));
              answer(responder, codes::kPrintFailed, outcome.value());
            });
      },
      [responder](std::string why) {
        // Covers the argument-reading task; the blocking one reports through its own callback,
        // with the same wording and code.
        responder.reject("Print thread failed: " + why, std::string(codes::kWorkerFailed));
      });
}

void diagnose_wrapper(shell::InvokeCall call, Services& services) {
  auto responder = call.responder;
  services.runtime.spawn(
      [call = std::move(call), &services]() mutable {
        auto responder = call.responder;
        auto name = shell::optional_string_arg(call, "printerName");
        if (!name) return void(responder.reject(name.error(), std::string(codes::kInvalidArgs)));
        auto& printing = services.printing;
        // Layered as for printing: the outer Result belongs to the task, the inner one to the
        // diagnosis and its JSON.
        services.runtime.spawn_blocking<Result<Json>>(
            [&printing, &services, n = name.value()]() {
              // The installer directories are worked out inside the blocking task too, so the
              // worker that read the arguments is not held up by it.
              return printing.windows_print_diagnose(n, printing.usb_support_installer_dirs(services.paths));
            },
            [responder](Result<Result<Json>> outcome) {
              if (!outcome)
                return void(responder.reject("Print debug failed: " + outcome.error(),
                                             std::string(codes::kWorkerFailed)));
              answer(responder, codes::kDiagnoseFailed, outcome.value());
            });
      },
      [responder](std::string why) {
        responder.reject("Print debug failed: " + why, std::string(codes::kWorkerFailed));
      });
}

}  // namespace

bool invoke_handler(shell::InvokeCall& call, Services& services) {
  const CommandEntry* entry = find_command(call.cmd);
  // Nothing has been moved out of the call yet, so the caller gets it back intact.
  if (!entry) return false;
  const std::string_view code = entry->failure_code;
  auto responder = call.responder;
  auto& printing = services.printing;
  // The first two cases move the call away, so it must not be read after them. The others run on
  // the calling thread and have answered by the time this returns.
  switch (entry->command) {
    case Command::NativePrint:
      // The wrappers name their failure codes themselves instead of taking the table's, so a
      // change to either command's code belongs in both places.
      native_print_wrapper(std::move(call), services);
      break;
    case Command::WindowsPrintDiagnose:
      diagnose_wrapper(std::move(call), services);
      break;
    case Command::GetPlatform:
      responder.resolve("windows");
      break;
    case Command::ListPrinters:
      answer(responder, code, printing.list_printers());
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
          // The first directory holding a package decides, even if its check fails: with a
          // rejected package in the first and a good one in the second, available stays false.
          break;
        }
      }
      // Both facts are reported independently, and finding neither is still a success, with two
      // false values.
      responder.resolve(Json{{"usbdk_installed", installed}, {"installer_available", available}});
      break;
    }
    case Command::RemoveStarQueue:
      answer(responder, code, printing.remove_star_queue());
      break;
    case Command::InstallUsbPrintingSupport:
      answer(responder, code,
             printing.install_usb_printing_support(printing.usb_support_installer_dirs(services.paths)));
      break;
  }
  return true;
}

}  // namespace halvorine::app
