/*
 * Tests command dispatch from end to end: a command name and JSON arguments go in through
 * invoke_handler, and the envelope given to the responder is checked. The fixture builds Services
 * from a scripted FakePrinting and a real runtime, so answers may arrive from another thread. Its
 * run() makes the call, waits in Answers for the envelope and then looks for a second one. Tests
 * steer the outcome by swapping the fake's function fields or flags between runs; googletest
 * builds a new fixture for each test, so such changes do not carry over.
 */
#include "main/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace halvorine::app {
namespace {

using print::NativePrintPayload;

// A printing subsystem whose bodies the test scripts.
class FakePrinting : public print::PrintSubsystem {
 public:
  // Succeeds by default. Being a std::function, it can be replaced between two runs of the same
  // test, to fail or to throw.
  std::function<Status(NativePrintPayload)> print = [](NativePrintPayload) { return done(); };
  // Echoes the name it was given, which lets a test see whether the argument got through; "(none)"
  // stands for an absent one.
  std::function<Result<Json>(std::optional<std::string>)> diagnose = [](std::optional<std::string> name) {
    return Result<Json>(Json{{"requested_printer", name.value_or("(none)")}});
  };
  int resets = 0;
  // Decides what check_usb_support_installer returns, and through it the installer_available field
  // of the status answer.
  bool installer_shipped = true;

  Status native_print(NativePrintPayload p) override { return print(std::move(p)); }
  Result<Json> list_printers() override {
    return Json::array({Json{{"name", "Star TSP143IIIU"}, {"status", "ready"}, {"kind", "spooler"}}});
  }
  void reset_usb_session() override { ++resets; }
  std::vector<std::filesystem::path> usb_support_installer_dirs(const print::AppPaths& app) override {
    // With the fixture's paths this gives /opt/res/drivers and /opt/exe/drivers, in that order.
    return {app.resource_dir / "drivers", app.exe_dir / "drivers"};
  }
  bool usbdk_installed_check() override { return false; }
  std::optional<std::filesystem::path> find_usb_support_installer(const std::filesystem::path& dir) override {
    // Just the folder under "exe" holds a package. /opt/res/drivers comes first and gives nothing,
    // so a search that stopped there would report no installer.
    if (dir.parent_path().filename() == "exe") return dir / "usbdk_1.0.22_x64.msi";
    return std::nullopt;
  }
  Status check_usb_support_installer(const std::filesystem::path&) override {
    return installer_shipped ? done() : fail("not the shipped installer");
  }
  Result<std::string> install_usb_printing_support(const std::vector<std::filesystem::path>& dirs) override {
    // The count in the text shows the test how many folders reached this call.
    return fail("No installer in " + std::to_string(dirs.size()) + " folders.");
  }
  Result<std::string> remove_star_queue() override { return std::string("Removed."); }
  Result<Json> windows_print_diagnose(std::optional<std::string> name,
                                      std::vector<std::filesystem::path>) override {
    return diagnose(name);
  }
  void star_port_setup_worker() override {}
};

// Collects every answer a call gets; a call must get exactly one.
struct Answers {
  // Guards the vector, since the responder may run on a worker thread while the test thread waits.
  std::mutex m;
  std::condition_variable cv;
  std::vector<shell::Envelope> got;

