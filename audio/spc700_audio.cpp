/*
 * Drives two emulations with one shared list of port writes, each picking out its own commands,
 * and presents them as a single sound processor. A period is rendered into one buffer per stem,
 * either in turn or through an executor, and callers then mix the buffers or read them separately.
 * The stems must advance by the same number of periods, so their sizes and period counts are
 * compared after rendering and priming. Saving and loading treat both stems and their buffers as
 * one unit.
 */
#include "audio/spc700_audio.h"

#include <algorithm>
#include <stdexcept>

#include "audio/spc700_stem.h"
#include "audio/stem_executor.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::audio {
namespace {

using simulation::ApuPortWrite;
using CommandStream = Spc700Audio::Impl::CommandStream;

// What one stem's task renders: the stem, its buffer and the shared, read-only writes.
struct StemJob {
  Spc700Audio::Impl* stem;
  std::vector<int16_t>* buffer;
  std::span<const ApuPortWrite> writes;
  CommandStream stream;
};

// Has the plain function-and-context shape a StemTask takes, so the same code serves the executor
// and the direct calls. Normal rendering neither closes the period at every restart nor counts
// periods; only priming does.
void render_stem_job(void* context) {
  const StemJob& job = *static_cast<const StemJob*>(context);
  job.stem->render(*job.buffer, job.writes, false, nullptr, job.stream);
}

int16_t saturate(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

Spc700Audio::Spc700Audio() : music_(std::make_unique<Impl>()), effects_(std::make_unique<Impl>()) {}

// The destructor and moves are defined here, where Impl is a complete type, because unique_ptr
// needs that to delete it. A moved-from object holds null stems and can only be destroyed or
// assigned to.
Spc700Audio::~Spc700Audio() = default;
Spc700Audio::Spc700Audio(Spc700Audio&& other) noexcept = default;
Spc700Audio& Spc700Audio::operator=(Spc700Audio&& other) noexcept = default;

std::vector<int16_t> Spc700Audio::render_logic_tick(std::span<const ApuPortWrite> writes) {
  render_stems_logic_tick(writes, nullptr);
  std::vector<int16_t> mixed(music_buffer_.size());
  for (size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] = saturate(int32_t{music_buffer_[i]} + int32_t{effect_buffer_[i]});
  }
  return mixed;
}

void Spc700Audio::render_stems_logic_tick(std::span<const ApuPortWrite> writes,
                                          StemExecutor* executor) {
  // The jobs live on this stack frame and the buffers are read right after the branch, so this
  // relies on execute returning only once both tasks are done. Each job writes only its own stem
  // and buffer.
  StemJob music{music_.get(), &music_buffer_, writes, CommandStream::kMusic};
  StemJob effects{effects_.get(), &effect_buffer_, writes, CommandStream::kEffects};
  if (executor != nullptr) {
    executor->execute(StemTask{&music, render_stem_job}, StemTask{&effects, render_stem_job});
  } else {
    render_stem_job(&music);
    render_stem_job(&effects);
  }
  if (music_buffer_.size() != effect_buffer_.size()) {
    throw std::runtime_error("SPC music/effect stem size mismatch");
  }
}

void Spc700Audio::prime_upload_sequence(std::span<const ApuPortWrite> writes) {
  uint64_t music_periods = 0;
  uint64_t effect_periods = 0;
  music_->render(music_buffer_, writes, true, &music_periods, CommandStream::kMusic);
  effects_->render(effect_buffer_, writes, true, &effect_periods, CommandStream::kEffects);
  // Both stems follow the same upload, so they must finish equally many periods; a difference
  // would leave them out of step from the start.
  if (music_periods != effect_periods) {
    throw std::runtime_error("SPC music/effect upload cadence mismatch");
  }
  music_buffer_.clear();
  effect_buffer_.clear();
}

uint32_t Spc700Audio::output_ports() const {
  if (!driver_loaded()) return 0;
  uint32_t ports = music_->output_port(0);
  for (int port = 1; port < 4; ++port) {
    // Port i lands in byte i: 0x11 on port 0 and 0x22 on port 1 give 0x2211 when the other two
    // read 0.
    ports |= static_cast<uint32_t>(effects_->output_port(port)) << (8 * port);
  }
  return ports;
}

bool Spc700Audio::driver_loaded() const {
  return music_->driver_loaded() && effects_->driver_loaded();
}

uint64_t Spc700Audio::uploaded_bytes() const {
  // The lower count is reported, so a total is reached only when both stems have received it.
  return std::min(music_->uploaded_bytes(), effects_->uploaded_bytes());
}

std::vector<uint8_t> Spc700Audio::music_ram() const {
  return music_->ram();
}

Spc700Audio::Snapshot Spc700Audio::state() const {
  if (!driver_loaded()) return {};
  return music_->snapshot();
}

std::vector<uint8_t> Spc700Audio::save_state() const {
  state::Writer writer;
  music_->save(writer);
  effects_->save(writer);
  // The input ports come last, after the buffers, so load_state can tell from the remaining bytes
  // whether a section has them.
  writer(music_buffer_, effect_buffer_);
  music_->save_input_ports(writer);
  effects_->save_input_ports(writer);
  return state::pack(state::kSpcSection, 0, writer.bytes());
}

void Spc700Audio::load_state(std::span<const uint8_t> section) {
  const std::span<const uint8_t> payload = state::unpack(section, state::kSpcSection, 0);
  if (payload.size() > state::kMaxPayloadSize) throw std::runtime_error("save state is too large");
  state::Reader reader(payload);
  // Impl::load needs freshly constructed stems, and working on locals keeps the current sound
  // intact if anything below throws.
  auto music = std::make_unique<Impl>();
  auto effects = std::make_unique<Impl>();
  music->load(reader);
  effects->load(reader);
  std::vector<int16_t> music_buffer;
  std::vector<int16_t> effect_buffer;
  reader(music_buffer, effect_buffer);
  // Older sections end here; the input ports then stay as the core state left them.
  if (reader.remaining() != 0) {
    music->load_input_ports(reader);
    effects->load_input_ports(reader);
    reader.expect_end();
  }
  // Empty buffers are valid, as they are before the first render and after priming; otherwise each
  // must hold exactly one period.
  if (music_buffer.size() != effect_buffer.size() ||
      (!music_buffer.empty() && music_buffer.size() != kPeriodSamples)) {
    throw std::runtime_error("Invalid SPC stem buffer size");
  }
  // Only moves that cannot throw remain, so the replacement is all or nothing.
  music_ = std::move(music);
  effects_ = std::move(effects);
  music_buffer_ = std::move(music_buffer);
  effect_buffer_ = std::move(effect_buffer);
}

}  // namespace zorvane::audio
