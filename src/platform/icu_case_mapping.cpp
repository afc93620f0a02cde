// Case mapping through ICU's UTF-8 case mapper, with the root locale.
#include <unicode/ucasemap.h>

#include <memory>

#include "platform/case_mapping.h"

namespace halvorine::platform {
namespace {

using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// One mapper for the whole program: mapping text through a const mapper is safe from any thread.
const UCaseMap* root_mapper() {
  static const std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> mapper = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(U_SUCCESS(status) ? m : nullptr, ucasemap_close);
  }();
  return mapper.get();
}

std::string map(std::string_view text, MapFn fn) {
  const UCaseMap* mapper = root_mapper();
  if (!mapper || text.empty()) return std::string(text);
  // Case mapping grows UTF-8 text by at most three times; one retry covers whatever ICU asks for.
  std::string out(text.size() * 3 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = fn(mapper, out.data(), static_cast<int32_t>(out.size()), text.data(),
                         static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

}  // namespace

std::string full_lower_case(std::string_view utf8) {
  return map(utf8, ucasemap_utf8ToLower);
}
std::string full_upper_case(std::string_view utf8) {
  return map(utf8, ucasemap_utf8ToUpper);
}

}  // namespace halvorine::platform
