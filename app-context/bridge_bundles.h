#pragma once
#include <string>
#include <vector>

#include "app_context.h"

namespace halvorine::context {
// The page-world bundles in injection order: core, then the process, shell and updater page APIs.
std::vector<BridgeBundle> page_bridge_bundles();
// The isolated-world relay; "@INVOKE_KEY@" in it is replaced by the shell with this run's key.
std::string isolated_bridge_source();
// A function expression that counts a string's UTF-8 bytes; "@UTF8_BYTES@" in the scripts above stands for
// it.
std::string utf8_bytes_source();
}  // namespace halvorine::context
