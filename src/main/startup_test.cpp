/*
 * Checks both outcomes of build_context_on_thread: a context built on another thread with enough
 * stack, and a throwing builder that gives an exit code and one line on standard error.
 */
#include "main/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace halvorine::app {
namespace {

TEST(Startup, ContextIsBuiltOnItsOwnLargeStackThread) {
  std::size_t stack = 0;
  pthread_t builder_thread{};
  auto outcome = build_context_on_thread([&] {
    pthread_attr_t attr;
    // Asks the running thread for its real attributes, so the test sees the stack it got, not the
    // one requested.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    builder_thread = pthread_self();
    return context::build_app_context({});
  });
  ASSERT_TRUE(std::holds_alternative<context::AppContext>(outcome));
  // At least, not exactly: the system may round a stack size up.
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  EXPECT_EQ(std::get<context::AppContext>(outcome).window.label, "main");
}

TEST(Startup, AFailingBuilderEndsWithExitCode101AndOneLine) {
  testing::internal::CaptureStderr();
  auto outcome =
      build_context_on_thread([]() -> context::AppContext { throw std::runtime_error("bad pattern"); });
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<int>(outcome));
  EXPECT_EQ(std::get<int>(outcome), 101);
  EXPECT_EQ(err, "the generated application context panicked during its creation: bad pattern\n");
}

}  // namespace
}  // namespace halvorine::app
