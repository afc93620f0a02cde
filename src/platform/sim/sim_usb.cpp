// Simulated USB devices behind the libusb-shaped interface. Bulk OUT data is recorded as jobs: a
// stream on one open handle is one job until the handle closes or the device is idle for the
// description's "job_gap_ms".
#include <algorithm>
#include <thread>

#include "platform/sim/sim_state.h"

namespace halvorine::platform::sim {
namespace {

// Objects of this file may outlive the machine (a worker thread finishing late); they reach the
// state only through this guard, which the backend clears when it goes.
struct Guard {
  // Lock order is this mutex first, then the state's own mutex. Because a call keeps this one
  // until it returns, the backend cannot clear `state` while a call is still using it.
  std::mutex mu;
  SimMachine::State* state = nullptr;
};
using GuardPtr = std::shared_ptr<Guard>;

// Four upper-case digits with leading zeros, so 0x2AB gives "02AB"; the buffer has room for them
// and the final NUL.
std::string hex4(std::uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

std::string device_label(const SimUsbDevice& d) {
  return hex4(d.descriptor.vendor_id) + ":" + hex4(d.descriptor.product_id);
}

class SimHandle final : public UsbDeviceHandle {
 public:
  SimHandle(GuardPtr g, std::shared_ptr<UsbContext> ctx, std::size_t device)
      : g_(std::move(g)), ctx_(std::move(ctx)), device_(device) {}

  // Closing gives back what this handle still holds, so another handle can claim it later. If the
  // backend has already gone, there is nothing left to update.
  ~SimHandle() override {
    std::lock_guard lock(g_->mu);
    if (!g_->state) return;
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    auto& d = s.usb_devices[device_];
    // `d.claimed` is shared by the handles open on one device, while `claimed_` holds just this
    // handle's share; clearing the whole device list would drop claims that others still hold.
    for (int i : claimed_)
      d.claimed.erase(std::remove(d.claimed.begin(), d.claimed.end(), i), d.claimed.end());
    s.note("usb_close", device_label(d), "");
  }

  int set_auto_detach_kernel_driver(bool enable) override {
    return call("usb_auto_detach", enable ? "on" : "off", [](SimUsbDevice&) { return kUsbSuccess; });
  }

  int set_interface_alt_setting(int iface, int alt) override {
    return call("usb_set_alt", std::to_string(iface) + "/" + std::to_string(alt), [&](SimUsbDevice& d) {
      // `iface` is used as a position in the interface list, so it is checked for a negative value
      // before it indexes anything.
      if (iface < 0 || std::size_t(iface) >= d.config.interfaces.size()) return kUsbErrorNotFound;
      // A negative `alt` turns into a huge size_t and fails this same bound.
      if (std::size_t(alt) >= d.config.interfaces[iface].alt_settings.size()) return kUsbErrorNotFound;
      return kUsbSuccess;
    });
  }

  int kernel_driver_active(int iface) override {
    return call("usb_kernel_driver_active", std::to_string(iface),
                [](SimUsbDevice& d) { return d.kernel_driver ? 1 : 0; });
  }

  int detach_kernel_driver(int iface) override {
    return call("usb_detach_kernel_driver", std::to_string(iface), [](SimUsbDevice& d) {
      d.kernel_driver = false;
      return kUsbSuccess;
    });
  }

  int claim_interface(int iface) override {
    return call("usb_claim", std::to_string(iface), [&](SimUsbDevice& d) {
      // The configured error wins over everything else. After it, a repeated claim by this handle
      // succeeds without a second entry, and a claim held by another handle gives busy.
      if (d.claim_error) return d.claim_error;
      if (std::find(claimed_.begin(), claimed_.end(), iface) != claimed_.end()) return kUsbSuccess;
      if (std::find(d.claimed.begin(), d.claimed.end(), iface) != d.claimed.end()) return kUsbErrorBusy;
      d.claimed.push_back(iface);
      claimed_.push_back(iface);
      return kUsbSuccess;
    });
  }

  int release_interface(int iface) override {
    return call("usb_release", std::to_string(iface), [&](SimUsbDevice& d) {
      // Looks in this handle's own list, so a handle cannot release an interface that another one
      // claimed.
      auto it = std::find(claimed_.begin(), claimed_.end(), iface);
      if (it == claimed_.end()) return kUsbErrorNotFound;
      claimed_.erase(it);
      d.claimed.erase(std::remove(d.claimed.begin(), d.claimed.end(), iface), d.claimed.end());
      return kUsbSuccess;
    });
  }

  // The size is cut to the per-transfer limit first and the planned failure is applied to what
  // remains. Bytes moved before a failure still count towards the offset and still reach the job,
  // so a caller must continue from `transferred` even after an error.
  UsbTransfer bulk_out(std::uint8_t endpoint, ByteView bytes, unsigned timeout_ms) override {
    UsbTransfer t;
    std::lock_guard lock(g_->mu);
    if (!g_->state) return {kUsbErrorNoDevice, 0};
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    auto& d = s.usb_devices[device_];
    std::uint64_t n = bytes.size();
    if (d.max_per_transfer) n = std::min<std::uint64_t>(n, *d.max_per_transfer);
    // With `fail_at_byte` 1000, an offset of 900 and 300 bytes to send, 1200 passes the mark, so
    // 100 bytes move and the error is returned. A transfer ending exactly at 1000 succeeds. While
    // failures remain, the next non-empty one moves 0 bytes and fails again.
    if (d.fail_at_byte && d.fail_count != 0 && offset_ + n > *d.fail_at_byte) {
      n = *d.fail_at_byte > offset_ ? *d.fail_at_byte - offset_ : 0;
      t.code = d.fail_code;
      // A positive count is used up one failure at a time and belongs to the device, so it carries
      // over to later handles. A negative count is never lowered and the failure stays for good.
      if (d.fail_count > 0) --d.fail_count;
    }
    t.transferred = static_cast<int>(n);
    offset_ += n;
    // A transfer that moved nothing neither opens a job nor refreshes the idle timer.
    if (n > 0) record(s, d, bytes.first(static_cast<std::size_t>(n)));
    char ep[8];
    std::snprintf(ep, sizeof ep, "0x%02X", endpoint);
    s.note("bulk_out",
           device_label(d) + " " + ep + " " + std::to_string(bytes.size()) + " (" +
               std::to_string(timeout_ms) + "ms)",
           t.code == kUsbSuccess ? "moved " + std::to_string(n)
                                 : "error " + std::to_string(t.code) + " after " + std::to_string(n));
    return t;
  }

 private:
  // Common path of the control calls: takes both locks, runs `op` on the device and notes its
  // result. `op` therefore must not lock again. Once the backend is gone the answer is "no device"
  // and nothing is noted.
  template <typename Op>
  int call(const char* name, const std::string& detail, Op op) {
    std::lock_guard lock(g_->mu);
    if (!g_->state) return kUsbErrorNoDevice;
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    auto& d = s.usb_devices[device_];
    const int rc = op(d);
    s.note(name, device_label(d) + " " + detail, std::to_string(rc));
    return rc;
  }

  // Needs both locks held by the caller. The stream belongs to the handle, so two handles on one
  // device write separate jobs.
  void record(SimMachine::State& s, const SimUsbDevice& d, ByteView data) {
    const auto now = std::chrono::steady_clock::now();
    // With a gap of 500 ms, data 499 ms after the previous write joins the same job and data after
    // 500 ms starts a new one.
    const bool fresh =
        stream_.job_index < 0 || now - stream_.last >= std::chrono::milliseconds(s.usb_job_gap_ms);
    if (fresh) {
      std::string target = device_label(d);
      if (!d.name.empty()) target += " " + d.name;
      stream_.job_index = s.add_job("usb", target, Bytes(data.begin(), data.end()));
    } else {
      s.append_job_bytes(stream_.job_index, data);
    }
    // Moved on at each write, so the gap measures silence between writes and not the age of the
    // job.
    stream_.last = now;
  }

  GuardPtr g_;
  std::shared_ptr<UsbContext> ctx_;  // keeps the context alive, as libusb does
  // A position in `usb_devices`, not a pointer; the entries must keep their places while devices
  // and handles exist.
  std::size_t device_;
  std::vector<int> claimed_;
  // Bytes moved since this handle was opened. It starts at 0 for a new handle, which also restarts
  // the distance to `fail_at_byte`.
  std::uint64_t offset_ = 0;
  UsbStream stream_;
};

class SimDevice final : public UsbDevice {
 public:
  SimDevice(GuardPtr g, std::shared_ptr<UsbContext> ctx, std::size_t device)
      : g_(std::move(g)), ctx_(std::move(ctx)), device_(device) {}

  int device_descriptor(UsbDeviceDescriptor& out) override {
    std::lock_guard lock(g_->mu);
    if (!g_->state) return kUsbErrorNoDevice;
    const auto& d = g_->state->usb_devices[device_];
    if (d.descriptor_error) return d.descriptor_error;
    out = d.descriptor;
    return kUsbSuccess;
  }

  int config_descriptor(std::uint8_t index, UsbConfig& out) override {
    std::lock_guard lock(g_->mu);
    if (!g_->state) return kUsbErrorNoDevice;
    const auto& d = g_->state->usb_devices[device_];
    if (d.config_error) return d.config_error;
    // One configuration is simulated, at index 0. `out` is left untouched on each error return.
    if (index != 0) return kUsbErrorNotFound;
    out = d.config;
    return kUsbSuccess;
  }

  // Runs in two locked steps with the delay between them. Sleeping under the guard would block
  // other USB calls and the backend's destructor for the whole wait.
  int open(std::unique_ptr<UsbDeviceHandle>& out) override {
    std::uint32_t delay_ms = 0;
    double scale = 1;
    {
      std::lock_guard lock(g_->mu);
      if (!g_->state) return kUsbErrorNoDevice;
      delay_ms = g_->state->usb_devices[device_].open_delay_ms;
      scale = g_->state->time_scale;
    }
    // A delay of 200 ms with a scale of 0.5 sleeps 100 ms.
    if (delay_ms) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms * scale));
    std::lock_guard lock(g_->mu);
    // The backend may have gone during the sleep, so the state is checked and fetched again.
    if (!g_->state) return kUsbErrorNoDevice;
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    const auto& d = s.usb_devices[device_];
    const int rc = d.open_error;
    s.note("usb_open", device_label(d), std::to_string(rc));
    if (rc == kUsbSuccess) out = std::make_unique<SimHandle>(g_, ctx_, device_);
    return rc;
  }

