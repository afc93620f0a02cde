// Case mapping on Windows: the ICU that Windows ships (icu.dll, Windows 10 1903 and later), loaded
// from the system folder only, through its UTF-8 case mapper with the root locale. Where that library
// is missing, LCMapStringEx with the invariant locale maps each character (without the special cases
// that change a text's length).
#include <cstdint>
#include <string>

#include "platform/case_mapping.h"
#include "platform/text.h"
#include "platform/windows/win_common.h"

namespace halvorine::platform {
namespace {

// The four functions of ICU's C interface used here, declared by their documented shapes. Error codes
// are ICU's: 0 success, 15 buffer too small, anything above 0 a failure.
struct IcuCaseMap;
using OpenFn = IcuCaseMap* (*)(const char* locale, std::uint32_t options, int* error);
using MapFn = std::int32_t (*)(const IcuCaseMap* map, char* dest, std::int32_t capacity, const char* src,
                               std::int32_t length, int* error);
constexpr int kIcuBufferOverflow = 15;

struct Icu {
  MapFn lower = nullptr;
  MapFn upper = nullptr;
  IcuCaseMap* map = nullptr;  // lives as long as the process
};

const Icu& icu() {
  static const Icu loaded = [] {
    Icu out;
    HMODULE dll = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return out;
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ucasemap_open")));
    out.lower = reinterpret_cast<MapFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ucasemap_utf8ToLower")));
    out.upper = reinterpret_cast<MapFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ucasemap_utf8ToUpper")));
    int error = 0;
    if (open && out.lower && out.upper) out.map = open("", 0, &error);
    if (error > 0) out.map = nullptr;
    return out;
  }();
  return loaded;
}

std::string map_with_icu(std::string_view text, MapFn fn, const IcuCaseMap* map) {
  std::string out(text.size() * 3 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    int error = 0;
    const std::int32_t n = fn(map, out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                              static_cast<std::int32_t>(text.size()), &error);
    if (error == kIcuBufferOverflow) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (error > 0) break;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

std::string map_with_nls(std::string_view text, DWORD flags) {
  const std::u16string wide = utf8_to_utf16(text);
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, windows::wide(wide),
                              static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return std::string(text);
  std::u16string mapped(static_cast<std::size_t>(n), u'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, flags, windows::wide(wide), static_cast<int>(wide.size()),
                reinterpret_cast<wchar_t*>(mapped.data()), n, nullptr, nullptr, 0);
  return utf16_to_utf8(mapped);
}

std::string map(std::string_view text, bool lower) {
  if (text.empty()) return std::string();
  const Icu& lib = icu();
  if (lib.map) return map_with_icu(text, lower ? lib.lower : lib.upper, lib.map);
  return map_with_nls(text, lower ? LCMAP_LOWERCASE : LCMAP_UPPERCASE);
}

}  // namespace

std::string full_lower_case(std::string_view utf8) {
  return map(utf8, true);
}
std::string full_upper_case(std::string_view utf8) {
  return map(utf8, false);
}

}  // namespace halvorine::platform
