#include "simulation/objects/object_memory_layout.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "assets/symbol_map.h"

namespace zorvane::simulation {

namespace {

constexpr size_t kWhole = SIZE_MAX;

template <auto Member, size_t Index, typename Object>
constexpr auto& element(Object& object) {
  if constexpr (Index == kWhole) {
    return object.*Member;
  } else {
    return (object.*Member)[Index];
  }
}

// One GameObject field (or array element) seen as an unsigned value of up to 32 bits.
struct FieldAccess {
  uint32_t (*get)(const GameObject&);
  void (*set)(GameObject&, uint32_t);
};

template <auto Member, size_t Index = kWhole>
constexpr FieldAccess field() {
  return {
      [](const GameObject& object) -> uint32_t {
        const auto value = element<Member, Index>(object);
        return static_cast<std::make_unsigned_t<decltype(value)>>(value);
      },
      [](GameObject& object, uint32_t bits) {
        auto& target = element<Member, Index>(object);
        using Field = std::remove_reference_t<decltype(target)>;
        target = static_cast<Field>(static_cast<std::make_unsigned_t<Field>>(bits));
      },
  };
}

constexpr uint8_t kAbsent = 0xFF;

// A field's place in a record: its first byte in each layout (indexed by the layout's value) and
// how many low bytes of the field the record holds, little-endian.
struct MappedField {
  std::array<uint8_t, 2> offset;
  uint8_t size;
  FieldAccess access;
};

using G = GameObject;

constexpr MappedField kBaseMap[] = {
    {{4, 4}, 2, field<&G::shape>()},
    {{6, 6}, 2, field<&G::linked_object>()},
    {{8, 8}, 1, field<&G::flags>()},
    {{9, 9}, 1, field<&G::type>()},
    {{10, 10}, 1, field<&G::count>()},
    {{11, 11}, 1, field<&G::count1>()},
    {{12, 12}, 2, field<&G::world_x>()},
    {{14, 14}, 2, field<&G::world_y>()},
    {{16, 16}, 2, field<&G::world_z>()},
    {{18, 18}, 1, field<&G::rot_x>()},
    {{19, 19}, 1, field<&G::rot_y>()},
    {{20, 20}, 1, field<&G::rot_z>()},
    {{21, 21}, 1, field<&G::speed>()},
    {{22, 22}, 3, field<&G::strategy>()},  // 24-bit ROM address
    {{25, 25}, 2, field<&G::immune_object>()},
    {{27, 27}, 2, field<&G::collision_object>()},
    {{29, 29}, 1, field<&G::strategy_flags, 0>()},
    {{30, 30}, 1, field<&G::strategy_flags, 1>()},
    {{31, 31}, 1, field<&G::strategy_flags, 2>()},
    {{32, 32}, 1, field<&G::strategy_flags, 3>()},
    {{33, 33}, 1, field<&G::skid_y>()},
    {{34, 34}, 1, field<&G::strategy_bytes, 0>()},
    {{35, 35}, 1, field<&G::strategy_bytes, 1>()},
    {{36, 36}, 1, field<&G::strategy_bytes, 2>()},
    {{37, 37}, 1, field<&G::strategy_bytes, 3>()},
    {{38, 38}, 2, field<&G::strategy_words, 0>()},
    {{40, 40}, 2, field<&G::strategy_words, 1>()},
    {{42, 42}, 1, field<&G::hp>()},
    {{43, 43}, 1, field<&G::ap>()},
    // From byte 44 on the enhanced record is rearranged and carries AL_OPENAL.
    {{44, 53}, 1, field<&G::weapon>()},
    {{kAbsent, 54}, 1, field<&G::open_al>()},
    {{45, 44}, 1, field<&G::collision_count>()},
    {{46, 45}, 1, field<&G::collision_flags>()},
    {{47, 46}, 2, field<&G::vx>()},
    {{49, 48}, 2, field<&G::vy>()},
    {{51, 50}, 2, field<&G::vz>()},
    {{53, 52}, 1, field<&G::hit_flags>()},
    {{54, 55}, 1, field<&G::strategy_bytes, 4>()},
    {{55, 56}, 1, field<&G::strategy_bytes, 5>()},
};

// The extended bytes that have a copy field; ALX_FRAME (enhanced 28-29) moves the later ones.
constexpr MappedField kExtendedMap[] = {
    {{18, 18}, 1, field<&G::strategy_state>()},
    {{19, 19}, 2, field<&G::fire_object>()},
    {{28, 30}, 1, field<&G::collision_frame>()},
    {{29, 31}, 1, field<&G::anim_frame>()},
    {{30, 32}, 1, field<&G::sound1>()},
    {{31, 33}, 1, field<&G::sound2>()},
    {{32, 34}, 2, field<&G::collision_table>()},
    {{42, 44}, 1, field<&G::tx>()},
    {{43, 45}, 1, field<&G::ty>()},
};

// Which field and which of its bytes sits at each record offset (field index + 1; 0 for none).
struct ByteSlot {
  uint8_t field = 0;
  uint8_t byte = 0;
};
using ByteIndex = std::array<ByteSlot, 64>;

template <size_t N>
constexpr ByteIndex index_bytes(const MappedField (&map)[N], ObjectMemoryLayout layout) {
  ByteIndex index{};
  const auto l = static_cast<size_t>(layout);
  for (size_t f = 0; f < N; ++f) {
    if (map[f].offset[l] == kAbsent) continue;
    for (uint8_t k = 0; k < map[f].size; ++k) {
      index[map[f].offset[l] + k] = {static_cast<uint8_t>(f + 1), k};
    }
  }
  return index;
}

constexpr std::array<ByteIndex, 2> kBaseBytes = {
    index_bytes(kBaseMap, ObjectMemoryLayout::Retail),
    index_bytes(kBaseMap, ObjectMemoryLayout::Enhanced)};
constexpr std::array<ByteIndex, 2> kExtendedBytes = {
    index_bytes(kExtendedMap, ObjectMemoryLayout::Retail),
    index_bytes(kExtendedMap, ObjectMemoryLayout::Enhanced)};

// Every object byte of a base record belongs to exactly one field, and nothing lies beyond.
constexpr bool covers_object_bytes(ObjectMemoryLayout layout) {
  size_t mapped = 0;
  for (const MappedField& f : kBaseMap) {
    if (f.offset[static_cast<size_t>(layout)] != kAbsent) mapped += f.size;
  }
  const ByteIndex& index = kBaseBytes[static_cast<size_t>(layout)];
  for (size_t offset = 0; offset < index.size(); ++offset) {
    const bool has_field = index[offset].field != 0;
    if (has_field != object_record::is_object_byte(layout, offset)) return false;
  }
  return mapped == base_record_size(layout) - kRecordLinkBytes;
}
static_assert(covers_object_bytes(ObjectMemoryLayout::Retail));
static_assert(covers_object_bytes(ObjectMemoryLayout::Enhanced));

// Byte `byte` of a field's bits, and the bits with that byte replaced.
constexpr uint8_t byte_of(uint32_t bits, size_t byte) {
  return static_cast<uint8_t>(bits >> (8 * byte));
}
constexpr uint32_t with_byte(uint32_t bits, size_t byte, uint8_t value) {
  const auto shift = static_cast<uint32_t>(8 * byte);
  return (bits & ~(0xFFu << shift)) | (uint32_t{value} << shift);
}

uint8_t field_byte(const MappedField& f, const GameObject& object, size_t byte) {
  return byte_of(f.access.get(object), byte);
}

void set_field_byte(const MappedField& f, GameObject& object, size_t byte, uint8_t value) {
  f.access.set(object, with_byte(f.access.get(object), byte, value));
}

// Replaces the low `size` bytes of each mapped field from the record; higher bits stay. One
// read and one write per field: the copies around every ROM call decode many records.
template <size_t N>
void decode_fields(const MappedField (&map)[N], GameObject& object, ObjectMemoryLayout layout,
                   std::span<const uint8_t> record) {
  const auto l = static_cast<size_t>(layout);
  for (const MappedField& f : map) {
    if (f.offset[l] == kAbsent) continue;
    uint32_t bits = f.access.get(object);
    for (size_t k = 0; k < f.size; ++k) bits = with_byte(bits, k, record[f.offset[l] + k]);
    f.access.set(object, bits);
  }
}

void check_size(size_t actual, size_t expected) {
  if (actual != expected) throw std::invalid_argument("incorrect native object record size");
}

}  // namespace

ObjectMemoryLayout choose_object_memory_layout(const assets::SymbolMap& symbols) {
  const bool enhanced = symbols.contains("AL_WEAPONNUM") && symbols.contains("ALX_FRAME");
  return enhanced ? ObjectMemoryLayout::Enhanced : ObjectMemoryLayout::Retail;
}

std::optional<ObjectMemoryLayout> object_memory_layout_for_record_size(uint32_t al_size) {
  for (const auto layout : {ObjectMemoryLayout::Retail, ObjectMemoryLayout::Enhanced}) {
    if (base_record_size(layout) == al_size) return layout;
  }
  return std::nullopt;
}

namespace object_record {

void encode_base(const GameObject& object, ObjectMemoryLayout layout, std::span<uint8_t> record) {
  check_size(record.size(), base_record_size(layout));
  // Field by field: every object byte belongs to exactly one field (checked above).
  const auto l = static_cast<size_t>(layout);
  for (const MappedField& f : kBaseMap) {
    if (f.offset[l] == kAbsent) continue;
    const uint32_t bits = f.access.get(object);
    for (size_t k = 0; k < f.size; ++k) record[f.offset[l] + k] = byte_of(bits, k);
  }
}

void decode_base(GameObject& object, ObjectMemoryLayout layout, std::span<const uint8_t> record) {
  check_size(record.size(), base_record_size(layout));
  decode_fields(kBaseMap, object, layout, record);
}

void decode_extended(GameObject& object, ObjectMemoryLayout layout,
                     std::span<const uint8_t> record) {
  check_size(record.size(), extended_record_size(layout));
  // Retail records leave the last two bytes of the storage as they were.
  std::copy(record.begin(), record.end(), object.extended.begin());
  decode_fields(kExtendedMap, object, layout, record);
}

uint8_t base_byte(const GameObject& object, ObjectMemoryLayout layout, size_t offset) {
  const ByteSlot slot = kBaseBytes[static_cast<size_t>(layout)][offset];
  return field_byte(kBaseMap[slot.field - 1], object, slot.byte);
}

void set_base_byte(GameObject& object, ObjectMemoryLayout layout, size_t offset, uint8_t value) {
  const ByteSlot slot = kBaseBytes[static_cast<size_t>(layout)][offset];
  set_field_byte(kBaseMap[slot.field - 1], object, slot.byte, value);
}

void set_extended_byte(GameObject& object, ObjectMemoryLayout layout, size_t offset,
                       uint8_t value) {
  object.extended[offset] = value;
  const ByteSlot slot = kExtendedBytes[static_cast<size_t>(layout)][offset];
  if (slot.field != 0) set_field_byte(kExtendedMap[slot.field - 1], object, slot.byte, value);
}

}  // namespace object_record

}  // namespace zorvane::simulation
