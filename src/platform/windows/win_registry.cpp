// HKEY_LOCAL_MACHINE, read only.
#include <vector>

#include "platform/windows/win_common.h"

namespace halvorine::platform::windows {
namespace {

// A RegKey is the HKEY itself in another type; open makes the opposite cast, so the two must
// change together.
HKEY as_key(RegKey k) {
  return reinterpret_cast<HKEY>(k);
}

class WinRegistry final : public Registry {
 public:
  std::optional<RegKey> open_local_machine(const std::u16string& path) override {
    return open(HKEY_LOCAL_MACHINE, path);
  }

  std::optional<RegKey> open_subkey(RegKey parent, const std::u16string& sub_path) override {
    return open(as_key(parent), sub_path);
  }

  void close_key(RegKey key) override { RegCloseKey(as_key(key)); }

  // On the way in, length is the room including the terminating null; on the way out, it is the
  // name's length without it. With 256 units a name of 255 characters fits. The end of the list, a
  // short buffer and other errors all give nullopt.
  std::optional<std::u16string> enum_subkey(RegKey key, std::uint32_t index,
                                            std::uint32_t buffer_units) override {
    std::vector<wchar_t> name(buffer_units, 0);
    DWORD length = buffer_units;
    if (RegEnumKeyExW(as_key(key), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return from_wide(name.data(), length);
  }

  std::optional<RegValueInfo> query_value_info(RegKey key, const std::u16string& name) override {
    // With a null data pointer the call reports only the type and the size in bytes, which can
    // serve as buffer_size for query_value.
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(as_key(key), wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return RegValueInfo{type, size};
  }

  std::optional<RegValue> query_value(RegKey key, const std::u16string& name,
                                      std::uint32_t buffer_size) override {
    std::vector<BYTE> buffer(buffer_size, 0);
    DWORD type = 0, size = buffer_size;
    if (RegQueryValueExW(as_key(key), wide(name), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Cuts the buffer to the bytes stored. With buffer_size 0 the data pointer may be null and the
    // call then succeeds with the full size, so min keeps the result empty.
    buffer.resize(std::min<DWORD>(size, buffer_size));
    return RegValue{type, Bytes(buffer.begin(), buffer.end())};
  }

 private:
  // A key returned from here stays open until close_key gets it.
  static std::optional<RegKey> open(HKEY parent, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    return reinterpret_cast<RegKey>(key);
  }
};

}  // namespace

std::unique_ptr<Registry> make_registry() {
  return std::make_unique<WinRegistry>();
}

}  // namespace halvorine::platform::windows
