#pragma once
// Start-up pieces that need no window: building the application context on its own thread.
#include <functional>
#include <variant>

#include "app_context.h"

namespace halvorine::app {

// The context thread's stack: the context is assembled there, while the main thread keeps its default.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr int kContextPanicExitCode = 101;

// Runs `builder` on a named thread with an 8 MiB stack and joins it at once. When the builder fails,
// one line goes to standard error and the exit code (101) comes back instead of a context.
std::variant<context::AppContext, int> build_context_on_thread(std::function<context::AppContext()> builder);

}  // namespace halvorine::app
