// What the copy back from console RAM last made of each slot: the record bytes it decoded and
// the object they left. Decoding sets every mapped field from the bytes alone and keeps the
// rest, so an object that still equals that result, over the same bytes, would come out of a
// new decode unchanged; the copy back skips such records (most ROM calls touch few objects).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "simulation/objects/game_object.h"
#include "simulation/objects/object_memory_layout.h"

namespace zorvane::simulation {

class DecodedRecords {
 public:
  // Records are at most 64 base bytes and 56 extended ones.
  static constexpr size_t kMaxBaseBytes = 64;
  static constexpr size_t kMaxExtendedBytes = 56;

  // The entries are made at the first decode, so a machine built only to be replaced (a save
  // state's restore) never pays for them.
  explicit DecodedRecords(size_t slots) : slots_(slots) {}

  // True when `object` is what decoding `base` (the whole base record; its list links are not
  // compared) and `extended` in `layout` last left in slot `handle`. The handle fields are the
  // caller's to check: what a pointer names depends on which objects are active.
  bool unchanged(uint16_t handle, const GameObject& object, ObjectMemoryLayout layout,
                 std::span<const uint8_t> base, std::span<const uint8_t> extended) const;
  // The same with the object already known to be what the last decode of the slot left.
  bool bytes_unchanged(uint16_t handle, ObjectMemoryLayout layout, std::span<const uint8_t> base,
                       std::span<const uint8_t> extended) const;
  // For an object that is still what the last decode of its slot left: copies the bytes it was
  // decoded from (the base record from its first object byte, and the extended record), which
  // are what encoding it would give but for the list links and the handle fields.
  bool recall(uint16_t handle, const GameObject& object, ObjectMemoryLayout layout,
              std::span<uint8_t> base, std::span<uint8_t> extended) const;
  // Notes the result of a decode of slot `handle`.
  void remember(uint16_t handle, const GameObject& object, ObjectMemoryLayout layout,
                std::span<const uint8_t> base, std::span<const uint8_t> extended);

 private:
  struct Entry {
    bool known = false;
    ObjectMemoryLayout layout = ObjectMemoryLayout::Retail;
    size_t base_size = 0;
    size_t extended_size = 0;
    GameObject object;
    std::array<uint8_t, kMaxBaseBytes> base{};
    std::array<uint8_t, kMaxExtendedBytes> extended{};
  };
  size_t slots_;
  std::vector<Entry> entries_;
};

}  // namespace zorvane::simulation
