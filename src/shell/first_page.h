#pragma once
// Start-up chores that wait for the window's first page: they run once, when the scheduler given calls
// back after the page has loaded (the shell waits a while and for an idle loop), or when the wait gives
// up, whichever comes first.
// Not thread-safe: used on the window's thread only.
#include <functional>
#include <utility>
#include <vector>

namespace halvorine::shell {

class FirstPageChores {
 public:
  // `schedule_idle` runs a function later, at low priority, on the window's thread.
  explicit FirstPageChores(std::function<void(std::function<void()>)> schedule_idle)
      : schedule_idle_(std::move(schedule_idle)) {}

  // Runs `work` after the first page, or at once when that time has passed.
  void add(std::function<void()> work) {
    if (done_) return work();
    waiting_.push_back(std::move(work));
  }

  // A page finished loading: the chores run when the scheduler calls back.
  void page_loaded() {
    if (done_ || idle_pending_) return;
    idle_pending_ = true;
    schedule_idle_([this] { run(); });
  }

  // The wait gave up (the first page never finished): the chores run now.
  void give_up() { run(); }

  bool done() const { return done_; }

 private:
  void run() {
    if (done_) return;
    done_ = true;
    auto work = std::move(waiting_);
    for (auto& w : work) w();
  }

  std::function<void(std::function<void()>)> schedule_idle_;
  std::vector<std::function<void()>> waiting_;
  bool done_ = false;
  bool idle_pending_ = false;
};

}  // namespace halvorine::shell
