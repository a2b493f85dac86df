// The two arrangements of the cartridge's object records in console RAM, and the byte maps
// between a record and the native GameObject. Everything that needs a record size or a field
// offset takes it from here, so the pool and the console-RAM copy always agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "simulation/objects/game_object.h"

namespace zorvane::assets {
class SymbolMap;
}

namespace zorvane::simulation {

// Saved as one byte.
enum class ObjectMemoryLayout : uint8_t {
  Retail = 0,    // AL_SIZE 56, extended record 54 bytes
  Enhanced = 1,  // AL_SIZE 57, extended record 56 bytes (ALX_FRAME moves the later fields)
};

// AL_SIZE: the base record size, also the stride of both record arrays.
constexpr size_t base_record_size(ObjectMemoryLayout layout) {
  return layout == ObjectMemoryLayout::Enhanced ? 57 : 56;
}

// The extended-record bytes that belong to one object.
constexpr size_t extended_record_size(ObjectMemoryLayout layout) {
  return layout == ObjectMemoryLayout::Enhanced ? 56 : 54;
}

// Base bytes 0-3 are the cartridge's list links (next, previous record pointer), not object data.
inline constexpr size_t kRecordLinkBytes = 4;

// Handle fields: record pointers in console RAM, handles natively. Same offsets in both layouts.
inline constexpr size_t kLinkedObjectOffset = 6;      // base, AL_PTR
inline constexpr size_t kImmuneObjectOffset = 25;     // base, AL_IMMUNEPTR
inline constexpr size_t kCollisionObjectOffset = 27;  // base, AL_COLLOBJPTR
inline constexpr size_t kFireObjectOffset = 19;       // extended, ALX_FIREOBJPTR

// The enhanced symbol text defines both AL_WEAPONNUM and ALX_FRAME; anything else is retail.
ObjectMemoryLayout choose_object_memory_layout(const assets::SymbolMap& symbols);

// The layout whose base record is `al_size` bytes (56 retail, 57 enhanced); none for any other
// size. For code that binds AL_SIZE itself and must agree with the pool.
std::optional<ObjectMemoryLayout> object_memory_layout_for_record_size(uint32_t al_size);

namespace object_record {

// Writes bytes 4 to size-1 of a base record from the object; bytes 0-3 are the caller's. The span
// must be exactly base_record_size bytes, else std::invalid_argument and nothing is written.
void encode_base(const GameObject& object, ObjectMemoryLayout layout, std::span<uint8_t> record);

// The reverse: only the layout's base fields change (strategy keeps bits 24-31).
void decode_base(GameObject& object, ObjectMemoryLayout layout, std::span<const uint8_t> record);

// Stores an extended record of exactly extended_record_size bytes at the start of `extended` and
// refreshes every copy field from it; std::invalid_argument for another size.
void decode_extended(GameObject& object, ObjectMemoryLayout layout,
                     std::span<const uint8_t> record);

// Byte-level access through the base map. An object byte is one of 4 to size-1.
constexpr bool is_object_byte(ObjectMemoryLayout layout, size_t offset) {
  return offset >= kRecordLinkBytes && offset < base_record_size(layout);
}
// `offset` must be an object byte.
uint8_t base_byte(const GameObject& object, ObjectMemoryLayout layout, size_t offset);
void set_base_byte(GameObject& object, ObjectMemoryLayout layout, size_t offset, uint8_t value);

// Stores `extended` byte `offset` (below 56) and, when the layout mirrors it, the matching byte
// of its copy field.
void set_extended_byte(GameObject& object, ObjectMemoryLayout layout, size_t offset, uint8_t value);

}  // namespace object_record
}  // namespace zorvane::simulation
