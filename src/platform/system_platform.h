#pragma once
// The platform of this build: Win32 on Windows; everywhere else the simulated machine described by
// the file named in HALVORINE_SIM_MACHINE (or the built-in one), writing its jobs to the folder
// named in HALVORINE_SIM_OUT (or sim::default_output_dir ()).
#include <memory>

#include "core/result.h"
#include "platform/platform.h"

namespace halvorine::platform {

Result<std::unique_ptr<PlatformHost>> open_system_platform();

}  // namespace halvorine::platform