 private:
  GuardPtr g_;
  std::shared_ptr<UsbContext> ctx_;
  std::size_t device_;
};

// Devices keep a shared pointer to their context, which `shared_from_this` can supply only if the
// context is itself owned by a shared_ptr; `init` creates it that way.
class SimContext final : public UsbContext, public std::enable_shared_from_this<SimContext> {
 public:
  explicit SimContext(GuardPtr g) : g_(std::move(g)) {}

  int use_usbdk() override {
    std::lock_guard lock(g_->mu);
    if (!g_->state) return kUsbErrorNoDevice;
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    // libusb answers "not found" when the UsbDk back-end is not on the machine.
    const int rc =
        s.usbdk_option_error ? *s.usbdk_option_error : (s.usbdk_present() ? kUsbSuccess : kUsbErrorNotFound);
    s.note("usb_use_usbdk", "", std::to_string(rc));
    return rc;
  }

  int device_list(std::vector<std::shared_ptr<UsbDevice>>& out) override {
    std::lock_guard lock(g_->mu);
    if (!g_->state) return kUsbErrorNoDevice;
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    // The caller's list is replaced, not extended. The new devices hold the index `i` and the
    // context.
    out.clear();
    for (std::size_t i = 0; i < s.usb_devices.size(); ++i)
      out.push_back(std::make_shared<SimDevice>(g_, shared_from_this(), i));
    s.note("usb_device_list", "", std::to_string(out.size()) + " devices");
    return kUsbSuccess;
  }

