/*
 * Drives the direct USB print code against a scripted bus that records the calls made on it as
 * text. The fake backend leads to a context, devices and handles that share one script per
 * printer, while the fake sleeper notes its pauses in the same list, so a test can compare the
 * order of USB calls and waits. The fixture swaps these fakes into the platform of a simulated
 * machine. The advice tests use the simulated machine alone, set up from JSON.
 */
#include "print/usb_direct.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "platform/sim/sim_machine.h"

namespace halvorine::print {
namespace {

using namespace platform;

// A scripted USB bus: every call lands in `calls`; devices answer from their script.
struct FakeBus {
  // Shared by the fake device and its handles, so a script carries on across repeated opens of the
  // same printer.
  struct Device {
    UsbDeviceDescriptor descriptor;
    UsbConfig config;
    std::vector<int> bulk_failures;        // codes of the next bulk transfers; 0 or none moves all
    std::shared_future<void> open_blocks;  // open() waits for this when valid
    std::shared_future<void> bulk_blocks;  // bulk_out() waits for this when valid
    std::promise<void> bulk_entered;       // set when a bulk transfer starts waiting
  };
  // Guards `calls`, and also the device list and the failure codes where the fakes read them,
  // since workers run on their own threads.
  std::mutex mu;
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<Device>> devices;
  void note(std::string s) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(s));
  }
  // The calls so far. A device is opened and claimed on a worker thread while the caller waits for it,
  // so a "wait" noted after the worker's "open" or "claim" is put back before them: they overlap.
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    const auto worker_call = [](const std::string& c) {
      return c.starts_with("open ") || c.starts_with("claim ");
    };
    // For example, "open A", "claim A", "wait 3000" becomes "wait 3000", "open A", "claim A".
    for (std::size_t i = 1; i < calls.size(); ++i) {
      if (!calls[i].starts_with("wait ")) continue;
      // Moves the wait back one place at a time and stops at the first call that is not a
      // worker's, so it never crosses a "sleep" or "close" from an earlier attempt.
      for (std::size_t k = i; k > 0 && worker_call(calls[k - 1]); --k) std::swap(calls[k], calls[k - 1]);
    }
    // Empties the list as well, so the next take shows only the calls made since.
    return std::exchange(calls, {});
  }
};

std::string id(const FakeBus::Device& d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X:%04X", d.descriptor.vendor_id, d.descriptor.product_id);
  return b;
}

// Notes "close" in its destructor, because the code under test closes a device by dropping its
// handle.
class FakeHandle final : public UsbDeviceHandle {
 public:
  FakeHandle(FakeBus& bus, std::shared_ptr<FakeBus::Device> d) : bus_(bus), d_(std::move(d)) {}
  ~FakeHandle() override { bus_.note("close " + id(*d_)); }
  // This setter and the next three calls leave no note, so the expected lists say nothing about
  // them.
  int set_auto_detach_kernel_driver(bool) override { return 0; }
  int set_interface_alt_setting(int, int) override { return 0; }
  // Reports no active kernel driver, so the open path skips the detach.
  int kernel_driver_active(int) override { return 0; }
  int detach_kernel_driver(int) override { return 0; }
  int claim_interface(int i) override {
    bus_.note("claim " + id(*d_) + " if" + std::to_string(i));
    return 0;
  }
  int release_interface(int i) override {
    bus_.note("release " + id(*d_) + " if" + std::to_string(i));
    return 0;
  }
  // Waits first if told to, then uses up one scripted code and notes the transfer with its result.
  UsbTransfer bulk_out(std::uint8_t, ByteView bytes, unsigned) override {
    if (d_->bulk_blocks.valid()) {
      // A promise can be fulfilled only once. Clearing `bulk_blocks` after the wait keeps later
      // transfers of the same job out of this branch.
      d_->bulk_entered.set_value();
      d_->bulk_blocks.wait();
      d_->bulk_blocks = {};
    }
    int code = 0;
    {
      // Held in its own block because note() below locks the same mutex, which is not recursive.
      std::lock_guard lock(bus_.mu);
      if (!d_->bulk_failures.empty()) {
        code = d_->bulk_failures.front();
        d_->bulk_failures.erase(d_->bulk_failures.begin());
      }
    }
    bus_.note("bulk " + id(*d_) + " " + std::to_string(bytes.size()) +
              (code ? " fails " + std::to_string(code) : ""));
    // A failed transfer reports no bytes moved; a good one reports all of them, so partial
    // transfers do not occur here.
    return code ? UsbTransfer{code, 0} : UsbTransfer{0, static_cast<int>(bytes.size())};
  }

