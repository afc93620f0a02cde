/*
 * Runs a builder function on a separate thread with a chosen stack size and waits for its result.
 * A job record on the caller's stack takes the builder in and brings back either the context or an
 * error text. It is read after the join, so the two threads do not touch it at the same time.
 */
#include "main/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace halvorine::app {
namespace {

struct ContextJob {
  std::function<context::AppContext()> builder;
  std::optional<context::AppContext> context;
  std::string panic;
};

void* context_thread_body(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "gen-app-context");
  // An exception leaving a thread's start function would end the program, so it is kept as text
  // for the caller.
  try {
    job->context.emplace(job->builder());
  } catch (const std::exception& e) {
    job->panic = e.what();
  } catch (...) {
    job->panic = "unknown panic";
  }
  return nullptr;
}

}  // namespace

std::variant<context::AppContext, int> build_context_on_thread(std::function<context::AppContext()> builder) {
  ContextJob job{std::move(builder), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, context_thread_body, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::abort();
  }
  pthread_join(thread, nullptr);
  // Still empty when the builder threw, since emplace was then not reached.
  if (!job.context) {
    std::fprintf(stderr, "the generated application context panicked during its creation: %s\n",
                 job.panic.c_str());
    return kContextPanicExitCode;
  }
  return std::move(*job.context);
}

}  // namespace halvorine::app
