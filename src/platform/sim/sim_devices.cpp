// The simulated registry (HKLM, read only), USB printing interfaces and device files.
#include "platform/sim/sim_state.h"
#include "platform/text.h"

namespace halvorine::platform::sim {
namespace {

// Win32 error numbers, so that callers see the codes Windows itself uses for these failures.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorSharingViolation = 32;

// Serves registry calls from the RegNode tree in the shared State. An open key is a number that
// open_keys maps to a node; the tree owns the node, so closing a key frees nothing. The public
// methods take the lock, and the private helpers rely on it being held.
class SimRegistry final : public Registry {
 public:
  explicit SimRegistry(SimMachine::State& s) : s_(s) {}

  // An empty path has no parts to walk and so opens the root itself.
  std::optional<RegKey> open_local_machine(const std::u16string& path) override {
    std::lock_guard lock(s_.mu);
    return open_from(&s_.registry, utf16_to_utf8(path), "open_key");
  }

  // The new key points straight at its node, so it stays usable after the parent key is closed.
  std::optional<RegKey> open_subkey(RegKey parent, const std::u16string& sub_path) override {
    std::lock_guard lock(s_.mu);
    auto it = s_.open_keys.find(parent);
    if (it == s_.open_keys.end()) {
      s_.note("open_subkey", utf16_to_utf8(sub_path), "invalid parent");
      return std::nullopt;
    }
    return open_from(it->second, utf16_to_utf8(sub_path), "open_subkey");
  }

  void close_key(RegKey key) override {
    std::lock_guard lock(s_.mu);
    // Erasing an unknown or already closed key does nothing.
    s_.open_keys.erase(key);
  }

  // Subkeys come in the order they were added to the tree. An index past the end, an unknown key
  // and a buffer that is too small all give nullopt, so the caller cannot tell them apart by the
  // result.
  std::optional<std::u16string> enum_subkey(RegKey key, std::uint32_t index,
                                            std::uint32_t buffer_units) override {
    std::lock_guard lock(s_.mu);
    auto it = s_.open_keys.find(key);
    if (it == s_.open_keys.end() || index >= it->second->children.size()) return std::nullopt;
    std::u16string name = utf8_to_utf16(it->second->children[index]->name);
    // The size counts UTF-16 units with room for the terminator: the six units of USB001 need a
    // buffer of 7.
    if (name.size() + 1 > buffer_units) return std::nullopt;  // ERROR_MORE_DATA
    return name;
  }

  // Reports the size in bytes, not characters: USB001 as a terminated string is 6 units plus the
  // terminator, so 14.
  std::optional<RegValueInfo> query_value_info(RegKey key, const std::u16string& name) override {
    std::lock_guard lock(s_.mu);
    const RegValue* v = find_value(key, name);
    if (!v) return std::nullopt;
    return RegValueInfo{v->type, static_cast<std::uint32_t>(v->data.size())};
  }

  std::optional<RegValue> query_value(RegKey key, const std::u16string& name,
                                      std::uint32_t buffer_size) override {
    std::lock_guard lock(s_.mu);
    const RegValue* v = find_value(key, name);
    // The limit is in bytes, as query_value_info reports it: a 14-byte value fits a buffer of 14
    // but not one of 13. Nothing is cut to fit.
    if (!v || v->data.size() > buffer_size) return std::nullopt;
    return *v;
  }

 private:
  // Walks the path one part at a time, ignoring case. A handle is made only once the whole path is
  // found, so a failed open leaves nothing to close.
  std::optional<RegKey> open_from(RegNode* node, const std::string& path, const char* call) {
    for (const auto& part : split_key_path(path)) {
      node = node->child(part);
      if (!node) {
        s_.note(call, path, "not found");
        return std::nullopt;
      }
    }
    const RegKey key = s_.new_handle();
    s_.open_keys[key] = node;
    s_.note(call, path, "ok");
    return key;
  }

  // The result points into the tree, so it must be used or copied before the lock is released. If
  // two names differ only in case, the first one wins.
  const RegValue* find_value(RegKey key, const std::u16string& name16) {
    auto it = s_.open_keys.find(key);
    if (it == s_.open_keys.end()) return nullptr;
    const std::string name = ascii_lower(utf16_to_utf8(name16));
    for (const auto& [n, v] : it->second->values) {
      if (ascii_lower(n) == name) return &v;
    }
    return nullptr;
  }

  SimMachine::State& s_;
};

class SimDeviceInterfaces final : public DeviceInterfaces {
 public:
  explicit SimDeviceInterfaces(SimMachine::State& s) : s_(s) {}

