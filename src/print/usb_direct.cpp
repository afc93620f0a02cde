/*
 * Sends a print job straight to a printer's bulk OUT endpoint and keeps the opened session in a
 * slot for the next job. A print first tries the session in the slot; failing that, a detached
 * worker opens the device while the print waits for a limited time, and the new session is stored
 * once its write succeeds. The slot, the worker count and the channel to a worker have a mutex
 * each, and none is held during a write or the timed wait. Failures travel back as text that tells
 * the user what to do.
 */
#include "print/usb_direct.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "print/printer_discovery.h"
#include "print/star_ports.h"
#include "print/text.h"
#include "print/usb_framing.h"
#include "print/usbdk_service.h"

namespace halvorine::print {
namespace {

// Limits only the print's wait. An open that takes longer runs on in its worker, which then finds
// the channel abandoned.
constexpr auto kOpenWait = std::chrono::seconds(3);
constexpr auto kRetryPause = std::chrono::milliseconds(250);

// Pads to four upper-case digits, so 0x519 gives "0519". A 16-bit value never needs more than
// four, which fits the buffer with its terminator.
std::string hex4(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
  return buf;
}

// Binds the session's handle and endpoint into the two callbacks that the framing code writes and
// pauses through. The session must hold an open handle, since it is dereferenced without a check.
Status write_session(platform::Platform& p, std::uint16_t vendor, UsbDirectSession& session,
                     std::span<const std::uint8_t> job) {
  platform::UsbDeviceHandle& handle = *session.device_handle;
  const std::uint8_t endpoint = session.endpoint_address;
  const BulkOut bulk = [&handle, endpoint](std::span<const std::uint8_t> bytes, unsigned timeout_ms) {
    const platform::UsbTransfer t = handle.bulk_out(endpoint, bytes, timeout_ms);
    // A negative count becomes 0 before the cast; cast directly, -1 would turn into a huge size.
    return BulkOutcome{t.code, t.transferred > 0 ? static_cast<std::size_t>(t.transferred) : 0};
  };
  const Pause pause = [&p](std::chrono::milliseconds ms) { p.sleeper.sleep(ms); };
  return write_usb_framed(vendor, session.packet_size, job, bulk, pause);
}

// The one-shot channel between a print and its open worker. A worker that answers after the
// print stopped waiting closes what it opened.
struct OpenChannel {
  // Guards `answer` and `abandoned`, so whichever side locks second sees what the other decided.
  std::mutex mu;
  std::optional<Result<UsbDirectSession>> answer;
  bool abandoned = false;
  // Fulfilled at most once, and only after `answer` is stored.
  std::promise<void> ready;
};

// Opens the printer without holding a lock, then either hands over the result or closes it. The
// channel and the counter are shared by value, so both outlive a print that has already returned;
// the platform is only referenced, which is why running workers are counted.
void usb_open_worker(platform::Platform& p, std::uint16_t vendor, std::optional<std::uint16_t> product,
                     std::shared_ptr<OpenChannel> channel, std::shared_ptr<UsbSessionSlot::Workers> workers) {
  {
    // The enclosing block ends before the count drops, so a handle still held by this local result
    // is destroyed while the worker still counts as running.
    Result<UsbDirectSession> opened = open_usb_with_pid_fallback(p, vendor, product);
    std::lock_guard lock(channel->mu);
    if (channel->abandoned) {
      if (opened) close_usb_session(opened.value());
    } else {
      channel->answer.emplace(std::move(opened));
      channel->ready.set_value();
    }
  }
  std::lock_guard lock(workers->mu);
  --workers->running;
  workers->idle.notify_all();
}

constexpr auto kWorkerDrainLimit = std::chrono::seconds(15);

}  // namespace

// Waits for the workers first because they still use the platform, then closes the session left in
// the slot. The wait ends early once the count is 0 and gives up at the drain limit.
UsbSessionSlot::~UsbSessionSlot() {
  std::unique_lock lock(workers->mu);
  workers->idle.wait_for(lock, kWorkerDrainLimit, [this] { return workers->running == 0; });
  if (session) close_usb_session(*session);
}

// Does nothing without a handle, so a second call on the same session is harmless. The interface
// is released first because that needs the handle still open.
void close_usb_session(UsbDirectSession& session) {
  if (!session.device_handle) return;
  session.device_handle->release_interface(session.interface_number);
  session.device_handle.reset();
}

Result<std::shared_ptr<platform::UsbContext>> ensure_usb_support(platform::Platform& p) {
  std::shared_ptr<platform::UsbContext> ctx;
  int rc = p.usb.init(ctx);
  // libusb refuses the UsbDk option outside Windows; there the option simply does not apply.
  if (rc == platform::kUsbSuccess && p.usb.usbdk_applies()) rc = ctx->use_usbdk();
  // A success code without a context is treated as a failure too and falls through to the advice
  // below.
  if (rc == platform::kUsbSuccess && ctx) return ctx;
  if (usbdk_installed_check(p)) {
    return fail(
        "Could not start USB printing. Restart your PC once (required after USB driver install), "
        "unplug and replug the printer, then Re-scan and Test Print. (" +
        usb_error_text(rc) + ")");
  }
  return fail(
      "USB printing support is not installed. Go to Settings \u2192 Hardware \u2192 Install USB support, "
      "approve the admin prompt, wait 30 seconds, restart your PC, then Re-scan and Test Print.");
}

// Takes the first device in list order that matches and has a bulk OUT endpoint. A matching device
// without such an endpoint is passed over, but an open, configuration or claim error ends the
// search with that error.
Result<UsbDirectSession> open_usb_printer(platform::Platform& p, std::uint16_t vendor,
                                          std::optional<std::uint16_t> product) {
  auto ctx = ensure_usb_support(p);
  if (!ctx) return fail(ctx.error());
  std::vector<std::shared_ptr<platform::UsbDevice>> devices;
  if (const int rc = ctx.value()->device_list(devices); rc < 0) {
    return fail("libusb device list failed: " + usb_error_text(rc));
  }
  for (const auto& device : devices) {
    platform::UsbDeviceDescriptor desc;
    if (const int rc = device->device_descriptor(desc); rc < 0)
      return fail("descriptor read failed: " + usb_error_text(rc));
    if (desc.vendor_id != vendor || (product && desc.product_id != *product)) continue;
    std::unique_ptr<platform::UsbDeviceHandle> handle;
    // A missing handle counts as an error even when the code reports none; the message is then
    // built from the generic error code.
    if (const int rc = device->open(handle); rc < 0 || !handle)
      return fail(usb_open_error_message(p, rc < 0 ? rc : platform::kUsbErrorOther));
    handle->set_auto_detach_kernel_driver(true);
    platform::UsbConfig config;
    if (const int rc = device->config_descriptor(0, config); rc < 0)
      return fail("config read failed: " + usb_error_text(rc));
    // Both pointers point into `config`, so they are valid only within this pass of the loop.
    const platform::UsbAltSetting* setting = nullptr;
    const platform::UsbEndpoint* endpoint = nullptr;
    for (const auto& iface : config.interfaces) {
      for (const auto& alt : iface.alt_settings) {
        for (const auto& ep : alt.endpoints) {
          // Bit 7 of the address marks an IN endpoint, and the low two attribute bits hold the
          // transfer type, where 2 is bulk. Address 0x81 is rejected as IN, and 0x03 with
          // attributes 3 is rejected as interrupt; 0x02 with attributes 2 passes.
          if ((ep.address & 0x80) == 0 && (ep.attributes & 0x03) == 2) {
            setting = &alt;
            endpoint = &ep;
            break;
          }
        }
        if (endpoint) break;
      }
      if (endpoint) break;
    }
    if (!endpoint) continue;  // the handle closes here
    handle->set_interface_alt_setting(setting->interface_number, setting->alternate_setting);
    if (handle->kernel_driver_active(setting->interface_number) == 1)
      handle->detach_kernel_driver(setting->interface_number);
    if (const int rc = handle->claim_interface(setting->interface_number); rc < 0) {
      return fail("claim interface failed: " + usb_error_text(rc));
    }
    UsbDirectSession session;
    session.device_handle = std::move(handle);
    // Raises small or zero sizes to 64: 8 becomes 64, while 512 stays.
    session.packet_size = endpoint->max_packet_size > 64 ? endpoint->max_packet_size : 64;
    session.vendor_id = vendor;
    // Stores the id the device reported, not the requested one, which may be absent. A later print
    // that asks for a product is compared with this value.
    session.product_id = desc.product_id;
    session.interface_number = setting->interface_number;
    session.endpoint_address = endpoint->address;
    return session;
  }
  if (vendor == kDetongVendorId) {
    return fail(
        "No DeTong DP30P USB printer found. Plug in the printer via USB, power it on, install USB support in "
        "Settings \u2192 Hardware if needed, then click Connect USB.");
  }
  return fail(
      "No Star USB printer found. Plug in the printer, power it on, "
      "then click Re-scan in Settings \u2192 Hardware.");
}

// Repeats the search with the same vendor but any product, after any kind of failure. Without a
// product the second search would be identical, so the first result stands. The first error goes
// only to the log; the caller gets the second.
Result<UsbDirectSession> open_usb_with_pid_fallback(platform::Platform& p, std::uint16_t vendor,
                                                    std::optional<std::uint16_t> product) {
  auto first = open_usb_printer(p, vendor, product);
  if (first || !product) return first;
  p.log.line("[Print] USB open with PID " + hex4(*product) + " failed (" + first.error() +
             "), retrying any Star device");
  return open_usb_printer(p, vendor, std::nullopt);
}

// Picks the advice from the error text and the machine's state. The order matters: a Star queue is
// checked before UsbDk, so a machine with both is pointed to the queue.
std::string usb_open_error_message(platform::Platform& p, int libusb_error) {
  const std::string t = usb_error_text(libusb_error);
  const std::string l = to_lower(t);
  const bool installed = usbdk_installed_check(p);
  if (contains(l, "not supported") || contains(l, "unimplemented")) {
    if (installed) {
      return "Could not open the USB printer (" + t +
             "). Restart your PC once after installing USB support, unplug and replug the USB cable, "
             "then Re-scan and Test Print.";
    }
    return "USB printing support is not installed. Go to Settings \u2192 Hardware \u2192 Install USB "
           "support, "
           "approve the admin prompt, wait 30 seconds, restart your PC, then Re-scan and Test Print. (" +
           t + ")";
  }
  if (find_star_queue_name(p)) {
    return "USB open failed (" + t +
           ") \u2014 a Star Windows printer queue is installed and may be using the USB port. "
           "Re-scan and select the Star TSP100 spooler queue instead of \"Star TSP (USB \u2026)\".";
  }
  if (installed) {
    return "USB open failed (" + t +
           ") \u2014 UsbDk is installed but Windows often needs a full restart after first install. "
           "Try a USB 2.0 port, unplug/replug the cable, restart the PC, then Re-scan and Test Print. "
           "If it still fails, install the Star TSP driver (creates a Windows printer queue \u2014 "
           "more reliable than USB direct).";
  }
  return "USB open failed (" + t +
         "). Click Install USB support in Settings \u2192 Hardware, approve the admin prompt, "
         "restart your PC, then Re-scan.";
}

std::string usb_direct_failure_message(platform::Platform& p, const std::string& message) {
  const std::string l = to_lower(message);
  // These phrases are matched against lower-cased text and must stay in step with the wording of
  // the messages built above, or advice would be wrapped in more advice.
  if (contains(l, "usb open failed") || contains(l, "install usb support") ||
      contains(l, "restart your pc") || contains(l, "usb printing support")) {
    return message;
  }
  if (find_star_queue_name(p)) {
    return "USB direct print failed: " + message +
           ". A Star Windows printer queue is available \u2014 Re-scan and select that queue instead of "
           "\"Star TSP (USB \u2026)\".";
  }
  if (usbdk_installed_check(p)) {
    return "USB direct print failed: " + message +
           ". UsbDk is installed (no separate Star driver needed). Restart your PC once if you have "
           "not since installing USB support, unplug/replug the printer, then Re-scan and Test Print.";
  }
  return "USB direct print failed: " + message +
         ". No Star Windows driver is required \u2014 click Install USB support in Settings \u2192 "
         "Hardware, approve the admin prompt, restart your PC once, then Re-scan and Test Print.";
}

Status print_usb_direct(UsbPrintState& s, std::span<const std::uint8_t> job, std::uint16_t vendor,
                        std::optional<std::uint16_t> product) {
  platform::Platform& p = s.platform;
  // Reuse: take the matching session out of the slot and write with it; the lock is not held
  // during the write.
  std::optional<UsbDirectSession> reused;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(s.session.mu);
    if (s.session.session && s.session.session->vendor_id == vendor &&
        (!product || s.session.session->product_id == *product)) {
      // Leaves the slot empty, so a second print running meanwhile opens its own session instead
      // of sharing this handle.
      reused.swap(s.session.session);
      // Read under the same lock as the take, so a reset at any later moment shows up as a
      // different number.
      generation = s.session.generation;
    }
  }
  if (reused) {
    if (write_session(p, vendor, *reused, job)) {
      p.log.line("[Print] Direct USB print reused open session (" + std::to_string(job.size()) +
                 " bytes, VID " + hex4(reused->vendor_id) + " PID " + hex4(reused->product_id) + ")");
      {
        std::lock_guard lock(s.session.mu);
        if (s.session.generation == generation && !s.session.session) {
          // The swap empties `reused`, so the close below runs only when the session was not put
          // back.
          s.session.session.swap(reused);
        }
      }
      if (reused) close_usb_session(*reused);  // a reset or a newer session came meanwhile
      return done();
    }
    close_usb_session(*reused);  // a failed reuse is not reported: a fresh open follows
  }
  // Anything left here belongs to another printer or came from a parallel print. It is closed
  // before the open starts, outside the lock.
  std::optional<UsbDirectSession> stale;
  {
    std::lock_guard lock(s.session.mu);
    stale.swap(s.session.session);
  }
  if (stale) close_usb_session(*stale);

