#include "shell/first_page.h"

#include <gtest/gtest.h>

#include <string>

namespace halvorine::shell {
namespace {

TEST(FirstPageChores, WaitForTheFirstPageAndRunOnce) {
  std::vector<std::function<void()>> idle;
  std::vector<std::string> ran;
  FirstPageChores chores([&](std::function<void()> f) { idle.push_back(std::move(f)); });
  chores.add([&] { ran.push_back("warm-up"); });
  chores.add([&] { ran.push_back("update check"); });
  EXPECT_TRUE(ran.empty());
  chores.page_loaded();
  chores.page_loaded();  // a second load before the loop was idle schedules nothing more
  EXPECT_TRUE(ran.empty());
  ASSERT_EQ(idle.size(), 1u);
  // Running the stored function by hand plays the idle loop; both chores then run in the order
  // they were added.
  idle[0]();
  EXPECT_EQ(ran, (std::vector<std::string>{"warm-up", "update check"}));
  chores.give_up();
  chores.page_loaded();
  chores.add([&] { ran.push_back("late"); });  // after the first page: at once
  EXPECT_EQ(ran, (std::vector<std::string>{"warm-up", "update check", "late"}));
  EXPECT_EQ(idle.size(), 1u);
}

TEST(FirstPageChores, RunWhenThePageNeverFinishes) {
  int ran = 0;
  std::vector<std::function<void()>> idle;
  FirstPageChores chores([&](std::function<void()> f) { idle.push_back(std::move(f)); });
  chores.add([&] { ++ran; });
  chores.give_up();
  EXPECT_EQ(ran, 1);
  // The chores are already done, so this load schedules nothing: `idle` stays empty and `ran`
  // stays 1.
  chores.page_loaded();
  for (auto& f : idle) f();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace halvorine::shell
