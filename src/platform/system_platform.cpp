/*
 * Chooses the platform at compile time; only the simulated one has a load step whose error is
 * passed on.
 */
#include "platform/system_platform.h"

#include <cstdlib>

#ifdef _WIN32
#include "platform/windows/win_platform.h"
#else
#include "platform/sim/sim_machine.h"
#endif

namespace halvorine::platform {

Result<std::unique_ptr<PlatformHost>> open_system_platform() {
#ifdef _WIN32
  return std::unique_ptr<PlatformHost>(windows::make_win32_platform());
#else
  sim::SimOptions options;
  options.out_dir = sim::default_output_dir();
  options.echo_log = true;
  const char* file = std::getenv("HALVORINE_SIM_MACHINE");
  // An empty variable counts as unset. A named file that fails to load is an error, without
  // falling back to the built-in description.
  auto machine = file && *file ? sim::SimMachine::load_file(file, options)
                               : sim::SimMachine::load_text(sim::SimMachine::default_description(), options);
  if (!machine) return fail(machine.error());
  return std::unique_ptr<PlatformHost>(std::move(machine.value()));
#endif
}

}  // namespace halvorine::platform