  auto channel = std::make_shared<OpenChannel>();
  const std::shared_future<void> ready = channel->ready.get_future().share();
  {
    // Counted before the thread starts, so the slot's destructor cannot miss a worker that has not
    // run yet.
    std::lock_guard lock(s.session.workers->mu);
    ++s.session.workers->running;
  }
  try {
    std::thread(usb_open_worker, std::ref(p), vendor, product, channel, s.session.workers).detach();
  } catch (const std::system_error& e) {
    // The thread never started, so nobody else would take this count back.
    std::lock_guard lock(s.session.workers->mu);
    --s.session.workers->running;
    return fail(std::string("Print thread failed: ") + e.what());
  }
  std::optional<Result<UsbDirectSession>> answer;
  const bool in_time = p.sleeper.wait_for(ready, kOpenWait);
  {
    // Settles the race at the time limit under the lock. An answer stored just after the wait gave
    // up is closed here; one that comes later is closed by the worker, which sees `abandoned`.
    std::lock_guard lock(channel->mu);
    if (in_time && channel->answer) {
      answer.swap(channel->answer);
    } else {
      channel->abandoned = true;
      if (channel->answer && channel->answer->ok()) close_usb_session(channel->answer->value());
    }
  }
  if (!answer) {
    reset_usb_session(s);
    return fail(
        "USB open timed out. The app will try the Windows printer queue instead \u2014 Re-scan in Settings "
        "\u2192 Hardware.");
  }
  if (!answer->ok()) return fail(answer->error());
  UsbDirectSession session = std::move(answer->value());
  if (const Status w = write_session(p, vendor, session, job); !w) {
    close_usb_session(session);
    return w;
  }
  p.log.line("[Print] Direct USB print success (" + std::to_string(job.size()) + " bytes, VID " +
             hex4(session.vendor_id) + " PID " + hex4(session.product_id) + ")");
  // A parallel print may have stored its session during this write; the newer one replaces it and
  // the older is closed after unlocking.
  std::optional<UsbDirectSession> previous;
  {
    std::lock_guard lock(s.session.mu);
    previous.swap(s.session.session);
    s.session.session.emplace(std::move(session));
  }
  if (previous) close_usb_session(*previous);
  return done();
}

// Without a target, any product of the Star vendor will do. The first attempt's error is dropped,
// so the caller sees only the second one's.
Status print_usb_direct_with_retry(UsbPrintState& s, std::span<const std::uint8_t> job,
                                   const std::optional<UsbTarget>& target) {
  const std::uint16_t vendor = target ? target->vendor_id : kStarVendorId;
  const std::optional<std::uint16_t> product = target ? target->product_id : std::nullopt;
  if (print_usb_direct(s, job, vendor, product)) return done();
  reset_usb_session(s);
  s.platform.log.line("[Print] USB direct attempt 1 failed, retrying after reset");
  s.platform.sleeper.sleep(kRetryPause);
  return print_usb_direct(s, job, vendor, product);
}

void reset_usb_session(UsbPrintState& s) {
  std::optional<UsbDirectSession> session;
  {
    std::lock_guard lock(s.session.mu);
    session.swap(s.session.session);
    // Bumped even when the slot is empty, because the session may be out with a print that is
    // writing; that print then closes it.
    ++s.session.generation;
  }
  if (session) close_usb_session(*session);
  s.platform.log.line("[Print] USB direct session reset");
  close_star_usb_port(s.platform, s.star_port);
}

}  // namespace halvorine::print
