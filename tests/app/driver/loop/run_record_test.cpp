/*
 * Round-trips a full run record through its encoder and decoder, then feeds the decoder payloads
 * written by hand. The hand-written ones come from Raw, whose defaults form a valid record; a test
 * alters a field or the tail and decodes the result. That reaches states the encoder is not asked
 * for here: values just past a limit, records that stop early and bytes left over. Refusals are
 * compared by their whole message, so rewording one in the decoder fails its row.
 */
#include "app/driver/loop/run_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "state/stream.h"

namespace zorvane::app {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Several values sit on the upper limit the decoder accepts: port 3, value 255, audio phase 2,
// raster phase 23 and kMaxEnvironmentClock. The refusal table tries the next value up for each,
// such as phase 24.
RunRecord sample() {
  return {.simulation = {1, 2, 3},
          .audio = {4, 5},
          .apu_writes = {{.port = 3, .value = 255, .clock = 77}},
          .msu_writes = {{.address = 0x2007, .value = 1, .clock = 9}},
          .audio_phase = 2,
          .tick_count = 123456789,
          .environment_clock = kMaxEnvironmentClock,
          .raster_phase = 23,
          .presentation = std::vector<uint8_t>{9, 8, 7}};
}

// The payload written field by field, so a case can put values no record could hold.
struct Raw {
  // Held as 32 bits, the width they are written in, so that 256 arrives at the decoder as 256 and
  // not as 0.
  uint32_t apu_port = 3, apu_value = 255;
  uint32_t msu_register = 0x2007, msu_value = 1;
  uint8_t phase = 2;
  // Without a clock the payload stops after the tick count. The tail must then be empty too, or
  // its bytes would be read as the clock.
  std::optional<uint64_t> clock = 5;
  // Bytes after the clock: one for the raster phase, then a four-byte count, low byte first, and
  // the presentation. In {23, 2, 0, 0, 0, 1} the count promises two bytes and one follows.
  std::vector<uint8_t> tail;
  bool cut_tick = false;

  std::vector<uint8_t> bytes() const {
    state::Writer out;
    out(std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{4, 5});
    out(uint32_t{1}, apu_port, apu_value, uint32_t{77});
    out(uint32_t{1}, msu_register, msu_value, uint32_t{9});
    out(phase);
    if (cut_tick) {
      // Four zero bytes stand where the tick count needs eight.
      out(uint32_t{0});
      return out.take_bytes();
    }
    out(uint64_t{123456789});
    if (clock) out(*clock);
    std::vector<uint8_t> b = out.take_bytes();
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  }
};

TEST(RunRecord, RoundTripsEveryField) {
  const RunRecord record = sample();
  const RunRecord back = decode_run_record(encode_run_record(record));
  EXPECT_EQ(back.simulation, record.simulation);
  EXPECT_EQ(back.audio, record.audio);
  ASSERT_EQ(back.apu_writes.size(), 1u);
  EXPECT_EQ(back.apu_writes[0].port, 3);
  EXPECT_EQ(back.apu_writes[0].value, 255);
  EXPECT_EQ(back.apu_writes[0].clock, 77u);
  ASSERT_EQ(back.msu_writes.size(), 1u);
  EXPECT_EQ(back.msu_writes[0].address, 0x2007);
  EXPECT_EQ(back.audio_phase, 2);
  EXPECT_EQ(back.tick_count, 123456789u);
  EXPECT_EQ(back.environment_clock, kMaxEnvironmentClock);
  EXPECT_EQ(back.raster_phase, 23);
  EXPECT_EQ(back.presentation, std::vector<uint8_t>({9, 8, 7}));
}

// Takes fields off the end one at a time: first the presentation, then the raster phase, then the
// clock. Each missing field must decode as an empty optional.
TEST(RunRecord, OlderRecordsWithoutTheirLastFieldsLoad) {
  Raw raw;
  raw.tail = {5};
  EXPECT_EQ(decode_run_record(raw.bytes()).raster_phase, 5);
  EXPECT_FALSE(decode_run_record(raw.bytes()).presentation.has_value());
  raw.tail.clear();
  EXPECT_FALSE(decode_run_record(raw.bytes()).raster_phase.has_value());
  raw.clock.reset();
  EXPECT_FALSE(decode_run_record(raw.bytes()).environment_clock.has_value());
}

TEST(RunRecord, RefusalTable) {
  struct Case {
    const char* name;
    std::function<void(Raw&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"audio phase 3", [](Raw& r) { r.phase = 3; }, "Invalid saved audio phase"},
      {"port 4", [](Raw& r) { r.apu_port = 4; }, "Invalid saved APU command"},
      {"port value 256", [](Raw& r) { r.apu_value = 256; }, "Invalid saved APU command"},
      {"MSU register $2008", [](Raw& r) { r.msu_register = 0x2008; }, "Invalid saved MSU command"},
      {"MSU register $1FFF", [](Raw& r) { r.msu_register = 0x1FFF; }, "Invalid saved MSU command"},
      {"MSU value 256", [](Raw& r) { r.msu_value = 256; }, "Invalid saved MSU command"},
      {"clock above 2^48", [](Raw& r) { r.clock = kMaxEnvironmentClock + 1; },
       "Invalid saved environment clock"},
      {"raster phase 24", [](Raw& r) { r.tail = {24}; }, "Invalid saved raster phase"},
      {"the presentation's count cut short",
       [](Raw& r) {
         // The zero is one byte of the four that the count needs.
         r.tail = {23, 0};
       },
       "truncated save state"},
      {"a presentation longer than the record", [](Raw& r) { r.tail = {23, 2, 0, 0, 0, 1}; },
       "invalid save-state vector length"},
      {"one byte after the presentation", [](Raw& r) { r.tail = {23, 1, 0, 0, 0, 1, 0}; },
       "save state has trailing fields"},
      {"ends inside the tick count", [](Raw& r) { r.cut_tick = true; }, "truncated save state"},
  };
  for (const Case& c : cases) {
    Raw raw;
    c.change(raw);
    // Built outside the lambda, so an exception seen by the matcher comes from the decoder.
    const std::vector<uint8_t> bytes = raw.bytes();
    EXPECT_THAT([&] { decode_run_record(bytes); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)))
        << c.name;
  }
}

TEST(RunRecord, AWriteCountBeyondTheInputIsRefusedBeforeAllocating) {
  state::Writer out;
  // Two empty vectors, then a count of 4294967295 writes with no bytes behind it.
  out(std::vector<uint8_t>{}, std::vector<uint8_t>{}, uint32_t{0xFFFFFFFF});
  EXPECT_THAT([&] { decode_run_record(out.bytes()); },
              ThrowsMessage<std::runtime_error>(StrEq("truncated save state")));
}

}  // namespace
}  // namespace zorvane::app