 private:
  FakeBus& bus_;
  std::shared_ptr<FakeBus::Device> d_;
};

class FakeDevice final : public UsbDevice {
 public:
  FakeDevice(FakeBus& bus, std::shared_ptr<FakeBus::Device> d) : bus_(bus), d_(std::move(d)) {}
  int device_descriptor(UsbDeviceDescriptor& out) override {
    out = d_->descriptor;
    return 0;
  }
  int config_descriptor(std::uint8_t, UsbConfig& out) override {
    out = d_->config;
    return 0;
  }
  int open(std::unique_ptr<UsbDeviceHandle>& out) override {
    // Noted before the wait, so an open that is still stuck already shows in the calls.
    bus_.note("open " + id(*d_));
    if (d_->open_blocks.valid()) d_->open_blocks.wait();
    out = std::make_unique<FakeHandle>(bus_, d_);
    return 0;
  }

 private:
  FakeBus& bus_;
  std::shared_ptr<FakeBus::Device> d_;
};

class FakeContext final : public UsbContext {
 public:
  explicit FakeContext(FakeBus& bus) : bus_(bus) {}
  int use_usbdk() override { return 0; }
  int device_list(std::vector<std::shared_ptr<UsbDevice>>& out) override {
    std::lock_guard lock(bus_.mu);
    // Each listing wraps the same device records in new objects, so no state is kept in the
    // wrappers themselves.
    for (const auto& d : bus_.devices) out.push_back(std::make_shared<FakeDevice>(bus_, d));
    return 0;
  }

 private:
  FakeBus& bus_;
};

class FakeBackend final : public UsbBackend {
 public:
  explicit FakeBackend(FakeBus& bus) : bus_(bus) {}
  int init(std::shared_ptr<UsbContext>& out) override {
    out = std::make_shared<FakeContext>(bus_);
    return 0;
  }
  // Makes ensure_usb_support take its UsbDk step, which succeeds in the fake context.
  bool usbdk_applies() const override { return true; }

 private:
  FakeBus& bus_;
};

// Records pauses instead of sleeping. The open wait really waits (briefly) for the worker, unless
// the test declares the open too slow, in which case it gives up at once as after 3 seconds.
class RecordingSleeper final : public Sleeper {
 public:
  explicit RecordingSleeper(FakeBus& bus) : bus_(bus) {}
  bool slow_open = false;
  void sleep(std::chrono::milliseconds ms) override { bus_.note("sleep " + std::to_string(ms.count())); }
  // Notes the limit the code asked for, so three seconds show as "wait 3000", but allows the
  // worker ten seconds so that a busy test machine does not cause a false time-out.
  bool wait_for(const std::shared_future<void>& ready, std::chrono::milliseconds limit) override {
    bus_.note("wait " + std::to_string(limit.count()));
    if (slow_open) return false;
    return ready.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }

 private:
  FakeBus& bus_;
};

// Locked because a worker also writes log lines, for example when it falls back to another product
// id.
class RecordingLog final : public LogSink {
 public:
  std::mutex mu;
  std::vector<std::string> lines;
  void line(std::string_view text) override {
    std::lock_guard lock(mu);
    lines.emplace_back(text);
  }
};

