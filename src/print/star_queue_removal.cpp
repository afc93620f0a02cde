#include "print/star_queue_removal.h"

#include "platform/text.h"
#include "print/name_rules.h"
#include "print/printer_discovery.h"
#include "print/windows_helpers.h"

namespace halvorine::print {
namespace {

// Both scripts are fixed text: the queue name arrives in an environment variable and is matched
// exactly (-ceq), so neither quotes nor wildcards in a name can change what runs or what is removed.
constexpr const char* kRemoveJobsScript =
    "$ErrorActionPreference='SilentlyContinue'; $name = $env:HALVORINE_QUEUE_NAME; "
    "Get-Printer | Where-Object { $_.Name -ceq $name } | "
    "ForEach-Object { Get-PrintJob -PrinterObject $_ | Remove-PrintJob }";
constexpr const char* kRemoveQueueScript =
    "$ErrorActionPreference='Stop'; $name = $env:HALVORINE_QUEUE_NAME; "
    "$queue = @(Get-Printer | Where-Object { $_.Name -ceq $name }); "
    "if ($queue.Count -ne 1) { exit 1 }; Remove-Printer -InputObject $queue[0] -ErrorAction Stop";

std::optional<std::string> first_leftover(platform::Platform& p) {
  for (auto& name : enum_printer_names(p)) {
    if (is_leftover_star_queue_name(name)) return name;
  }
  return std::nullopt;
}

void run_with_queue_name(platform::Platform& p, const char* script, const std::string& queue) {
  auto request = powershell_request(p, script);
  request.env.emplace_back(kQueueNameVariable, platform::utf8_to_utf16(queue));
  p.processes.run_hidden(request);  // judged by the next enumeration, not by its exit code
}

}  // namespace

Result<std::string> remove_star_queue(platform::Platform& p) {
  const auto target = first_leftover(p);
  if (!target) return std::string("No Halvo POS Star TSP queue found. Nothing to remove.");
  if (const auto queue = first_leftover(p)) {
    p.log.line("[Print] Removing auto queue '" + *queue + "' so Star USB can be used");
    run_with_queue_name(p, kRemoveJobsScript, *queue);
    run_with_queue_name(p, kRemoveQueueScript, *queue);
  }
  if (first_leftover(p)) {
    return fail("Could not remove '" + *target +
                "'. Delete it in Settings → Printers & scanners (may need administrator).");
  }
  return "Removed printer queue '" + *target + "'. Re-scan printers.";
}

}  // namespace halvorine::print
