// The master copy of the game's objects: numbered slots chained into an active and a free list,
// as the cartridge chains its records through ALLST and ALFREELST. The map script machine copies
// the pool into console RAM around every ROM call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "simulation/objects/game_object.h"
#include "simulation/objects/object_memory_layout.h"

namespace zorvane::simulation {

class ObjectPool {
 public:
  // NUMBER_AL is at most 80; slot 0 is never an object (handle 0 means none).
  static constexpr size_t kMaxCapacity = 80;
  static constexpr size_t kSlotCount = kMaxCapacity + 1;
  static constexpr uint32_t kStateVersion = 1;

  ObjectPool(size_t capacity, ObjectMemoryLayout layout);

  // Clears every slot and rebuilds the free list; generations keep counting.
  void reset();

  // Links a new object after `after` (at the head for 0). Returns its handle, or 0 when the pool
  // is full or `after` is not an active handle.
  uint16_t allocate_after(uint16_t after);
  // False, and nothing changes, for a handle that is not active.
  bool remove(uint16_t handle);

  bool is_active(uint16_t handle) const { return valid_handle(handle) && slots_[handle].active; }
  bool valid_handle(uint16_t handle) const { return handle != 0 && handle <= capacity_; }
  uint64_t generation(uint16_t handle) const {
    return is_active(handle) ? generations_[handle] : 0;
  }
  uint16_t next_active(uint16_t handle) const {
    return is_active(handle) ? slots_[handle].next : 0;
  }

  // std::out_of_range "inactive object handle N" for a handle that is not active.
  GameObject& at(uint16_t handle);
  const GameObject& at(uint16_t handle) const;

  std::vector<uint16_t> active_handles() const;
  std::vector<uint16_t> free_handles() const;
  // The same lists without a copy, valid until the next change to either list.
  std::span<const uint16_t> active_list() const { return active_list_.handles(); }
  std::span<const uint16_t> free_list() const { return free_list_.handles(); }
  // Replaces both lists; the spans must name every slot 1..capacity exactly once. Slots that
  // become active get fresh generations in ascending slot order; slots that stop being active
  // are cleared. std::invalid_argument, and nothing changes, for bad lists.
  void restore_lists(std::span<const uint16_t> active, std::span<const uint16_t> free);
  void restore_lists(const std::vector<uint16_t>& active, const std::vector<uint16_t>& free) {
    restore_lists(std::span(active), std::span(free));
  }
  // True when the two lists are the pool's own, in order.
  bool holds_lists(std::span<const uint16_t> active, std::span<const uint16_t> free) const;
  bool holds_lists(const std::vector<uint16_t>& active, const std::vector<uint16_t>& free) const {
    return holds_lists(std::span(active), std::span(free));
  }

  size_t capacity() const { return capacity_; }
  size_t active_count() const { return active_count_; }
  ObjectMemoryLayout layout() const { return layout_; }
  uint64_t generation_counter() const { return generation_counter_; }

  // Whole records in the pool's layout (handles must be active).
  void read_base_record(uint16_t handle, std::span<uint8_t> record) const;
  void write_base_record(uint16_t handle, std::span<const uint8_t> record);
  void write_extended_record(uint16_t handle, std::span<const uint8_t> record);

  // Single bytes of the base record as the cartridge sees them; offsets 0-3 (list links) and
  // from AL_SIZE on are std::out_of_range. Words and longs are little-endian.
  uint8_t read_base_byte(uint16_t handle, uint16_t offset) const;
  void write_base_byte(uint16_t handle, uint16_t offset, uint8_t value);
  uint16_t read_base_word(uint16_t handle, uint16_t offset) const;
  void write_base_word(uint16_t handle, uint16_t offset, uint16_t value);
  void write_base_long(uint16_t handle, uint16_t offset, uint32_t value);

  // Path bytes: bit 7 clear is base byte 0-127, bit 7 set is extended byte (offset & 0x7F).
  uint8_t read_path_byte(uint16_t handle, uint8_t offset) const;
  void write_path_byte(uint16_t handle, uint8_t offset, uint8_t value);
  uint16_t read_path_word(uint16_t handle, uint8_t offset) const;
  void write_path_word(uint16_t handle, uint8_t offset, uint16_t value);

  // The versioned pool record (10472 + 2 x capacity bytes). A load that fails leaves the pool
  // as it was.
  std::vector<uint8_t> save_state() const;
  void load_state(std::span<const uint8_t> bytes);

 private:
  struct Slot {
    GameObject object;
    uint16_t next = 0;
    uint16_t previous = 0;
    bool active = false;
  };

  // One list in order, kept beside the links: the copies around every ROM call read both lists
  // as arrays.
  struct HandleList {
    std::array<uint16_t, kSlotCount> ids{};
    size_t size = 0;
    std::span<const uint16_t> handles() const { return std::span(ids).first(size); }
  };

  // Where a path byte lands, checked.
  struct PathByte {
    bool extended;
    uint16_t offset;
  };
  PathByte path_byte(uint16_t handle, uint8_t offset) const;
  void check_base_offset(uint16_t offset) const;
  void rebuild_free_list();
  // Refills both kept lists from the links; after every change to a list.
  void refresh_lists();

  std::array<Slot, kSlotCount> slots_{};
  std::array<uint16_t, kSlotCount> free_next_{};
  std::array<uint64_t, kSlotCount> generations_{};
  uint64_t generation_counter_ = 0;
  uint16_t active_head_ = 0;
  uint16_t free_head_ = 0;
  HandleList active_list_;
  HandleList free_list_;
  size_t active_count_ = 0;
  size_t capacity_;
  ObjectMemoryLayout layout_;
};

}  // namespace zorvane::simulation