// Builds a printer on which only the last endpoint qualifies: 0x81 is an IN address and 0x03 has
// transfer type 3, not bulk. That is why the tests expect a claim of "if1".
std::shared_ptr<FakeBus::Device> printer(std::uint16_t vendor, std::uint16_t product) {
  auto d = std::make_shared<FakeBus::Device>();
  d->descriptor = {vendor, product, 1};
  // An IN endpoint first, then the bulk OUT one on the second interface.
  d->config.interfaces = {
      UsbInterface{{UsbAltSetting{0, 0, {UsbEndpoint{0x81, 2, 64}}}}},
      UsbInterface{{UsbAltSetting{1, 0, {UsbEndpoint{0x03, 3, 64}, UsbEndpoint{0x02, 2, 64}}}}}};
  return d;
}

class UsbDirectTest : public testing::Test {
 protected:
  void SetUp() override {
    auto loaded = sim::SimMachine::load_text(R"({"time_scale": 0.001})", {});
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    sim_ = std::move(loaded.value());
    Platform& b = sim_->platform();
    // Everything except USB, the sleeper and the log comes from the simulated machine, including
    // the services the advice texts look up.
    platform_.emplace(Platform{b.spooler, b.registry, b.device_interfaces, b.device_files, b.files,
                               b.processes, b.shell, backend_, sleeper_, log_});
    // Holds references to the platform, the session slot and the port slot, so the platform has to
    // be in place first.
    state_.emplace(UsbPrintState{*platform_, session_, port_});
  }
  // Goes through the entry point with the retry, so one call here can mean two attempts.
  Status print(std::vector<std::uint8_t> job, std::optional<UsbTarget> target) {
    return print_usb_direct_with_retry(*state_, job, target);
  }
  // Compares only the start of each line, since log lines go on with details such as sizes or
  // error texts.
  bool logged(const std::string& prefix) {
    std::lock_guard lock(log_.mu);
    for (const auto& l : log_.lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // The order of the members matters, as they are destroyed in reverse: the session slot waits for
  // its workers and closes its handle while the platform and this bus, which the handle notes
  // into, still exist.
  FakeBus bus_;
  FakeBackend backend_{bus_};
  RecordingSleeper sleeper_{bus_};
  RecordingLog log_;
  std::unique_ptr<sim::SimMachine> sim_;
  std::optional<Platform> platform_;
  UsbSessionSlot session_;
  StarPortSlot port_;
  std::optional<UsbPrintState> state_;
};

// At the 64-byte packet size the 100 bytes go out as transfers of 64 and 36.
const std::vector<std::uint8_t> kJob(100, 0x1B);
using Calls = std::vector<std::string>;

TEST_F(UsbDirectTest, OpensOnceAndReusesTheSession) {
  bus_.devices = {printer(0x0519, 0x0003)};
  ASSERT_TRUE(print(kJob, UsbTarget{0x0519, 0x0003}));
  EXPECT_EQ(bus_.take(), (Calls{"wait 3000", "open 0519:0003", "claim 0519:0003 if1", "bulk 0519:0003 64",
                                "bulk 0519:0003 36"}));
  // A target without a product id matches the kept session on the vendor alone, so no wait, open
  // or claim follows.
  ASSERT_TRUE(print(kJob, UsbTarget{0x0519, std::nullopt}));
  EXPECT_EQ(bus_.take(), (Calls{"bulk 0519:0003 64", "bulk 0519:0003 36"}));
  EXPECT_TRUE(logged("[Print] Direct USB print reused open session (100 bytes, VID 0519 PID 0003)"));
}

TEST_F(UsbDirectTest, StaleSessionIsReplacedByAFreshOpenWithoutTheRetry) {
  bus_.devices = {printer(0x0519, 0x0003)};
  ASSERT_TRUE(print(kJob, std::nullopt));
  // Drops the calls of the first print, which only serves to fill the slot.
  bus_.take();
  // Hits the first transfer of the reused session; the fresh open that follows finds no code left
  // and succeeds.
  bus_.devices[0]->bulk_failures = {kUsbErrorNoDevice};
  ASSERT_TRUE(print(kJob, std::nullopt));
  EXPECT_EQ(bus_.take(),
            (Calls{"bulk 0519:0003 64 fails -4", "release 0519:0003 if1", "close 0519:0003", "wait 3000",
                   "open 0519:0003", "claim 0519:0003 if1", "bulk 0519:0003 64", "bulk 0519:0003 36"}));
  // The reopening happens within the first attempt, so neither the retry's log line nor its pause
  // appears.
  EXPECT_FALSE(logged("[Print] USB direct attempt 1 failed"));
}

TEST_F(UsbDirectTest, FailedFreshPrintIsRetriedOnceAfterAResetAndAPause) {
  bus_.devices = {printer(0x0483, 0x5A16)};
  // The slot is still empty, so this code fails a freshly opened session, which does end the first
  // attempt.
  bus_.devices[0]->bulk_failures = {kUsbErrorPipe};
  ASSERT_TRUE(print({0x1E, 0x02, 7, 7}, UsbTarget{0x0483, 0x5A16}));
  EXPECT_EQ(bus_.take(),
            (Calls{"wait 3000", "open 0483:5A16", "claim 0483:5A16 if1", "bulk 0483:5A16 4 fails -9",
                   "release 0483:5A16 if1", "close 0483:5A16", "sleep 250", "wait 3000", "open 0483:5A16",
                   "claim 0483:5A16 if1", "bulk 0483:5A16 4"}));
  EXPECT_TRUE(logged("[Print] USB direct attempt 1 failed, retrying after reset"));
  // Both failures end in the second attempt's message.
  bus_.devices[0]->bulk_failures = {kUsbErrorPipe, kUsbErrorPipe, kUsbErrorPipe};
  // Empties the slot so that the next print begins with a fresh open. Otherwise the reused session
  // would use up one of the failure codes first.
  reset_usb_session(*state_);
  const Status s = print({0x1E, 0x02, 7, 7}, UsbTarget{0x0483, 0x5A16});
  ASSERT_FALSE(s.ok());
  // The write error comes back bare; the advice is added by a separate function.
  EXPECT_EQ(s.error(), "bulk write failed: Pipe error");
}

TEST_F(UsbDirectTest, ProductIdFallsBackToAnyDeviceOfTheVendor) {
  // The first printer belongs to another vendor and must be passed over even when the product id
  // is dropped. The second has the right vendor but product 5A17 instead of the requested 5A16.
  bus_.devices = {printer(0x0519, 0x0003), printer(0x0483, 0x5A17)};
  ASSERT_TRUE(print(kJob, UsbTarget{0x0483, 0x5A16}));
  EXPECT_TRUE(logged("[Print] USB open with PID 5A16 failed (No DeTong DP30P USB printer found."));
  EXPECT_TRUE(logged("[Print] Direct USB print success (100 bytes, VID 0483 PID 5A17)"));
}

TEST_F(UsbDirectTest, SlowOpenTimesOutAndTheLateWorkerClosesItsDevice) {
  std::promise<void> release;
  bus_.devices = {printer(0x0519, 0x0003)};
  // Holds every open of this device, the retry's included, until the promise is fulfilled.
  bus_.devices[0]->open_blocks = release.get_future().share();
  sleeper_.slow_open = true;
  // Both attempts time out at once, which leaves two workers blocked in open().
  const Status s = print(kJob, std::nullopt);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(),
            "USB open timed out. The app will try the Windows printer queue instead \u2014 Re-scan in "
            "Settings \u2192 Hardware.");
  EXPECT_TRUE(logged("[Print] USB direct attempt 1 failed, retrying after reset"));
  release.set_value();
  // Both abandoned workers finish on their own threads and release what they opened.
  for (int i = 0; i < 200; ++i) {
    std::lock_guard lock(bus_.mu);
    if (std::count(bus_.calls.begin(), bus_.calls.end(), "close 0519:0003") == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10)), void();
  }
  const Calls calls = bus_.take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "release 0519:0003 if1"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 0519:0003"), 2);
  // A session that arrives late must not end up in the slot, where a later print would pick it up.
  EXPECT_FALSE(session_.session.has_value());
}

