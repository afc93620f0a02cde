#pragma once
// The bytes a print job sends: a receipt PNG becomes Star raster data, base64 printer bytes are
// decoded, otherwise the payload's own byte array is used.
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "print/print_subsystem.h"

namespace halvorine::print {

Result<std::vector<std::uint8_t>> decode_print_content(const NativePrintPayload& payload);

}  // namespace halvorine::print