  std::optional<std::vector<std::u16string>> usbprint_interface_paths() override {
    std::lock_guard lock(s_.mu);
    // No list at all stands for a failed query, which callers must be able to tell from a working
    // query that finds no interfaces.
    if (!s_.interfaces) {
      s_.note("usbprint_interfaces", "", "invalid handle");
      return std::nullopt;
    }
    std::vector<std::u16string> out;
    for (const auto& p : *s_.interfaces) {
      std::u16string path = utf8_to_utf16(p);
      // A longer path is cut, not left out, so the number of results stays the same.
      if (path.size() > 2049) path.resize(2049);
      out.push_back(std::move(path));
    }
    s_.note("usbprint_interfaces", "", std::to_string(out.size()));
    return out;
  }

 private:
  SimMachine::State& s_;
};

// Bytes written to a device gather in its open handle and become one print job when the handle is
// closed. Until then no job is visible.
class SimDeviceFiles final : public DeviceFiles {
 public:
  explicit SimDeviceFiles(SimMachine::State& s) : s_(s) {}

  // The checks run in a fixed order: an unknown path, then the error set in the description, then
  // sharing. The share mode only reaches the journal; whether a second open is refused depends on
  // the device's exclusive flag.
  OpenFileOutcome open_for_write(const std::u16string& path16, ShareMode share) override {
    std::lock_guard lock(s_.mu);
    const std::string path = utf16_to_utf8(path16);
    OpenFileOutcome out;
    std::optional<std::size_t> device;
    for (std::size_t i = 0; i < s_.device_files.size(); ++i) {
      if (ascii_lower(s_.device_files[i].path) == ascii_lower(path)) device = i;
    }
    if (!device) {
      out.status = {false, kErrorFileNotFound};
    } else if (s_.device_files[*device].open_error) {
      out.status = {false, s_.device_files[*device].open_error};
    } else if (s_.device_files[*device].exclusive && already_open(*device)) {
      out.status = {false, kErrorSharingViolation};
    } else {
      out.status.ok = true;
      out.handle = s_.new_handle();
      // The device is kept as an index into device_files, which write and close use to find it
      // again.
      s_.open_files[out.handle] = OpenFileState{*device, {}};
    }
    s_.note("open_file", path + (share == ShareMode::write ? " (share write)" : " (share read/write)"),
            out.status.ok ? "ok" : "error " + std::to_string(out.status.error));
    return out;
  }

  WriteOutcome write(FileHandle file, ByteView bytes) override {
    std::lock_guard lock(s_.mu);
    WriteOutcome out;
    auto it = s_.open_files.find(file);
    std::string path = "handle " + std::to_string(file);
    if (it == s_.open_files.end()) {
      out.status = {false, kErrorInvalidHandle};
    } else {
      const SimDeviceFile& dev = s_.device_files[it->second.device];
      path = dev.path;
      // The offset is what this handle has accepted so far, so a failure point counts across
      // writes. With fail_at 100 and two writes of 64 bytes, the first is taken whole and the
      // second fails after 36.
      out = dev.write.apply(it->second.bytes.size(), bytes.size());
      // The accepted part is kept even when the write fails, because close prints it.
      it->second.bytes.insert(it->second.bytes.end(), bytes.begin(), bytes.begin() + out.written);
    }
    s_.note("write_file", path + " " + std::to_string(bytes.size()),
            out.status.ok
                ? "wrote " + std::to_string(out.written)
                : "error " + std::to_string(out.status.error) + " after " + std::to_string(out.written));
    return out;
  }

  void close(FileHandle file) override {
    std::lock_guard lock(s_.mu);
    auto it = s_.open_files.find(file);
    if (it == s_.open_files.end()) {
      s_.note("close_file", "handle " + std::to_string(file), "unknown handle");
      return;
    }
    const SimDeviceFile& dev = s_.device_files[it->second.device];
    // Noted before the job is added, while the handle's entry still exists.
    s_.note("close_file", dev.path, "");
    // What reached the device is printed, whether or not the writer is satisfied with it.
    if (!it->second.bytes.empty()) {
      std::string target = dev.path;
      if (target.rfind("\\\\.\\", 0) == 0) target = target.substr(4);
      if (!dev.printer.empty()) target += " " + dev.printer;
      s_.add_job("port", target, std::move(it->second.bytes));
    }
    // Must come last, since the bytes are moved out of this entry just above.
    s_.open_files.erase(it);
  }

 private:
  bool already_open(std::size_t device) const {
    for (const auto& [h, f] : s_.open_files) {
      if (f.device == device) return true;
    }
    return false;
  }

  SimMachine::State& s_;
};

}  // namespace

// This and the two factories below return objects that hold a reference to the State, so the State
// must outlive them.
std::unique_ptr<Registry> make_sim_registry(SimMachine::State& s) {
  return std::make_unique<SimRegistry>(s);
}
std::unique_ptr<DeviceInterfaces> make_sim_device_interfaces(SimMachine::State& s) {
  return std::make_unique<SimDeviceInterfaces>(s);
}
std::unique_ptr<DeviceFiles> make_sim_device_files(SimMachine::State& s) {
  return std::make_unique<SimDeviceFiles>(s);
}

}  // namespace halvorine::platform::sim