TEST_F(UsbDirectTest, ResetDuringASlowWriteReturnsAtOnceAndTheWriteClosesItsSession) {
  bus_.devices = {printer(0x0519, 0x0003)};
  // Fills the slot, so that the print under test reuses a session and takes it out while writing.
  ASSERT_TRUE(print(kJob, std::nullopt));
  std::promise<void> release;
  bus_.devices[0]->bulk_blocks = release.get_future().share();
  std::future<void> entered = bus_.devices[0]->bulk_entered.get_future();
  std::future<bool> printing = std::async(std::launch::async, [&] { return print(kJob, std::nullopt).ok(); });
  // Goes on only once the transfer is blocked, so the reset is certain to meet a write in
  // progress.
  ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The reused session is busy writing; the reset must not wait for it.
  std::future<void> reset = std::async(std::launch::async, [&] { reset_usb_session(*state_); });
  // The reset runs on a thread of its own, so one that waits for the write shows up as a time-out
  // here instead of a deadlock.
  const bool reset_in_time = reset.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Comes before the checks so that the blocked writer can finish even if the reset was too slow.
  release.set_value();
  EXPECT_TRUE(reset_in_time);
  reset.get();
  // Losing the session to a reset does not turn a completed write into a failure.
  EXPECT_TRUE(printing.get());
  // The write finished after the reset, so its session is closed instead of kept.
  const Calls calls = bus_.take();
  // The iterator arithmetic below needs at least two entries.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"release 0519:0003 if1", "close 0519:0003"}));
  EXPECT_FALSE(session_.session.has_value());
}