  shell::Responder responder() {
    return shell::Responder([this](shell::Envelope e) {
      std::lock_guard lock(m);
      got.push_back(std::move(e));
      cv.notify_all();
    });
  }
  shell::Envelope wait_one() {
    std::unique_lock lock(m);
    // The time limit turns a lost answer into a failed test instead of a hang. The predicate also
    // covers an answer that came before the wait began.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); });
    EXPECT_EQ(got.size(), 1u);
    // After a time-out nothing was collected, so a default envelope goes back and the caller's
    // checks can still run.
    return got.empty() ? shell::Envelope{} : got.front();
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  shell::AsyncRuntime runtime{2, 2};
  FakePrinting printing;
  // Must stay below runtime and printing: members are initialised in the order of their
  // declaration, and this one is built from both.
  Services services{printing, runtime, {"/opt/res", "/opt/exe"}};

  // Dispatches and returns (handled, the one answer).
  std::pair<bool, shell::Envelope> run(const std::string& cmd, Json args = Json::object()) {
    Answers answers;
    shell::InvokeCall call;
    call.cmd = cmd;
    call.body.json = std::move(args);
    call.responder = answers.responder();
    bool handled = invoke_handler(call, services);
    // A name that was not handled gets no answer, so waiting for one would use up the whole time
    // limit.
    if (!handled) return {false, {}};
    auto e = answers.wait_one();
    // wait_one returns on the first answer; this short pause gives a wrongly sent second one time
    // to show up in the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(answers.got.size(), 1u) << cmd << " answered more than once";
    return {true, e};
  }
};

// The rejected names are near misses, so that comparing just a length or a prefix is not enough.
// For example, cmd_get_platforn has the 16 characters of cmd_get_platform but another last letter,
// and cmd_native_printx has the 17 characters of cmd_list_printers.
TEST_F(DispatcherTest, MatchesOnlyTheEightNames) {
  struct Row {
    std::string name;
    bool handled;
  };
  const std::vector<Row> rows = {
      {"cmd_native_print", true},
      {"cmd_get_platform", true},
      {"cmd_list_printers", true},
      {"cmd_reset_native_print", true},
      {"cmd_usb_printing_status", true},
      {"cmd_windows_print_diagnose", true},
      {"cmd_remove_halvorine_star_queue", true},
      {"cmd_install_usb_printing_support", true},
      {"", false},
      {"cmd_native_prin", false},
      {"cmd_native_printx", false},  // 17 characters starting with cmd_native_print
      {"cmd_native_prinT", false},
      {"cmd_get_platforn", false},
      {"cmd_list_printerz", false},
      {"cmd_reset_native_prinx", false},
      {"cmd_usb_printing_statuz", false},
      {"cmd_windows_print_diagnosf", false},
      {"cmd_remove_halvorine_star_queuf", false},
      {"cmd_install_usb_printing_suppor", false},
      {"cmd_install_usb_printing_supporx", false},
      {"cmd_install_usb_printing_support_", false},  // 33 characters
      {"CMD_GET_PLATFORM", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(match_command(row.name).has_value(), row.handled) << row.name;
    // Unknown names also go through the whole handler, which must report them as not handled.
    // Known names are just matched here; the other tests run them.
    if (!row.handled) {
      EXPECT_FALSE(run(row.name).first) << row.name;
    }
  }
}

// The steps share one fixture and their order matters: the reset count builds up, and the
// installer flag changes between the two status calls.
TEST_F(DispatcherTest, SynchronousCommandsAnswerTheirBodiesResults) {
  EXPECT_EQ(run("cmd_get_platform").second.value, "windows");
  EXPECT_EQ(run("cmd_list_printers").second.value[0]["name"], "Star TSP143IIIU");
  auto reset = run("cmd_reset_native_print").second;
  EXPECT_TRUE(reset.ok);
  EXPECT_TRUE(reset.value.is_null());
  EXPECT_EQ(printing.resets, 1);
  auto status = run("cmd_usb_printing_status").second;
  // Comparing the dumped text pins the order of the keys as well as their values.
  EXPECT_EQ(status.value.dump(), R"({"usbdk_installed":false,"installer_available":true})");
  // A package that is not the one the program ships would not be started, so it is not offered.
  printing.installer_shipped = false;
  EXPECT_EQ(run("cmd_usb_printing_status").second.value.dump(),
            R"({"usbdk_installed":false,"installer_available":false})");
  auto install = run("cmd_install_usb_printing_support").second;
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.error, "No installer in 2 folders.");
  // The fake's failure names no code, so the command supplies this one, while the message passes
  // through unchanged.
  EXPECT_EQ(install.code, "install_failed");
  EXPECT_EQ(run("cmd_remove_halvorine_star_queue").second.value, "Removed.");
}

// Takes one command through success, two kinds of returned failure, an exception and two kinds of
// bad arguments. Since run() counts the answers, each case also proves that exactly one was sent.
TEST_F(DispatcherTest, NativePrintAnswersOnceWhateverHappens) {
  const Json good =
      Json{{"payload", {{"printer_name", "Star TSP100"}, {"data", Json::array()}, {"data_b64", "AA=="}}}};

  auto ok = run("cmd_native_print", good).second;
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.value.is_null());

