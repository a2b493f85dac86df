/*
 * Converts a run record to and from a flat byte stream. Both directions visit the fields in the
 * same order, so a change to one must be mirrored in the other. The optional fields sit at the
 * end, and the reader tells which are present only by whether bytes remain.
 */
#include "app/driver/loop/run_record.h"

#include <stdexcept>
#include <utility>

#include "state/container.h"
#include "state/stream.h"
#include "timing/frame_clock.h"

namespace zorvane::app {
namespace {

// Each write widens to three u32 on file: port or register, value, clock stamp.
struct WriteOnFile {
  // Kept at 32 bits so that the range checks see the number as stored: narrowed first, a value of
  // 256 would become 0 and pass.
  uint32_t target = 0;
  uint32_t value = 0;
  uint32_t clock = 0;
};

std::vector<WriteOnFile> read_writes(state::Reader& in) {
  uint32_t count = 0;
  in(count);
  // Twelve bytes each: a count the input cannot hold is refused before any allocation.
  if (count > in.remaining() / 12) throw std::runtime_error("truncated save state");
  std::vector<WriteOnFile> writes(count);
  for (WriteOnFile& w : writes) in(w.target, w.value, w.clock);
  return writes;
}

}  // namespace

std::vector<uint8_t> encode_run_record(const RunRecord& record) {
  state::Writer out;
  out(record.simulation, record.audio);
  out(static_cast<uint32_t>(record.apu_writes.size()));
  for (const simulation::ApuPortWrite& w : record.apu_writes) {
    out(uint32_t{w.port}, uint32_t{w.value}, w.clock);
  }
  out(static_cast<uint32_t>(record.msu_writes.size()));
  for (const simulation::MsuRegisterWrite& w : record.msu_writes) {
    out(uint32_t{w.address}, uint32_t{w.value}, w.clock);
  }
  out(record.audio_phase, record.tick_count);
  // The nesting keeps the tail free of gaps. A raster phase written without the clock before it
  // would be read back as part of a clock, so a missing field also drops the ones after it.
  if (record.environment_clock) {
    out(*record.environment_clock);
    if (record.raster_phase) {
      out(*record.raster_phase);
      if (record.presentation) out(*record.presentation);
    }
  }
  return out.take_bytes();
}

RunRecord decode_run_record(std::span<const uint8_t> payload) {
  if (payload.size() > state::kMaxPayloadSize) throw std::runtime_error("save state is too large");
  state::Reader in(payload, state::kMaxPayloadSize);
  RunRecord record;
  in(record.simulation, record.audio);
  const std::vector<WriteOnFile> apu = read_writes(in);
  const std::vector<WriteOnFile> msu = read_writes(in);
  in(record.audio_phase, record.tick_count);
  // Running out of input here is no error: the record is a shorter one and its optional fields
  // stay empty.
  if (in.remaining() != 0) {
    uint64_t clock = 0;
    in(clock);
    // The limit itself, 2 to the power of 48, is still accepted.
    if (clock > kMaxEnvironmentClock) throw std::runtime_error("Invalid saved environment clock");
    record.environment_clock = clock;
  }
  if (in.remaining() != 0) {
    uint8_t phase = 0;
    in(phase);
    if (phase >= timing::RasterPhaseClock::kPhasesPerStep) {
      throw std::runtime_error("Invalid saved raster phase");
    }
    record.raster_phase = phase;
  }
  if (in.remaining() != 0) {
    std::vector<uint8_t> presentation;
    in(presentation);
    record.presentation = std::move(presentation);
  }
  in.expect_end();

  if (record.audio_phase >= 3) throw std::runtime_error("Invalid saved audio phase");
  // Entries are narrowed only after passing their test: ports 0 to 3 and values 0 to 255 for
  // these, addresses 0x2000 to 0x2007 for the MSU writes below.
  for (const WriteOnFile& w : apu) {
    if (w.target > 3 || w.value > 255) throw std::runtime_error("Invalid saved APU command");
    record.apu_writes.push_back(
        {static_cast<uint8_t>(w.target), static_cast<uint8_t>(w.value), w.clock});
  }
  for (const WriteOnFile& w : msu) {
    if (w.target < 0x2000 || w.target > 0x2007 || w.value > 255) {
      throw std::runtime_error("Invalid saved MSU command");
    }
    record.msu_writes.push_back(
        {static_cast<uint16_t>(w.target), static_cast<uint8_t>(w.value), w.clock});
  }
  return record;
}

}  // namespace zorvane::app