TEST(UsbAdvice, OpenErrorsAndDirectFailuresTellTheUserWhatToDo) {
  const std::string none = "{}";
  const std::string usbdk = R"({"services": {"UsbDk": {"installed": true}}})";
  // Has UsbDk installed as well, so its cases show that the advice about the queue wins over the
  // one about UsbDk.
  const std::string queue =
      R"json({"services": {"UsbDk": {"installed": true}},
              "printers": [{"name": "Star TSP100 Cutter (TSP143)", "port": "USB001"}]})json";
  // Each row tests one of the two message functions: a null `print_failure` selects the open
  // error, otherwise the failure text is used and `open_error` is ignored.
  struct Case {
    std::string machine;
    int open_error;             // for usb_open_error_message, or 0
    const char* print_failure;  // for usb_direct_failure_message
    std::string advice;
  } cases[] = {
      {usbdk, kUsbErrorNotSupported, nullptr,
       "Could not open the USB printer (Operation not supported or unimplemented on this platform). Restart "
       "your "
       "PC once after installing USB support, unplug and replug the USB cable, then Re-scan and Test Print."},
      {none, kUsbErrorNotSupported, nullptr,
       "USB printing support is not installed. Go to Settings \u2192 Hardware \u2192 Install USB support, "
       "approve the "
       "admin prompt, wait 30 seconds, restart your PC, then Re-scan and Test Print. (Operation not "
       "supported "
       "or "
       "unimplemented on this platform)"},
      {queue, kUsbErrorAccess, nullptr,
       "USB open failed (Access denied (insufficient permissions)) \u2014 a Star Windows printer queue is "
       "installed "
       "and may be using the USB port. Re-scan and select the Star TSP100 spooler queue instead of \"Star "
       "TSP "
       "(USB "
       "\u2026)\"."},
      {usbdk, kUsbErrorAccess, nullptr,
       "USB open failed (Access denied (insufficient permissions)) \u2014 UsbDk is installed but Windows "
       "often "
       "needs a "
       "full restart after first install. Try a USB 2.0 port, unplug/replug the cable, restart the PC, then "
       "Re-scan "
       "and Test Print. If it still fails, install the Star TSP driver (creates a Windows printer queue "
       "\u2014 "
       "more "
       "reliable than USB direct)."},
      {none, kUsbErrorBusy, nullptr,
       "USB open failed (Resource busy). Click Install USB support in Settings \u2192 Hardware, approve the "
       "admin "
       "prompt, restart your PC, then Re-scan."},
      {queue, 0, "bulk write failed: Pipe error",
       "USB direct print failed: bulk write failed: Pipe error. A Star Windows printer queue is available "
       "\u2014 "
       "Re-scan and select that queue instead of \"Star TSP (USB \u2026)\"."},
      {usbdk, 0, "bulk write failed: Pipe error",
       "USB direct print failed: bulk write failed: Pipe error. UsbDk is installed (no separate Star driver "
       "needed). "
       "Restart your PC once if you have not since installing USB support, unplug/replug the printer, then "
       "Re-scan "
       "and Test Print."},
      {none, 0, "USB write returned 0 bytes",
       "USB direct print failed: USB write returned 0 bytes. No Star Windows driver is required \u2014 click "
       "Install "
       "USB support in Settings \u2192 Hardware, approve the admin prompt, restart your PC once, then "
       "Re-scan "
       "and Test "
       "Print."},
      // Messages that already advise pass unchanged.
      {queue, 0, "USB open failed (Resource busy). Click Install USB support",
       "USB open failed (Resource busy). Click Install USB support"},
      {queue, 0, "Could not open the USB printer (x). Restart your PC once",
       "Could not open the USB printer (x). Restart your PC once"},
  };
  for (const Case& c : cases) {
    // Adds the expected advice to a failure report, which shows which row went wrong.
    SCOPED_TRACE(c.advice);
    auto loaded = sim::SimMachine::load_text(c.machine, {});
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    Platform& p = loaded.value()->platform();
    EXPECT_EQ(c.print_failure ? usb_direct_failure_message(p, c.print_failure)
                              : usb_open_error_message(p, c.open_error),
              c.advice);
  }
}

