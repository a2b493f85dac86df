// The map script machine's save state: the script registers and containers, then the bridge's
// own section as a blob. A load builds a fresh machine, reads and checks everything into it, and
// only then moves it into this one.
#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

#include "assets/crc32.h"
#include "assets/rom_image.h"
#include "simulation/map/map_vm.h"
#include "simulation/objects/object_pool.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::simulation {

namespace {

// Highest 24-bit address, itself still valid, hence the > comparison.
constexpr uint32_t kAddressLimit = 0xFFFFFF;
// A count, not a maximum: brightness 0 to 15 passes and 16 fails.
constexpr uint8_t kBrightnessLevels = 16;

}  // namespace

// `Machine` is const MapVm when saving and MapVm when loading.
template <typename Stream, typename Machine>
void MapVm::transfer_state(Stream& stream, Machine& m) {
  // This one field order serves saving, sizing and loading, so moving, adding or retyping a field
  // changes the format, and earlier saves no longer line up.
  stream(m.player_, m.current_object_, m.map_pc_, m.wait_, m.last_player_z_, m.ended_, m.music_,
         m.control_28_operand_, m.background_, m.stage_count_, m.dots_, m.fade_step_, m.fade_level_,
         m.brightness_, m.script_flag1_, m.script_flag2_, m.script_flag3_, m.display_on_,
         m.background_request_);
  // native_conditions_ is left out because it holds callables; load_state() carries it over by
  // hand.
  stream(m.sent_messages_, m.return_stack_, m.loop_counters_, m.ram_shadow_, m.condition_override_,
         m.skipped_controls_);
}

// The ROM's checksum goes into the section, and load_state() unpacks against the same value.
std::vector<uint8_t> MapVm::save_state() const {
  state::ContainerWriter writer(saved_field_size());
  transfer_state(writer, *this);
  bridge_.save_state_into(writer);
  return writer.finish(state::kMapSection, assets::crc32(rom_->bytes()));
}

void MapVm::save_state_into(state::Writer& writer) const {
  state::NestedContainer section(writer);
  transfer_state(writer, *this);
  bridge_.save_state_into(writer);
  section.finish(state::kMapSection, assets::crc32(rom_->bytes()));
}

// Must count exactly what save_state_into() writes: the same fields, then the bridge's.
size_t MapVm::saved_field_size() const {
  state::SizeCounter size;
  transfer_state(size, *this);
  size.add(bridge_.saved_field_size());
  return state::NestedContainer::field_size(size.size());
}

void MapVm::load_state(std::span<const uint8_t> bytes) {
  const std::span<const uint8_t> payload =
      state::unpack(bytes, state::kMapSection, assets::crc32(rom_->bytes()));
  // Shares this machine's pool, whose objects are not part of this section, and repeats the
  // constructor's geometry checks.
  MapVm fresh(*rom_, database_, *pool_, symbols_);
  fresh.native_conditions_ = native_conditions_;
  state::Reader reader(payload);
  transfer_state(reader, fresh);
  const std::span<const uint8_t> bridge_section = reader.byte_view();
  // Leftover bytes are an error, so a longer field list cannot pass unnoticed.
  reader.expect_end();

  const auto beyond = [](uint32_t address) { return address > kAddressLimit; };
  // Handles start at 1, so one equal to the capacity is valid: with 70 slots, 70 passes and 71
  // throws.
  if (fresh.player_ > pool_->capacity() || fresh.current_object_ > pool_->capacity() ||
      beyond(fresh.map_pc_) || fresh.brightness_ >= kBrightnessLevels) {
    throw std::runtime_error("invalid saved map state");
  }
  if (std::any_of(fresh.return_stack_.begin(), fresh.return_stack_.end(), beyond)) {
    throw std::runtime_error("invalid saved map return address");
  }
  // Only the keys are addresses; the stored counters and bytes may hold any value.
  const auto key_beyond = [&](const auto& entry) { return beyond(entry.first); };
  if (std::any_of(fresh.loop_counters_.begin(), fresh.loop_counters_.end(), key_beyond)) {
    throw std::runtime_error("invalid saved map loop address");
  }
  if (std::any_of(fresh.ram_shadow_.begin(), fresh.ram_shadow_.end(), key_beyond)) {
    throw std::runtime_error("invalid saved native memory address");
  }
  // Last step that may throw. The move after it is noexcept, so a failed load leaves this machine
  // as it was.
  fresh.bridge_.load_state_into_new_console(bridge_section);
  *this = std::move(fresh);
}

}  // namespace zorvane::simulation
