#pragma once
// The program's eight native commands, matched by name and handed to the printing subsystem.
#include <optional>
#include <string_view>

#include "core/result.h"
#include "print/print_subsystem.h"
#include "shell/invoke.h"
#include "shell/runtime.h"

namespace halvorine::app {

struct Services {
  print::PrintSubsystem& printing;
  shell::AsyncRuntime& runtime;
  print::AppPaths paths;
};

enum class Command {
  NativePrint,
  GetPlatform,
  ListPrinters,
  ResetNativePrint,
  UsbPrintingStatus,
  WindowsPrintDiagnose,
  RemoveStarQueue,
  InstallUsbPrintingSupport,
};

// The eight commands as the pages know them (web/bridge/nativeCommands.ts holds the same list): the name, and
// the code a failure carries when the step that failed gave none.
struct CommandEntry {
  std::string_view name;
  Command command;
  std::string_view failure_code;
};

inline constexpr CommandEntry kCommands[] = {
    {"cmd_native_print", Command::NativePrint, codes::kPrintFailed},
    {"cmd_get_platform", Command::GetPlatform, {}},
    {"cmd_list_printers", Command::ListPrinters, codes::kListFailed},
    {"cmd_reset_native_print", Command::ResetNativePrint, {}},
    {"cmd_usb_printing_status", Command::UsbPrintingStatus, {}},
    {"cmd_windows_print_diagnose", Command::WindowsPrintDiagnose, codes::kDiagnoseFailed},
    {"cmd_remove_halvorine_star_queue", Command::RemoveStarQueue, codes::kRemoveFailed},
    {"cmd_install_usb_printing_support", Command::InstallUsbPrintingSupport, codes::kInstallFailed},
};

// Length first, then the whole name; no strings are built.
const CommandEntry* find_command(std::string_view name);
std::optional<Command> match_command(std::string_view name);

// Answers the call (now, or later for the two asynchronous commands) and returns true, or returns
// false without answering when the name is not one of the eight.
bool invoke_handler(shell::InvokeCall& call, Services& services);

}  // namespace halvorine::app