  // A failure takes the command's code unless the step that failed gave its own.
  printing.print = [](NativePrintPayload) { return Status(fail("Spooler failed: 5. Try again.")); };
  auto spooler = run("cmd_native_print", good).second;
  EXPECT_EQ(spooler.error, "Spooler failed: 5. Try again.");
  EXPECT_EQ(spooler.code, "print_failed");
  printing.print = [](NativePrintPayload) { return Status(fail(codes::kUsbDirectFailed, "Replug it.")); };
  auto usb = run("cmd_native_print", good).second;
  EXPECT_EQ(usb.error, "Replug it.");
  EXPECT_EQ(usb.code, "usb_direct_failed");
  // Parsing the text first makes this comparison independent of key order. It also shows that a
  // failed answer carries no further keys, such as a value.
  EXPECT_EQ(Json::parse(usb.to_text()),
            Json({{"ok", false}, {"error", "Replug it."}, {"code", "usb_direct_failed"}}));

  // An exception, unlike a returned failure, has to be caught on the way and turned into an
  // envelope, or the caller would wait in vain.
  printing.print = [](NativePrintPayload) -> Status { throw std::runtime_error("boom"); };
  auto panicked = run("cmd_native_print", good).second;
  EXPECT_FALSE(panicked.ok);
  // Checks just the start of the message, because what follows "task " is not fixed by this test.
  EXPECT_TRUE(panicked.error.starts_with("Print thread failed: task ")) << panicked.error;
  EXPECT_NE(panicked.error.find("boom"), std::string::npos);
  EXPECT_EQ(panicked.code, "worker_failed");

  auto missing = run("cmd_native_print").second;
  EXPECT_EQ(
      missing.error,
      "invalid args `payload` for command `cmd_native_print`: command cmd_native_print missing required key "
      "payload");
  EXPECT_EQ(missing.code, "invalid_args");
  // Here the payload key exists but is empty, so the error comes from reading its fields and names
  // the first one missing.
  auto malformed = run("cmd_native_print", Json{{"payload", Json::object()}}).second;
  EXPECT_EQ(malformed.error,
            "invalid args `payload` for command `cmd_native_print`: missing field `printer_name`");
}

TEST_F(DispatcherTest, DiagnosisRunsOnTheBlockingPool) {
  // Without a printerName argument the body receives an empty optional, not an empty string; the
  // fake makes that visible as "(none)".
  EXPECT_EQ(run("cmd_windows_print_diagnose").second.value["requested_printer"], "(none)");
  EXPECT_EQ(
      run("cmd_windows_print_diagnose", Json{{"printerName", "Star"}}).second.value["requested_printer"],
      "Star");
  // A body that throws must still lead to an answer, with a prefix that differs from that of the
  // print command.
  printing.diagnose = [](std::optional<std::string>) -> Result<Json> {
    throw std::runtime_error("registry");
  };
  EXPECT_TRUE(run("cmd_windows_print_diagnose").second.error.starts_with("Print debug failed: task "));
}

// Once the runtime is shut down the work cannot run, yet the caller still waits for a reply. Both
// commands must then answer with an error in the wording used for a failed task.
TEST_F(DispatcherTest, StoppedRuntimeStillAnswersEveryCall) {
  runtime.shutdown();
  // The payload has its printer name so that the arguments are accepted and the call gets as far
  // as the stopped runtime.
  auto print = run("cmd_native_print", Json{{"payload", {{"printer_name", "x"}}}}).second;
  EXPECT_TRUE(print.error.starts_with("Print thread failed: task ")) << print.error;
  EXPECT_NE(print.error.find("cancelled"), std::string::npos);
  auto diag = run("cmd_windows_print_diagnose").second;
  EXPECT_TRUE(diag.error.starts_with("Print debug failed: task ")) << diag.error;
}

}  // namespace
}  // namespace halvorine::app
