/*
 * Turns a payload into the bytes to send, starting from its byte array and letting the image, then
 * the base64 bytes, replace it.
 */
#include "print/print_content.h"

#include "print/base64.h"
#include "print/star_raster.h"
#include "print/text.h"

namespace halvorine::print {

Result<std::vector<std::uint8_t>> decode_print_content(const NativePrintPayload& payload) {
  std::vector<std::uint8_t> content = payload.data;
  // The image is decoded even when data_b64 will replace it, so a bad PNG refuses the job either
  // way. Blank text counts as no image.
  if (payload.png_b64 && !trim(*payload.png_b64).empty()) {
    auto png = base64_decode(trim(*payload.png_b64));
    if (!png) return fail("Invalid receipt PNG (base64): " + png.error());
    auto raster = png_to_star_raster(png.value());
    if (!raster) return fail("Receipt PNG decode failed: " + raster.error());
    content = std::move(raster.value());
  }
  // Raw bytes win over a receipt image when a page sends both.
  if (payload.data_b64 && !payload.data_b64->empty()) {
    auto bytes = base64_decode(trim(*payload.data_b64));
    if (!bytes) return fail("Invalid print data (base64): " + bytes.error());
    content = std::move(bytes.value());
  }
  if (content.empty()) return fail("Empty print data");
  return content;
}

}  // namespace halvorine::print
