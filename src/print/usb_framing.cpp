/*
 * Splits one job into bulk OUT transfers and stops at the first data transfer that fails. A
 * non-empty job whose vendor id and first byte both match DeTong is cut along the packet lengths
 * held in its own bytes, with a pause between packets; other jobs go out in chunks of packet_size.
 * Both paths send through transfer, which may move fewer bytes than offered, so their loops
 * advance by the count it returns.
 */
#include "print/usb_framing.h"

#include "print/name_rules.h"

namespace halvorine::print {
namespace {

constexpr std::uint8_t kDetongMarker = 0x1E;
constexpr unsigned kPacketTimeoutMs = 8000;
constexpr unsigned kChunkTimeoutMs = 10000;
constexpr unsigned kZeroLengthTimeoutMs = 2000;
constexpr auto kPacketGap = std::chrono::milliseconds(4);

// A transfer that timed out or was interrupted after moving some bytes counts as those bytes.
Result<std::size_t> transfer(const BulkOut& bulk_out, std::span<const std::uint8_t> bytes,
                             unsigned timeout_ms) {
  const BulkOutcome r = bulk_out(bytes, timeout_ms);
  if (r.code == 0 || ((r.code == kUsbErrorTimeout || r.code == kUsbErrorInterrupted) && r.transferred > 0)) {
    // A zero count is an error even with code 0: the callers' loops advance by the returned value
    // and would otherwise repeat the same transfer forever.
    if (r.transferred == 0) return fail("USB write returned 0 bytes");
    return r.transferred;
  }
  return fail("bulk write failed: " + usb_error_text(r.code));
}

// A bulk transfer ends at a short packet, so data that fills its last packet exactly needs an
// empty one to mark the end. The outcome is not looked at, so a failure here does not fail the
// job.
void zero_length_packet(const BulkOut& bulk_out) {
  bulk_out({}, kZeroLengthTimeoutMs);
}

Status write_detong(std::size_t packet_size, std::span<const std::uint8_t> job, const BulkOut& bulk_out,
                    const Pause& pause) {
  std::size_t at = 0;
  while (true) {
    if (job.size() - at < 2) return fail("DeTong USB packet was cut short");
    std::size_t header = 2;
    std::size_t length = job[at + 1];
    if (length >= 0xC0) {
      if (job.size() - at < 3) return fail("DeTong USB packet length was cut short");
      // The low six bits are the high part of the length: 0xC1 0x00 gives 1 * 256 + 0 = 256, which
      // with the 3-byte header makes a 259-byte packet.
      length = (length & 0x3F) * 256 + job[at + 2];
      header = 3;
    }
    // The whole packet must be present before its first byte is sent; packets before it have
    // already gone out.
    if (job.size() - at - header < length) return fail("DeTong USB packet was truncated");
    const std::span<const std::uint8_t> packet = job.subspan(at, header + length);
    for (std::size_t sent = 0; sent < packet.size();) {
      auto moved = transfer(bulk_out, packet.subspan(sent), kPacketTimeoutMs);
      if (!moved) return fail(moved.error());
      sent += moved.value();
    }
    if (packet.size() % packet_size == 0) zero_length_packet(bulk_out);
    at += packet.size();
    if (at == job.size()) return done();
    pause(kPacketGap);
    // Reading job[at] is in range because the end of the job returned above.
    if (job[at] != kDetongMarker) return fail("DeTong USB stream is not packet aligned");
  }
}

}  // namespace

std::string usb_error_text(int code) {
  switch (code) {
    case -1:
      return "Input/Output Error";
    case -2:
      return "Invalid parameter";
    case -3:
      return "Access denied (insufficient permissions)";
    case -4:
      return "No such device (it may have been disconnected)";
    case -5:
      return "Entity not found";
    case -6:
      return "Resource busy";
    case -7:
      return "Operation timed out";
    case -8:
      return "Overflow";
    case -9:
      return "Pipe error";
    case -10:
      return "System call interrupted (perhaps due to signal)";
    case -11:
      return "Insufficient memory";
    case -12:
      return "Operation not supported or unimplemented on this platform";
    default:
      return "Other error";
  }
}

Status write_usb_framed(std::uint16_t vendor_id, std::size_t packet_size, std::span<const std::uint8_t> job,
                        const BulkOut& bulk_out, const Pause& pause) {
  if (job.empty()) return done();
  // With 0 the chunks below would be empty and the remainder would divide by zero.
  if (packet_size == 0) packet_size = 64;
  if (vendor_id == kDetongVendorId && job[0] == kDetongMarker)
    return write_detong(packet_size, job, bulk_out, pause);
  for (std::size_t at = 0; at < job.size();) {
    const std::size_t n = std::min(packet_size, job.size() - at);
    auto moved = transfer(bulk_out, job.subspan(at, n), kChunkTimeoutMs);
    if (!moved) return fail(moved.error());
    at += moved.value();
  }
  if (job.size() % packet_size == 0) zero_length_packet(bulk_out);
  return done();
}

}  // namespace halvorine::print
