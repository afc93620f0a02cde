/*
 * Runs remove_star_queue against a simulated machine and checks the reply, the queues left behind,
 * the processes started and the log. machine_with describes the machine as JSON, sim_machine
 * builds it, and each test then reads back what the call did to it. The first test uses names full
 * of wildcards and PowerShell syntax; the second ties the message to the queues that remain.
 */
#include "print/star_queue_removal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/text.h"
#include "print/sim_test_support.h"

namespace halvorine::print {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::sim_machine;

// A machine whose PowerShell removes the queue named in the variable, as the real scripts do.
std::string machine_with(const std::vector<std::string>& queues, bool admin = true) {
  Json printers = Json::array();
  for (const auto& q : queues) printers.push_back({{"name", q}});
  // dump() escapes the quotes and backslashes in the names, so a hostile name stays one JSON
  // string. "Remove-Printer" is not a substring of "Remove-PrintJob", so the command that clears
  // the jobs does not by itself match the rule that removes the queue.
  return R"({"admin":)" + std::string(admin ? "true" : "false") + R"(,"printers":)" + printers.dump() +
         R"(,"powershell":[{"contains":"Remove-PrintJob"},
             {"contains":"Remove-Printer","needs_admin":true,
              "effect":{"remove_printer_named_by_env":"HALVORINE_QUEUE_NAME"}}]})";
}

TEST(RemoveStarQueue, RemovesExactlyTheLeftoverQueueWhateverItsName) {
  const std::vector<std::string> hostile = {
      "Halvorine POS Star (Copy 1)",
      "Shop's Halvo POS Star",
      "Halvo POS Star'; Remove-Printer -Name '*'; '",
      "Halvo POS Star “curly” ‘quotes’",
      "Halvo POS Star*",
      "Halvo POS Star [1]?",
      "Halvo POS Star $(Stop-Computer) `\"",
  };
  for (const auto& name : hostile) {
    // Neighbours that a wildcard or a spliced command would also have taken.
    auto m = sim_machine(machine_with({"Star TSP100 Cutter (TSP143)", name, "Halvo POS St", "Office *"}));
    const auto r = remove_star_queue(m->platform());
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    EXPECT_EQ(r.value(), "Removed printer queue '" + name + "'. Re-scan printers.") << name;
    EXPECT_THAT(m->queue_names(), ElementsAre("Star TSP100 Cutter (TSP143)", "Halvo POS St", "Office *"))
        << name;
    const auto runs = m->journal_text({"run"});
    // The count is asserted first because runs[0] and runs[1] are indexed next. Their order
    // matters too: the jobs are cleared before the queue is removed.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_THAT(runs[0], HasSubstr("Remove-PrintJob"));
    EXPECT_THAT(runs[1], HasSubstr("Remove-Printer"));
    // The journal shows the variable in brackets after the command, so each entry is cut there:
    // the name must be absent before the cut and stand unaltered after it.
    for (const auto& run : runs) {
      // The name reaches PowerShell only as the variable, never inside the script.
      const auto script_end = run.find(" [HALVORINE_QUEUE_NAME=");
      ASSERT_NE(script_end, std::string::npos) << run;
      EXPECT_THAT(run.substr(0, script_end), Not(HasSubstr(name))) << run;
      EXPECT_THAT(run.substr(script_end), HasSubstr("=" + name + "]")) << run;
      EXPECT_THAT(
          run,
          HasSubstr("C:/Windows/System32/WindowsPowerShell/v1.0/powershell.exe -NoProfile -NonInteractive "
                    "-ExecutionPolicy Bypass -Command "));
    }
    EXPECT_THAT(m->log_lines(),
                ElementsAre("[Print] Removing auto queue '" + name + "' so Star USB can be used"));
  }
}

TEST(RemoveStarQueue, ReportsWhatTheLastEnumerationShows) {
  struct Case {
    std::vector<std::string> queues;
    bool admin;
    bool ok;
    std::string message;
    std::vector<std::string> left;
  };
  // In the second case the queue named in the message is gone, yet the call fails because another
  // leftover queue is still listed. In the third, Remove-Printer lacks the administrator right it
  // needs, so the queue stays.
  const Case cases[] = {
      {{"Star TSP100"}, true, true, "No Halvo POS Star TSP queue found. Nothing to remove.", {"Star TSP100"}},
      {{"Halvorine POS Star", "Halvo POS Star 2"},
       true,
       false,
       "Could not remove 'Halvorine POS Star'. Delete it in Settings → Printers & scanners (may need "
       "administrator).",
       {"Halvo POS Star 2"}},
      {{"Halvorine POS Star"},
       false,
       false,
       "Could not remove 'Halvorine POS Star'. Delete it in Settings → Printers & scanners (may need "
       "administrator).",
       {"Halvorine POS Star"}},
  };
  for (const auto& c : cases) {
    auto m = sim_machine(machine_with(c.queues, c.admin));
    const auto r = remove_star_queue(m->platform());
    EXPECT_EQ(r.ok(), c.ok) << c.message;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.message);
    EXPECT_EQ(m->queue_names(), c.left);
    // Picks out the first case, where not even the script that clears the jobs may run.
    if (c.message.starts_with("No Halvo")) {
      EXPECT_TRUE(m->journal_text({"run"}).empty()) << "nothing is started";
    }
  }
}

}  // namespace
}  // namespace halvorine::print
