#pragma once
// The program's eight native commands, matched by name and handed to the printing subsystem.
#include <string_view>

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

// Length first, then the whole name; no strings are built.
std::optional<Command> match_command(std::string_view name);

// Answers the call (now, or later for the two asynchronous commands) and returns true, or returns
// false without answering when the name is not one of the eight.
bool invoke_handler(shell::InvokeCall& call, Services& services);

}  // namespace halvorine::app