// The scripted init error stops the start before any device is looked at. Its text appears only in
// the restart advice; the install advice leaves it out.
TEST(UsbAdvice, UsbSupportThatCannotStartSaysWhetherToInstallOrRestart) {
  struct Case {
    const char* machine;
    std::string message;
  } cases[] = {
      {R"({"services": {"UsbDk": {"installed": true}}, "usb": {"init_error": -1}})",
       "Could not start USB printing. Restart your PC once (required after USB driver install), unplug and "
       "replug "
       "the printer, then Re-scan and Test Print. (Input/Output Error)"},
      {R"({"usb": {"init_error": -1}})",
       "USB printing support is not installed. Go to Settings \u2192 Hardware \u2192 Install USB support, "
       "approve the "
       "admin prompt, wait 30 seconds, restart your PC, then Re-scan and Test Print."},
  };
  for (const Case& c : cases) {
    auto loaded = sim::SimMachine::load_text(c.machine, {});
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto ctx = ensure_usb_support(loaded.value()->platform());
    ASSERT_FALSE(ctx.ok());
    EXPECT_EQ(ctx.error(), c.message);
  }
}

// The bus has no devices, so both attempts find nothing and the second one's message is returned.
// No target means the Star vendor; 0x0483 selects the DeTong text.
TEST_F(UsbDirectTest, NoDeviceGivesTheVendorsMessage) {
  const Status star = print(kJob, std::nullopt);
  ASSERT_FALSE(star.ok());
  EXPECT_EQ(star.error(),
            "No Star USB printer found. Plug in the printer, power it on, then click Re-scan in Settings "
            "\u2192 Hardware.");
  const Status detong = print(kJob, UsbTarget{0x0483, std::nullopt});
  ASSERT_FALSE(detong.ok());
  EXPECT_EQ(detong.error().rfind("No DeTong DP30P USB printer found.", 0), 0u);
}

}  // namespace
}  // namespace halvorine::print