 private:
  GuardPtr g_;
};

class SimUsb final : public UsbBackend {
 public:
  explicit SimUsb(SimMachine::State& s) : g_(std::make_shared<Guard>()) { g_->state = &s; }
  // Waits for a running call to finish, then cuts the link. Contexts, devices and handles that
  // live on answer "no device" from then on.
  ~SimUsb() override {
    std::lock_guard lock(g_->mu);
    g_->state = nullptr;
  }

  int init(std::shared_ptr<UsbContext>& out) override {
    std::lock_guard lock(g_->mu);
    // No null check is needed: `state` is set in the constructor and cleared only by the
    // destructor.
    auto& s = *g_->state;
    std::lock_guard state_lock(s.mu);
    // Noted before the error check, so a failed start appears in the log as well.
    s.note("usb_init", "", std::to_string(s.usb_init_error));
    if (s.usb_init_error) return s.usb_init_error;
    out = std::make_shared<SimContext>(g_);
    return kUsbSuccess;
  }

  // The simulated machine is a Windows machine: the UsbDk option means something there.
  bool usbdk_applies() const override { return true; }

 private:
  GuardPtr g_;
};

}  // namespace

// The backend keeps a plain pointer to `s`, which must outlive it.
std::unique_ptr<UsbBackend> make_sim_usb(SimMachine::State& s) {
  return std::make_unique<SimUsb>(s);
}

}  // namespace halvorine::platform::sim
