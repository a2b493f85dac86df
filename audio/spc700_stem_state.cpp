// The save-state record of one stem: the upload follower, the output filter and the emulator's
// core state with the pieces the kit leaves to its host.
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "audio/spc700_stem.h"

namespace zorvane::audio {
namespace {

constexpr uint32_t kMaxOutputClocks = Spc700Audio::kPeriodClocks + spc_clocks_per_sample;

// The kit hands the cursor back as `unsigned char**`; it is the first member of this record,
// which also knows where the bytes end.
struct CoreStateCursor {
  unsigned char* position;
  unsigned char* end;
};
static_assert(std::is_standard_layout_v<CoreStateCursor>);

CoreStateCursor& cursor_of(unsigned char** position) {
  return *reinterpret_cast<CoreStateCursor*>(position);
}

void copy_out(unsigned char** position, void* field, size_t size) {
  CoreStateCursor& cursor = cursor_of(position);
  if (size > static_cast<size_t>(cursor.end - cursor.position)) {
    throw std::runtime_error("Oversized SPC core state");
  }
  std::memcpy(cursor.position, field, size);
  cursor.position += size;
}

void copy_in(unsigned char** position, void* field, size_t size) {
  CoreStateCursor& cursor = cursor_of(position);
  if (size > static_cast<size_t>(cursor.end - cursor.position)) {
    throw std::runtime_error("Truncated SPC core state");
  }
  std::memcpy(field, cursor.position, size);
  cursor.position += size;
}

[[noreturn]] void throw_invalid_host_state() {
  throw std::runtime_error("Invalid SPC host state");
}

}  // namespace

void Spc700Audio::Impl::save(state::Writer& writer) const {
  std::array<int32_t, spc_filter_state_words> filter_state{};
  spc_filter_get_state(filter_.get(), filter_state.data());

  std::vector<uint8_t> core(spc_state_size);
  CoreStateCursor cursor{core.data(), core.data() + core.size()};
  spc_copy_state(emulator_.get(), &cursor.position, copy_out);
  core.resize(static_cast<size_t>(cursor.position - core.data()));

  std::array<int16_t, spc_extra_max> extra{};
  const int32_t extra_count = spc_extra_samples(emulator_.get(), extra.data());

  writer(shadow_ram_, port_latches_, static_cast<uint8_t>(upload_state_), upload_address_,
         entry_address_, transfer_, upload_active_, driver_loaded_, uploaded_bytes_);
  writer(filter_state, core, spc_output_clocks(emulator_.get()), extra_count, extra);
}

void Spc700Audio::Impl::save_input_ports(state::Writer& writer) const {
  std::array<uint8_t, 4> ports{};
  spc_get_input_ports(emulator_.get(), ports.data());
  writer(ports);
}

void Spc700Audio::Impl::load(state::Reader& reader) {
  std::array<uint8_t, kRamSize> shadow_ram{};
  std::array<uint8_t, 4> port_latches{};
  uint8_t upload_state = 0;
  uint16_t upload_address = 0;
  uint16_t entry_address = 0;
  bool transfer = false;
  bool upload_active = false;
  bool driver_loaded = false;
  uint64_t uploaded_bytes = 0;
  std::array<int32_t, spc_filter_state_words> filter_state{};
  std::vector<uint8_t> core;
  int32_t output_clocks = 0;
  int32_t extra_count = 0;
  std::array<int16_t, spc_extra_max> extra{};
  reader(shadow_ram, port_latches, upload_state, upload_address, entry_address, transfer,
         upload_active, driver_loaded, uploaded_bytes);
  reader(filter_state, core, output_clocks, extra_count, extra);

  // The filter's gain and bass are never changed from their defaults.
  if (upload_state > kData || (driver_loaded && upload_active) ||
      filter_state[0] != spc_filter_gain_unit || filter_state[1] != spc_filter_bass_default ||
      core.size() > spc_state_size || static_cast<uint32_t>(extra_count) > spc_extra_max ||
      extra_count % 2 != 0 || static_cast<uint32_t>(output_clocks) >= kMaxOutputClocks) {
    throw_invalid_host_state();
  }

  CoreStateCursor cursor{core.data(), core.data() + core.size()};
  spc_copy_state(emulator_.get(), &cursor.position, copy_in);
  if (cursor.position != cursor.end) throw std::runtime_error("Trailing SPC core state");

  spc_filter_set_state(filter_.get(), filter_state.data());
  // Detached first: attaching a buffer folds the clock count to its 32-clock phase.
  spc_set_output(emulator_.get(), nullptr, 0);
  spc_set_output_clocks(emulator_.get(), output_clocks);
  spc_set_extra_samples(emulator_.get(), extra.data(), extra_count);

  shadow_ram_ = shadow_ram;
  port_latches_ = port_latches;
  upload_state_ = upload_state;
  upload_address_ = upload_address;
  entry_address_ = entry_address;
  transfer_ = transfer;
  upload_active_ = upload_active;
  driver_loaded_ = driver_loaded;
  uploaded_bytes_ = uploaded_bytes;
}

void Spc700Audio::Impl::load_input_ports(state::Reader& reader) {
  std::array<uint8_t, 4> ports{};
  reader(ports);
  spc_set_input_ports(emulator_.get(), ports.data());
}

}  // namespace zorvane::audio
