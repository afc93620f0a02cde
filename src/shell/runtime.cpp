/*
 * Runs tasks on two thread pools and reports those that never start. Each posted task is wrapped
 * in a Job whose destructor calls the cancel callback if the task didn't run, so dropping a pool's
 * queue is what cancels its tasks. The stopping_ flag is shared by all entry points: once it is
 * set, new tasks are cancelled at once on the caller's thread.
 */
#include "shell/runtime.h"

#include <fmt/format.h>

#include <asio/post.hpp>

namespace halvorine::shell {
namespace {

// Runs `run` once, or `on_cancel` if it is destroyed unrun (a pool that stopped drops its queue).
class Job {
 public:
  Job(std::function<void()> run, std::function<void()> on_cancel)
      : run_(std::move(run)), on_cancel_(std::move(on_cancel)) {}
  ~Job() {
    if (!started_ && on_cancel_) on_cancel_();
  }
  void operator()() {
    // Set before the call, so a task that throws still counts as started and isn't also reported
    // as cancelled.
    started_ = true;
    run_();
  }

 private:
  std::function<void()> run_;
  std::function<void()> on_cancel_;
  bool started_ = false;
};

void post_job(asio::thread_pool& pool, std::function<void()> run, std::function<void()> on_cancel) {
  // The handler may be copied or moved on its way through asio. Sharing one Job keeps its
  // destructor, and with it the cancel callback, to the last copy.
  auto job = std::make_shared<Job>(std::move(run), std::move(on_cancel));
  asio::post(pool, [job]() { (*job)(); });
}

}  // namespace

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking_threads)
    : workers_(std::make_unique<asio::thread_pool>(workers)),
      blocking_(std::make_unique<asio::thread_pool>(blocking_threads)) {}

// Without an earlier shutdown the pools aren't stopped, so join waits until the queued tasks have
// run. After a shutdown both pointers are null.
AsyncRuntime::~AsyncRuntime() {
  stopping_ = true;
  if (workers_) workers_->join();
  if (blocking_) blocking_->join();
}

void AsyncRuntime::spawn(std::function<void()> task, std::function<void(std::string)> on_cancel) {
  const std::uint64_t id = ++task_seq_;
  std::function<void()> cancel;
  if (on_cancel) cancel = [on_cancel = std::move(on_cancel), id]() { on_cancel(cancelled(id)); };
  if (stopping_) {
    if (cancel) cancel();
    return;
  }
  post_job(*workers_, std::move(task), std::move(cancel));
}

void AsyncRuntime::post_blocking(std::uint64_t, std::function<void()> run, std::function<void()> on_cancel) {
  if (stopping_) {
    on_cancel();
    return;
  }
  post_job(*blocking_, std::move(run), std::move(on_cancel));
}

// Only the first call does the work. It must not come from a pool thread, which would then wait
// for itself.
void AsyncRuntime::shutdown() {
  if (stopping_.exchange(true)) return;
  workers_->stop();
  blocking_->stop();
  workers_->join();
  blocking_->join();
  // Destroying the pools releases what they still queued; each such job answers as cancelled.
  workers_.reset();
  blocking_.reset();
}

std::string AsyncRuntime::panicked(std::uint64_t id, const std::string& what) {
  return fmt::format("task {} panicked with message \"{}\"", id, what);
}

std::string AsyncRuntime::cancelled(std::uint64_t id) {
  return fmt::format("task {} was cancelled", id);
}

}  // namespace halvorine::shell
