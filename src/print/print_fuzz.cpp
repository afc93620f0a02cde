// libFuzzer target: the payload reader, content decoding and the raster conversion, fed with
// page-shaped JSON, with raw bytes taken as a PNG, and with raw bytes taken as base64 text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "print/base64.h"
#include "print/print_content.h"
#include "print/star_raster.h"

using namespace halvorine::print;
using halvorine::Json;

namespace {

void check_raster(const std::vector<std::uint8_t>& raster) {
  if (!is_star_raster(raster)) return;
  auto img = decode_star_raster(raster);
  if (!img.ok() || (img.value().width != 384 && img.value().width != 576) || img.value().height == 0 ||
      img.value().height > kMaxRasterLines) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (mode == 0) {
    Json value = Json::parse(rest.begin(), rest.end(), nullptr, false);
    if (value.is_discarded()) return 0;
    auto payload = read_native_print_payload(value);
    if (!payload) return 0;
    auto content = decode_print_content(payload.value());
    if (content) check_raster(content.value());
  } else if (mode == 1) {
    auto raster = png_to_star_raster(rest);
    if (raster) check_raster(raster.value());
    // Whatever the fast decoder takes, the general one must decode to the same raster.
    if (auto fast = detail::png_to_star_raster_fast(rest)) {
      auto general = detail::png_to_star_raster_general(rest);
      if (!general || general.value() != *fast) __builtin_trap();
    }
  } else {
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    auto bytes = base64_decode(text);
    // Whatever decodes must encode back to the same text: the decoder accepts canonical text only.
    if (bytes && base64_encode(bytes.value()) != text) __builtin_trap();
  }
  return 0;
}
