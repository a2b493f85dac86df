// The pool's byte views of its objects: whole records for the console-RAM copy, single bytes
// and words for the map interpreter's object commands and the path strategies.
#include <stdexcept>

#include "simulation/objects/object_pool.h"

namespace zorvane::simulation {

namespace {

// Extended records are addressed through the 56-byte storage in either layout.
constexpr size_t kExtendedAddressable = std::tuple_size_v<decltype(GameObject::extended)>;

}  // namespace

// An inactive handle throws std::out_of_range from at() before the record's size is looked at.
void ObjectPool::read_base_record(uint16_t handle, std::span<uint8_t> record) const {
  object_record::encode_base(at(handle), layout_, record);
}

void ObjectPool::write_base_record(uint16_t handle, std::span<const uint8_t> record) {
  object_record::decode_base(at(handle), layout_, record);
}

void ObjectPool::write_extended_record(uint16_t handle, std::span<const uint8_t> record) {
  object_record::decode_extended(at(handle), layout_, record);
}

// The byte map has no field at offsets 0-3, and its users subtract 1 from the field number.
// Without this check a link offset would index before the start of the map.
void ObjectPool::check_base_offset(uint16_t offset) const {
  if (!object_record::is_object_byte(layout_, offset)) {
    throw std::out_of_range("alien-block byte offset is outside al_size");
  }
}

uint8_t ObjectPool::read_base_byte(uint16_t handle, uint16_t offset) const {
  const GameObject& object = at(handle);
  check_base_offset(offset);
  return object_record::base_byte(object, layout_, offset);
}

void ObjectPool::write_base_byte(uint16_t handle, uint16_t offset, uint8_t value) {
  GameObject& object = at(handle);
  check_base_offset(offset);
  object_record::set_base_byte(object, layout_, offset, value);
}

// The two bytes need not belong to one field: offset 9 gives type in the low half and count in the
// high half. A word starting at the record's last byte throws on its second read.
uint16_t ObjectPool::read_base_word(uint16_t handle, uint16_t offset) const {
  const uint8_t low = read_base_byte(handle, offset);
  const uint8_t high = read_base_byte(handle, static_cast<uint16_t>(offset + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

// Multi-byte writes check every offset first, so a refused write changes nothing.
void ObjectPool::write_base_word(uint16_t handle, uint16_t offset, uint16_t value) {
  GameObject& object = at(handle);
  const auto high = static_cast<uint16_t>(offset + 1);
  check_base_offset(offset);
  check_base_offset(high);
  object_record::set_base_byte(object, layout_, offset, static_cast<uint8_t>(value));
  object_record::set_base_byte(object, layout_, high, static_cast<uint8_t>(value >> 8));
}

// Only three bytes are stored, and bits 24-31 of the value are dropped. At offset 22, 0x0512AB is
// written as AB, 12, 05 and fills the 24-bit strategy address.
void ObjectPool::write_base_long(uint16_t handle, uint16_t offset, uint32_t value) {
  GameObject& object = at(handle);
  for (uint16_t k = 0; k < 3; ++k) check_base_offset(static_cast<uint16_t>(offset + k));
  for (uint16_t k = 0; k < 3; ++k) {
    object_record::set_base_byte(object, layout_, static_cast<uint16_t>(offset + k),
                                 static_cast<uint8_t>(value >> (8 * k)));
  }
}

// Offset 0x93 has bit 7 set and means extended byte 19, the low byte of fire_object; 0x13 means
// base byte 19, rot_y. The extended limit is the storage size, so retail also accepts bytes 54 and
// 55, past its 54-byte record.
ObjectPool::PathByte ObjectPool::path_byte(uint16_t handle, uint8_t offset) const {
  if ((offset & 0x80) != 0) {
    const uint16_t extended = offset & 0x7F;
    if (extended >= kExtendedAddressable) {
      throw std::out_of_range("extended alien-block byte offset is outside alx_size");
    }
    // Called only for its exception when the handle is not active.
    at(handle);
    return {true, extended};
  }
  at(handle);
  check_base_offset(offset);
  return {false, offset};
}

uint8_t ObjectPool::read_path_byte(uint16_t handle, uint8_t offset) const {
  const PathByte where = path_byte(handle, offset);
  const GameObject& object = at(handle);
  // Extended bytes come from the raw storage, not from the copy fields, so a copy field changed
  // directly on the object does not show here.
  return where.extended ? object.extended[where.offset]
                        : object_record::base_byte(object, layout_, where.offset);
}

void ObjectPool::write_path_byte(uint16_t handle, uint8_t offset, uint8_t value) {
  const PathByte where = path_byte(handle, offset);
  GameObject& object = at(handle);
  if (where.extended) {
    // Goes through the helper rather than the array so that the copy field, such as fire_object,
    // follows the stored byte.
    object_record::set_extended_byte(object, layout_, where.offset, value);
  } else {
    object_record::set_base_byte(object, layout_, where.offset, value);
  }
}

uint16_t ObjectPool::read_path_word(uint16_t handle, uint8_t offset) const {
  const uint8_t low = read_path_byte(handle, offset);
  // A word cannot run from the base into the extended bytes or wrap round to 0, since offsets 0x7F
  // and 0xFF are already refused for the low byte.
  const uint8_t high = read_path_byte(handle, static_cast<uint8_t>(offset + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

void ObjectPool::write_path_word(uint16_t handle, uint8_t offset, uint16_t value) {
  const auto high = static_cast<uint8_t>(offset + 1);
  // Both calls are made only for their checks, so a bad second byte throws before the first is
  // written.
  path_byte(handle, offset);
  path_byte(handle, high);
  write_path_byte(handle, offset, static_cast<uint8_t>(value));
  write_path_byte(handle, high, static_cast<uint8_t>(value >> 8));
}

}  // namespace zorvane::simulation
