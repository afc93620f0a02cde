/*
 * Runs write_usb_framed over a table of jobs against a fake endpoint that logs the calls and keeps
 * the bytes it took. Each case gets a fresh Endpoint, loads its script and max_chunk, and passes
 * the callbacks from bulk() and pause() to the write. The exact log is then compared, which checks
 * sizes, time-outs, pauses and their order together. Successful cases also compare the received
 * bytes with the job, and failing ones compare the error text.
 */
#include "print/usb_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "print/name_rules.h"

namespace halvorine::print {
namespace {

// A DeTong packet: marker, length (one byte below 0xC0, else two), payload.
std::vector<std::uint8_t> packet(std::size_t payload, bool two_byte_length = false) {
  std::vector<std::uint8_t> p{0x1E};
  if (two_byte_length || payload >= 0xC0) {
    // The high bits of the length share this byte with the 0xC0 flag, so payload has to stay below
    // 0x4000. packet(256, true) starts with 0x1E 0xC1 0x00 and packet(5, true) with 0x1E 0xC0
    // 0x05.
    p.push_back(static_cast<std::uint8_t>(0xC0 | (payload >> 8)));
    p.push_back(static_cast<std::uint8_t>(payload & 0xFF));
  } else {
    p.push_back(static_cast<std::uint8_t>(payload));
  }
  // Counting bytes, which wrap to 0 after 255, make a skipped or repeated stretch show up when the
  // received data is compared.
  for (std::size_t i = 0; i < payload; ++i) p.push_back(static_cast<std::uint8_t>(i));
  return p;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The endpoint: records every transfer as "len@timeout" and the pauses as "pause N"; a script of
// outcomes (by transfer index) stands in for partial transfers, time-outs and failures.
struct Endpoint {
  // Transfers and pauses share this one log, so a pause in the wrong place fails the comparison
  // too.
  std::vector<std::string> log;
  std::vector<std::uint8_t> received;
  std::map<std::size_t, BulkOutcome> script;  // transfer index → outcome, instead of moving all bytes
  std::size_t max_chunk = SIZE_MAX;           // a device that accepts at most this per transfer
  // The callbacks from bulk() and pause() hold this object's address, so it must stay in place and
  // outlive them.
  BulkOut bulk() {
    return [this](std::span<const std::uint8_t> bytes, unsigned timeout) {
      // The index is the position in the log, so pauses take up numbers as well: after one
      // transfer and one pause, the next transfer has index 2. The scripted cases below all use
      // index 0.
      const std::size_t index = log.size();
      log.push_back(std::to_string(bytes.size()) + "@" + std::to_string(timeout));
      // An unscripted transfer succeeds and moves what fits; an empty one therefore reports code 0
      // with 0 bytes.
      BulkOutcome r{0, std::min(bytes.size(), max_chunk)};
      if (auto it = script.find(index); it != script.end()) r = it->second;
      // Only the bytes reported as moved are kept, so a scripted count must not exceed the size of
      // the span it answers.
      received.insert(received.end(), bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(r.transferred));
      return r;
    };
  }
  Pause pause() {
    return [this](std::chrono::milliseconds ms) { log.push_back("pause " + std::to_string(ms.count())); };
  }
};

TEST(UsbFraming, SendsPacketsAndChunksAsTheDeviceExpects) {
  // Both vendors are needed to show that the vendor id and the marker decide together: the Star
  // job made of 0x1E bytes goes in chunks, and so does the DeTong job without a marker.
  const std::uint16_t detong = kDetongVendorId, star = kStarVendorId;
  struct Case {
    const char* label;
    std::uint16_t vendor;
    std::size_t packet_size;
    std::vector<std::uint8_t> job;
    std::map<std::size_t, BulkOutcome> script;
    // With 40 here, packet(100) is offered as 102 bytes, then as the 62 and 22 that remain.
    std::size_t max_chunk;
    // Failing cases list what was sent before the error: a lone marker after packet(3) still
    // leaves one 5-byte transfer and one pause.
    std::vector<std::string> log;
    const char* error;  // nullptr: success, and every byte arrived in order
  } cases[] = {
      {"three DeTong packets",
       detong,
       64,
       join({packet(60), packet(60), packet(60)}),
       {},
       SIZE_MAX,
       {"62@8000", "pause 4", "62@8000", "pause 4", "62@8000"},
       nullptr},
      {"packet of exactly 64 bytes", detong, 64, packet(62), {}, SIZE_MAX, {"64@8000", "0@2000"}, nullptr},
      {"two-byte length 0xC1 0x00", detong, 64, packet(256, true), {}, SIZE_MAX, {"259@8000"}, nullptr},
      {"two-byte length 0xC0 0x05", detong, 64, packet(5, true), {}, SIZE_MAX, {"8@8000"}, nullptr},
      {"packet resumed after partial transfers",
       detong,
       64,
       packet(100),
       {},
       40,
       {"102@8000", "62@8000", "22@8000"},
       nullptr},
      {"time-out after some bytes counts as those bytes",
       detong,
       64,
       packet(10),
       {{0, {kUsbErrorTimeout, 5}}},
       SIZE_MAX,
       {"12@8000", "7@8000"},
       nullptr},
      {"lone marker after a packet",
       detong,
       64,
       join({packet(3), {0x1E}}),
       {},
       SIZE_MAX,
       {"5@8000", "pause 4"},
       "DeTong USB packet was cut short"},
      {"second packet without marker",
       detong,
       64,
       join({packet(3), {0x1F, 0x01, 0x00}}),
       {},
       SIZE_MAX,
       {"5@8000", "pause 4"},
       "DeTong USB stream is not packet aligned"},
      {"two-byte length cut short",
       detong,
       64,
       {0x1E, 0xC1},
       {},
       SIZE_MAX,
       {},
       "DeTong USB packet length was cut short"},
      {"payload runs past the end",
       detong,
       64,
       {0x1E, 0x05, 1, 2},
       {},
       SIZE_MAX,
       {},
       "DeTong USB packet was truncated"},
      {"DeTong bytes without marker go in chunks",
       detong,
       64,
       std::vector<std::uint8_t>(70, 0x1B),
       {},
       SIZE_MAX,
       {"64@10000", "6@10000"},
       nullptr},
      {"Star job of 128 bytes",
       star,
       64,
       std::vector<std::uint8_t>(128, 0x1E),
       {},
       SIZE_MAX,
       {"64@10000", "64@10000", "0@2000"},
       nullptr},
      {"partial chunk resumes in the next",
       star,
       64,
       std::vector<std::uint8_t>(100, 7),
       {{0, {0, 30}}},
       SIZE_MAX,
       {"64@10000", "64@10000", "6@10000"},
       nullptr},
      {"nothing moved",
       star,
       64,
       std::vector<std::uint8_t>(10, 7),
       {{0, {0, 0}}},
       SIZE_MAX,
       {"10@10000"},
       "USB write returned 0 bytes"},
      {"time-out with nothing moved",
       star,
       64,
       std::vector<std::uint8_t>(10, 7),
       {{0, {kUsbErrorTimeout, 0}}},
       SIZE_MAX,
       {"10@10000"},
       "bulk write failed: Operation timed out"},
      {"pipe error on a DeTong packet",
       detong,
       64,
       packet(3),
       {{0, {-9, 0}}},
       SIZE_MAX,
       {"5@8000"},
       "bulk write failed: Pipe error"},
      {"empty job sends nothing", star, 64, {}, {}, SIZE_MAX, {}, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Endpoint ep;
    ep.script = c.script;
    ep.max_chunk = c.max_chunk;
    const Status s = write_usb_framed(c.vendor, c.packet_size, c.job, ep.bulk(), ep.pause());
    // A mismatch here does not stop the case, so the result below is still checked.
    EXPECT_EQ(ep.log, c.log);
    if (c.error) {
      // A failed ASSERT leaves the whole test, later cases included, before error() is asked of a
      // success.
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), c.error);
    } else {
      ASSERT_TRUE(s.ok()) << s.error();
      // Resuming a partial transfer from the wrong offset could still give the right log;
      // comparing the content catches that.
      EXPECT_EQ(ep.received, c.job);
    }
  }
}

}  // namespace
}  // namespace halvorine::print
