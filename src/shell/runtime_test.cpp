/*
 * Checks that each blocking task hands its callback one outcome: a value, the message of an
 * exception, or a cancellation. The tests use promises to wait for the pool threads, and the
 * shutdown test also uses them to hold a task in place while the runtime stops.
 */
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

namespace halvorine::shell {
namespace {

TEST(AsyncRuntime, BlockingTasksAnswerWithValuePanicOrCancellation) {
  AsyncRuntime runtime(2, 2);
  std::promise<Result<int>> ok, panicked;
  runtime.spawn_blocking<int>([] { return 7; }, [&](Result<int> r) { ok.set_value(std::move(r)); });
  runtime.spawn_blocking<int>([]() -> int { throw std::runtime_error("paper jam"); },
                              [&](Result<int> r) { panicked.set_value(std::move(r)); });
  auto a = ok.get_future().get();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.value(), 7);
  auto b = panicked.get_future().get();
  ASSERT_FALSE(b);
  EXPECT_TRUE(std::regex_match(b.error(), std::regex(R"(task \d+ panicked with message "paper jam")")))
      << b.error();
}

TEST(AsyncRuntime, StoppedRuntimeCancelsQueuedAndLaterTasks) {
  AsyncRuntime runtime(1, 1);
  std::promise<void> release;
  // A std::function needs copyable captures, so the task gets a shared_future instead of a plain
  // future.
  auto gate = release.get_future().share();
  std::atomic<int> answers{0};
  std::vector<std::string> errors;
  std::mutex m;
  auto record = [&](Result<int> r) {
    std::lock_guard lock(m);
    ++answers;
    if (!r) errors.push_back(r.error());
  };
  // One task holds the only blocking thread; the next one waits in the queue.
  std::promise<void> started;
  runtime.spawn_blocking<int>(
      [gate, &started] {
        started.set_value();
        gate.wait();
        return 1;
      },
      record);
  runtime.spawn_blocking<int>([] { return 2; }, record);
  // Shutdown may begin only once the first task is running; otherwise that task could be cancelled
  // as well and the counts below would change.
  started.get_future().wait();
  std::thread stopper([&] { runtime.shutdown(); });
  // The pause gives shutdown time to stop the pool while the thread is still held. The release
  // must come before the join, because shutdown waits for the running task.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  stopper.join();
  runtime.spawn_blocking<int>([] { return 3; }, record);
  // The running task answers with its value; the queued one and the one posted after shutdown are
  // cancelled, which makes three answers and two errors.
  EXPECT_EQ(answers.load(), 3);
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& e : errors) EXPECT_TRUE(std::regex_match(e, std::regex(R"(task \d+ was cancelled)"))) << e;
}

}  // namespace
}  // namespace halvorine::shell
