#pragma once
// The asynchronous runtime: a few worker threads for short tasks (the update check, command wrappers)
// and a separate pool of blocking threads for print and diagnosis work.
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace halvorine::shell {

class AsyncRuntime {
 public:
  AsyncRuntime(std::size_t workers, std::size_t blocking_threads);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // Runs `task` on a worker. `on_cancel` runs instead, with the runtime's description ("task {n} was
  // cancelled"), when the runtime stops before the task started.
  void spawn(std::function<void()> task, std::function<void(std::string)> on_cancel = {});

  // Runs `body` on the blocking pool and hands `done` its value, or the runtime's description of the
  // failure: "task {n} panicked with message \"{what}\"" or "task {n} was cancelled".
  template <typename T>
  void spawn_blocking(std::function<T()> body, std::function<void(Result<T>)> done) {
    const std::uint64_t id = ++task_seq_;
    auto finish = std::make_shared<std::function<void(Result<T>)>>(std::move(done));
    post_blocking(
        id,
        [body = std::move(body), finish, id]() {
          std::optional<Result<T>> out;
          try {
            out.emplace(body());
          } catch (const std::exception& e) {
            out.emplace(fail(panicked(id, e.what())));
          } catch (...) {
            out.emplace(fail(panicked(id, "unknown panic")));
          }
          (*finish)(std::move(*out));
        },
        [finish, id]() { (*finish)(fail(cancelled(id))); });
  }

  // Stops both pools: tasks that have not started are answered as cancelled; running ones finish.
  void shutdown();
  bool stopping() const { return stopping_.load(); }

  static std::string panicked(std::uint64_t id, const std::string& what);
  static std::string cancelled(std::uint64_t id);

 private:
  void post_blocking(std::uint64_t id, std::function<void()> run, std::function<void()> on_cancel);

  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> task_seq_{0};
  std::unique_ptr<asio::thread_pool> workers_;
  std::unique_ptr<asio::thread_pool> blocking_;
};

}  // namespace halvorine::shell
