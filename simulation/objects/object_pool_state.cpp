// The pool's save-state record: version, shape, both lists, generations and every slot.
#include <limits>
#include <stdexcept>

#include "simulation/objects/object_pool.h"
#include "state/stream.h"

namespace zorvane::simulation {

std::vector<uint8_t> ObjectPool::save_state() const {
  state::Writer writer;
  writer(kStateVersion, static_cast<uint16_t>(capacity_), layout_, active_handles(), free_handles(),
         generation_counter_, generations_);
  for (const Slot& slot : slots_) writer.value(slot.object);
  return writer.take_bytes();
}

void ObjectPool::load_state(std::span<const uint8_t> bytes) {
  state::Reader reader(bytes);
  uint32_t version = 0;
  uint16_t capacity = 0;
  uint8_t layout = 0;
  reader(version, capacity, layout);
  if (version != kStateVersion || capacity != capacity_ ||
      layout != static_cast<uint8_t>(layout_)) {
    throw std::runtime_error("incompatible object-pool state");
  }

  ObjectPool fresh(capacity_, layout_);
  std::vector<uint16_t> active;
  std::vector<uint16_t> free;
  reader(active, free);
  try {
    fresh.restore_lists(active, free);
  } catch (const std::invalid_argument& error) {
    // Damaged lists are refused input like every other fault of a saved record.
    throw std::runtime_error(error.what());
  }
  reader(fresh.generation_counter_, fresh.generations_);
  for (Slot& slot : fresh.slots_) reader.value(slot.object);
  reader.expect_end();

  for (uint16_t h = 1; h <= capacity_; ++h) {
    const uint64_t generation = fresh.generations_[h];
    if (generation > fresh.generation_counter_ || (fresh.slots_[h].active && generation == 0)) {
      throw std::runtime_error("invalid object-pool state");
    }
  }
  // The next allocation could not get a generation of its own.
  if (fresh.generation_counter_ == std::numeric_limits<uint64_t>::max()) {
    throw std::runtime_error("exhausted object-pool generation counter");
  }
  *this = fresh;
}

}  // namespace zorvane::simulation
