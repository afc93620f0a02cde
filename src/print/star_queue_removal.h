#pragma once
// Removing the print queue that earlier setups named after the product, which can hold the Star's
// USB port. The queue's name never becomes part of a command: it reaches a fixed script out of band.
#include <string>

#include "core/result.h"
#include "platform/platform.h"

namespace halvorine::print {

// The variable that hands the queue name to the removal scripts.
inline constexpr const char16_t* kQueueNameVariable = u"HALVORINE_QUEUE_NAME";

Result<std::string> remove_star_queue(platform::Platform& p);

}  // namespace halvorine::print
