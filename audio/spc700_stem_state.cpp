// The save-state record of one stem: the upload follower, the output filter and the emulator's
// core state with the pieces the kit leaves to its host.
#include "audio/spc700_stem.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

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

}  // namespace

void Spc700Audio::Impl::save(state::Writer& writer) const {
  Spc700StemRecord record;
  record.shadow_ram = shadow_ram_;
  record.port_latches = port_latches_;
  record.upload_state = static_cast<uint8_t>(upload_state_);
  record.upload_address = upload_address_;
  record.entry_address = entry_address_;
  record.transfer = transfer_;
  record.upload_active = upload_active_;
  record.driver_loaded = driver_loaded_;
  record.uploaded_bytes = uploaded_bytes_;
  spc_filter_get_state(filter_.get(), record.filter.data());

  record.core.resize(spc_state_size);
  CoreStateCursor cursor{record.core.data(), record.core.data() + record.core.size()};
  spc_copy_state(emulator_.get(), &cursor.position, copy_out);
  record.core.resize(static_cast<size_t>(cursor.position - record.core.data()));

  record.output_clocks = spc_output_clocks(emulator_.get());
  record.extra_count = spc_extra_samples(emulator_.get(), record.extra.data());
  writer(record);
}

void Spc700Audio::Impl::save_input_ports(state::Writer& writer) const {
  std::array<uint8_t, 4> ports{};
  spc_get_input_ports(emulator_.get(), ports.data());
  writer(ports);
}

void Spc700Audio::Impl::load(state::Reader& reader) {
  Spc700StemRecord record;
  reader(record);
  // The filter's gain and bass are never changed from their defaults.
  if (record.upload_state > kData || (record.driver_loaded && record.upload_active) ||
      record.filter[0] != spc_filter_gain_unit || record.filter[1] != spc_filter_bass_default ||
      record.core.size() > spc_state_size ||
      static_cast<uint32_t>(record.extra_count) > spc_extra_max || record.extra_count % 2 != 0 ||
      static_cast<uint32_t>(record.output_clocks) >= kMaxOutputClocks) {
    throw std::runtime_error("Invalid SPC host state");
  }

  CoreStateCursor cursor{record.core.data(), record.core.data() + record.core.size()};
  spc_copy_state(emulator_.get(), &cursor.position, copy_in);
  if (cursor.position != cursor.end) throw std::runtime_error("Trailing SPC core state");

  spc_filter_set_state(filter_.get(), record.filter.data());
  // Detached first: attaching a buffer folds the clock count to its 32-clock phase.
  spc_set_output(emulator_.get(), nullptr, 0);
  spc_set_output_clocks(emulator_.get(), record.output_clocks);
  spc_set_extra_samples(emulator_.get(), record.extra.data(), record.extra_count);

  shadow_ram_ = record.shadow_ram;
  port_latches_ = record.port_latches;
  upload_state_ = record.upload_state;
  upload_address_ = record.upload_address;
  entry_address_ = record.entry_address;
  transfer_ = record.transfer;
  upload_active_ = record.upload_active;
  driver_loaded_ = record.driver_loaded;
  uploaded_bytes_ = record.uploaded_bytes;
}

void Spc700Audio::Impl::load_input_ports(state::Reader& reader) {
  std::array<uint8_t, 4> ports{};
  reader(ports);
  spc_set_input_ports(emulator_.get(), ports.data());
}

}  // namespace zorvane::audio
