// The two copies of shared state around every ROM call: the object pool against the cartridge's
// object records and list heads, and the script registers against the cartridge's interpreter
// variables.
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "assets/rom_image.h"
#include "simulation/map/map_vm.h"
#include "simulation/objects/object_memory_layout.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::simulation {

namespace {

constexpr size_t kReturnEntries = 15;  // MAPJSRSTK: 45 bytes, 3 per entry
constexpr size_t kReturnStackBytes = 3 * kReturnEntries;
constexpr size_t kLoopEntries = 4;  // MAPADDRS and MAPLOOPS: 8 bytes each, a word per entry
constexpr size_t kLoopStackBytes = 2 * kLoopEntries;
// One object's records, on the stack: the copies run around every ROM call.
using RecordBytes = std::array<uint8_t, base_record_size(ObjectMemoryLayout::Enhanced)>;
using ExtendedBytes = std::array<uint8_t, extended_record_size(ObjectMemoryLayout::Enhanced)>;

void put16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The base-record words that hold record pointers in console RAM and handles natively.
struct HandleField {
  size_t offset;
  uint16_t GameObject::*field;
};
constexpr std::array<HandleField, 3> kBaseHandleFields = {{
    {kLinkedObjectOffset, &GameObject::linked_object},
    {kImmuneObjectOffset, &GameObject::immune_object},
    {kCollisionObjectOffset, &GameObject::collision_object},
}};

// The handles a list chains together from the record at `first`; `next` reads a record's link
// word and is asked only for records of the pool. std::runtime_error for a pointer that names
// no record, and for a cycle.
template <typename Next>
std::vector<uint16_t> walk_records(const MapVm& vm, uint16_t first, const Next& next) {
  std::array<bool, ObjectPool::kSlotCount> visited{};
  std::vector<uint16_t> handles;
  handles.reserve(vm.symbols().number_al);
  for (uint16_t pointer = first; pointer != 0; pointer = next(pointer)) {
    const uint16_t handle = vm.native_object_handle(pointer);
    if (handle == 0 || visited[handle]) {
      throw std::runtime_error("native 65C816 produced an invalid object list");
    }
    visited[handle] = true;
    handles.push_back(handle);
  }
  return handles;
}

// The `length` bytes at console `address` in place when all of them are plain work RAM (banks
// $7E-$7F, or the low mirror), else empty. Inline: it runs twice per record in both copies.
std::span<const uint8_t> record_bytes_in_work_ram(std::span<const uint8_t> work_ram,
                                                  uint32_t address, size_t length) {
  const uint32_t bank = address >> 16;
  const uint32_t offset = address & 0xFFFFU;
  if (bank == 0x7E || bank == 0x7F) {
    const size_t start = address - 0x7E0000U;
    if (start + length <= work_ram.size()) return work_ram.subspan(start, length);
  } else if ((bank < 0x40 || (bank >= 0x80 && bank < 0xC0)) &&
             offset + length <= Wdc65816::kLowRamBytes) {
    return work_ram.subspan(offset, length);
  }
  return {};
}

}  // namespace

uint32_t MapVm::extended_record_address(uint16_t handle) const {
  return sym_.xalblks + (handle - 1U) * sym_.al_size;
}

void MapVm::sync_objects_to_cpu() {
  const std::span<const uint16_t> active = pool_->active_list();
  const std::span<const uint16_t> free = pool_->free_list();
  const auto link = [&](std::span<const uint16_t> list, size_t i) -> uint16_t {
    return i < list.size() ? record_pointer(list[i]) : uint16_t{0};
  };
  bridge_.write16(sym_.allst, link(active, 0));
  bridge_.write16(sym_.alfreelst, link(free, 0));

  const ObjectMemoryLayout layout = pool_->layout();
  RecordBytes record_bytes;
  ExtendedBytes extended_bytes;
  const std::span<uint8_t> record = std::span(record_bytes).first(sym_.al_size);
  const std::span<uint8_t> extended = std::span(extended_bytes).first(sym_.extended_length);
  // Records whose bytes are already in place are not written again (the call before mostly
  // left them so); the last write skipped is made again as one byte when nothing written after it
  // would have set the bus, so the bus ends as it always did.
  const std::span<const uint8_t> work_ram = bridge_.peek_work_ram();
  bool bus_from_skipped = false;
  uint32_t skipped_address = 0;
  uint8_t skipped_byte = 0;
  const auto write = [&](uint32_t address, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::span<const uint8_t> in_place =
        record_bytes_in_work_ram(work_ram, address, bytes.size());
    if (!in_place.empty() && std::equal(bytes.begin(), bytes.end(), in_place.begin())) {
      bus_from_skipped = true;
      skipped_address = address + static_cast<uint32_t>(bytes.size() - 1);
      skipped_byte = bytes.back();
      return;
    }
    bridge_.write_bytes(address, bytes);
    bus_from_skipped = false;
  };
  recalled_.fill(false);
  for (size_t i = 0; i < active.size(); ++i) {
    const uint16_t handle = active[i];
    const GameObject& object = pool_->at(handle);
    // An object nothing changed since the last copy back encodes to the bytes it came from.
    recalled_[handle] = decoded_.recall(handle, object, layout, record, extended);
    if (!recalled_[handle]) {
      pool_->read_base_record(handle, record);
      std::copy_n(object.extended.begin(), extended.size(), extended.begin());
    }
    put16(record, 0, link(active, i + 1));
    put16(record, 2, i == 0 ? uint16_t{0} : record_pointer(active[i - 1]));
    for (const HandleField& field : kBaseHandleFields) {
      put16(record, field.offset, original_object_pointer(object.*field.field));
    }
    write(record_pointer(handle), record);

    put16(extended, kFireObjectOffset, original_object_pointer(object.fire_object));
    write(extended_record_address(handle), extended);
  }
  if (bus_from_skipped && free.empty()) bridge_.write8(skipped_address, skipped_byte);
  // The cartridge mostly leaves the free list as the last copy back found it: links already in
  // place are not written again, save the last, whose write leaves the bus as it always did.
  // Read in place: the last link's write below sets the bus as a block read would have.
  const bool known = !free.empty() && records_in_low_ram();
  const std::span<const uint8_t> block = known ? record_block() : std::span<const uint8_t>();
  for (size_t i = 0; i < free.size(); ++i) {
    const uint16_t pointer = record_pointer(free[i]);
    const uint16_t next = link(free, i + 1);
    if (known && i + 1 < free.size() && get16(block, pointer - sym_.alblks) == next) {
      continue;
    }
    bridge_.write16(pointer, next);
  }
}

bool MapVm::records_in_low_ram() const {
  return uint32_t{sym_.alblks} + uint32_t{sym_.number_al} * sym_.al_size <= Wdc65816::kLowRamBytes;
}

std::span<const uint8_t> MapVm::record_block() const {
  return bridge_.peek_low_ram().subspan(sym_.alblks, uint32_t{sym_.number_al} * sym_.al_size);
}

std::vector<uint16_t> MapVm::walk_native_list(uint32_t head) const {
  return walk_records(*this, bridge_.read16(head),
                      [this](uint16_t pointer) { return bridge_.read16(pointer); });
}

std::optional<MapVm::ObjectLists> MapVm::walk_native_lists() const {
  if (records_in_low_ram()) {
    // The link words read in place instead of two bus reads per link: reading them has no
    // effect but on the open-bus byte, which the head reads below set.
    const std::span<const uint8_t> block = record_block();
    const auto next = [&](uint16_t pointer) { return get16(block, pointer - sym_.alblks); };
    // The lists mostly come back as the copy in left them: the pool's own lists are checked link
    // by link (each link a separate read, not a chain of them), and only walked when they differ.
    const std::span<const uint16_t> active = pool_->active_list();
    const std::span<const uint16_t> free = pool_->free_list();
    const uint16_t active_head = bridge_.read16(sym_.allst);
    const uint16_t free_head = bridge_.read16(sym_.alfreelst);
    const bool active_kept = chains_in_block(block, active_head, active);
    const bool free_kept = chains_in_block(block, free_head, free);
    // The walks over the bus end on this read.
    const auto end_walk = [&](std::span<const uint16_t> found_free) {
      if (!found_free.empty()) bridge_.read16(record_pointer(found_free.back()));
    };
    if (active_kept && free_kept) {
      end_walk(free);
      return std::nullopt;
    }
    const auto list = [&](uint16_t head, std::span<const uint16_t> expected, bool kept) {
      return kept ? std::vector<uint16_t>(expected.begin(), expected.end())
                  : walk_records(*this, head, next);
    };
    try {
      ObjectLists lists;
      lists.active = list(active_head, active, active_kept);
      lists.free = list(free_head, free, free_kept);
      end_walk(lists.free);
      return lists;
    } catch (const std::runtime_error&) {
      // The walks over the bus report the fault and leave the bus where they always did.
    }
  }
  ObjectLists lists;
  lists.active = walk_native_list(sym_.allst);
  lists.free = walk_native_list(sym_.alfreelst);
  return lists;
}

bool MapVm::chains_in_block(std::span<const uint8_t> block, uint16_t head,
                            std::span<const uint16_t> handles) const {
  if (handles.empty()) return head == 0;
  bool linked = head == record_pointer(handles.front());
  for (size_t i = 0; i < handles.size(); ++i) {
    if (handles[i] == 0 || handles[i] > sym_.number_al) return false;
    const uint16_t link = i + 1 < handles.size() ? record_pointer(handles[i + 1]) : uint16_t{0};
    linked &= get16(block, record_pointer(handles[i]) - sym_.alblks) == link;
  }
  return linked;
}

void MapVm::sync_objects_from_cpu() {
  copy_objects_from_cpu(false);
}

void MapVm::copy_objects_from_cpu(bool objects_as_copied_in) {
  if (std::optional<ObjectLists> lists = walk_native_lists()) {
    if (lists->active.size() + lists->free.size() != sym_.number_al) {
      throw std::runtime_error("native active/free lists do not cover the object pool");
    }
    pool_->restore_lists(lists->active, lists->free);
  }

  const ObjectMemoryLayout layout = pool_->layout();
  RecordBytes record_bytes;
  ExtendedBytes extended_bytes;
  const std::span<uint8_t> record_copy = std::span(record_bytes).first(sym_.al_size);
  const std::span<uint8_t> extended_copy = std::span(extended_bytes).first(sym_.extended_length);
  // The records are read in place where they lie in work RAM; a bus read of the last byte then
  // leaves the bus as the block reads would have.
  const std::span<const uint8_t> work_ram = bridge_.peek_work_ram();
  bool ends_in_place = false;
  uint32_t last_read_in_place = 0;
  const auto read = [&](uint32_t address, size_t skip, std::span<uint8_t> copy) {
    const std::span<const uint8_t> in_place =
        record_bytes_in_work_ram(work_ram, address, copy.size());
    if (!in_place.empty() || copy.empty()) {
      if (copy.size() > skip) {
        ends_in_place = true;
        last_read_in_place = address + static_cast<uint32_t>(copy.size() - 1);
      }
      return in_place;
    }
    // A register read over the bus may answer with the open-bus byte: the bus first gets the
    // byte the reads before would have left. Bytes before `skip` are not read nor compared.
    if (ends_in_place) bridge_.read8(last_read_in_place);
    bridge_.read_bytes(address + static_cast<uint32_t>(skip), copy.subspan(skip));
    ends_in_place = false;
    return std::span<const uint8_t>(copy);
  };
  for (const uint16_t handle : pool_->active_list()) {
    // Bytes 0-3 are the list links, already taken by the walk.
    const std::span<const uint8_t> record =
        read(record_pointer(handle), kRecordLinkBytes, record_copy);
    const std::span<const uint8_t> extended =
        read(extended_record_address(handle), 0, extended_copy);
    GameObject& object = pool_->at(handle);
    // A record the copy in recalled holds the object the last decode left: the call between
    // the copies changes no object.
    const bool same = objects_as_copied_in && recalled_[handle]
                          ? decoded_.bytes_unchanged(handle, layout, record, extended)
                          : decoded_.unchanged(handle, object, layout, record, extended);
    if (same && handle_fields_decode_to(object, record, extended)) continue;
    pool_->write_base_record(handle, record);
    for (const HandleField& field : kBaseHandleFields) {
      object.*field.field = object_handle(get16(record, field.offset));
    }
    pool_->write_extended_record(handle, extended);
    object.fire_object = object_handle(get16(extended, kFireObjectOffset));
    decoded_.remember(handle, object, layout, record, extended);
  }
  if (ends_in_place) bridge_.read8(last_read_in_place);
}

bool MapVm::handle_fields_decode_to(const GameObject& object, std::span<const uint8_t> record,
                                    std::span<const uint8_t> extended) const {
  for (const HandleField& field : kBaseHandleFields) {
    if (object_handle(get16(record, field.offset)) != object.*field.field) return false;
  }
  return object_handle(get16(extended, kFireObjectOffset)) == object.fire_object;
}

void MapVm::sync_map_state_to_cpu() {
  write_native_word(sym_.mapcnt, static_cast<uint16_t>(wait_));
  write_native_word(sym_.mapptr, static_cast<uint16_t>(map_pc_ & 0x7FFFU));
  write_native_byte(sym_.mapbank, static_cast<uint8_t>(map_pc_ >> 16));
  write_native_word(sym_.lastplayz, static_cast<uint16_t>(last_player_z_));
  write_native_word(sym_.lastmapobj, original_object_pointer(current_object_));

  for (size_t i = 0; i < kReturnStackBytes; ++i) write_native_byte(sym_.mapjsrstk + i, 0);
  const size_t returns = std::min(return_stack_.size(), kReturnEntries);
  for (size_t i = 0; i < returns; ++i) {
    // The cartridge keeps the call record's own address, 4 bytes before the return address.
    const uint32_t call = return_stack_[i] - 4;
    const uint32_t entry = sym_.mapjsrstk + 3 * static_cast<uint32_t>(i);
    write_native_byte(entry, static_cast<uint8_t>(call));
    write_native_byte(entry + 1, static_cast<uint8_t>((call >> 8) & 0x7FU));
    write_native_byte(entry + 2, static_cast<uint8_t>(call >> 16));
  }
  write_native_word(sym_.mapjsrptr, static_cast<uint16_t>(3 * returns));
  write_native_word(sym_.nummapjsr, static_cast<uint16_t>(returns));

  for (uint32_t i = 0; i < kLoopStackBytes; ++i) {
    write_native_byte(sym_.mapaddrs + i, 0);
    write_native_byte(sym_.maploops + i, 0);
  }
  // The cartridge has room for four loops; keep the lowest record addresses.
  std::vector<uint32_t> keys;
  keys.reserve(loop_counters_.size());
  for (const auto& [key, count] : loop_counters_) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  const size_t loops = std::min(keys.size(), kLoopEntries);
  for (size_t k = 0; k < loops; ++k) {
    write_native_word(sym_.mapaddrs + 2 * static_cast<uint32_t>(k),
                      static_cast<uint16_t>(keys[k] & 0x7FFFU));
    write_native_word(sym_.maploops + 2 * static_cast<uint32_t>(k), loop_counters_.at(keys[k]));
  }
  write_native_word(sym_.nummaploops, static_cast<uint16_t>(2 * loops));
  write_native_word(sym_.currentbg, background_);
}

void MapVm::restore_map_state_from_native() {
  const uint32_t map_pc =
      (uint32_t{bridge_.read8(sym_.mapbank)} << 16) | bridge_.read16(sym_.mapptr) | 0x8000U;
  // Read first: a script bank beyond the image throws here, before anything is replaced.
  const bool ended = rom_->read8(map_pc) == 2;  // the end control
  map_pc_ = map_pc;
  ended_ = ended;
  wait_ = static_cast<int16_t>(bridge_.read16(sym_.mapcnt));
  last_player_z_ = static_cast<int16_t>(bridge_.read16(sym_.lastplayz));
  const uint16_t current = object_handle(bridge_.read16(sym_.lastmapobj));
  current_object_ = pool_->is_active(current) ? current : uint16_t{0};
  background_ = bridge_.read16(sym_.currentbg);
  background_request_ = (bridge_.read8(sym_.bgflags) & 0x04U) != 0;

  return_stack_.clear();
  const size_t depth = std::min<size_t>(bridge_.read16(sym_.mapjsrptr), kReturnStackBytes);
  for (size_t j = 0; j < depth / 3; ++j) {
    const uint32_t entry = sym_.mapjsrstk + 3 * static_cast<uint32_t>(j);
    const uint32_t call =
        (uint32_t{bridge_.read8(entry + 2)} << 16) | bridge_.read16(entry) | 0x8000U;
    return_stack_.push_back(call + 4);
  }

  loop_counters_.clear();
  const size_t loops = std::min<size_t>(bridge_.read16(sym_.nummaploops), kLoopStackBytes);
  for (uint32_t i = 0; i + 1 < loops; i += 2) {
    const uint16_t offset = bridge_.read16(sym_.mapaddrs + i);
    if (offset == 0) continue;
    loop_counters_[(map_pc_ & 0xFF0000U) | offset | 0x8000U] = bridge_.read16(sym_.maploops + i);
  }
}

uint64_t MapVm::framed_call(uint32_t routine, Wdc65816Registers& registers, uint64_t limit,
                            bool service, bool long_return) {
  sync_objects_to_cpu();
  const uint64_t instructions = bridge_.call(routine, registers, limit, service, long_return);
  copy_objects_from_cpu(true);
  sync_display_from_cpu();
  return instructions;
}

uint64_t MapVm::call_native_routine(uint32_t routine, Wdc65816Registers& registers, uint64_t limit,
                                    bool service) {
  return framed_call(routine, registers, limit, service, true);
}

uint64_t MapVm::call_native_near_routine(uint32_t routine, Wdc65816Registers& registers,
                                         uint64_t limit, bool service) {
  return framed_call(routine, registers, limit, service, false);
}

uint64_t MapVm::call_native_object_routine(uint32_t routine, uint16_t handle, uint8_t db, uint8_t p,
                                           uint64_t limit) {
  if (!pool_->is_active(handle)) {
    throw std::invalid_argument("native routine object handle must be active");
  }
  Wdc65816Registers registers;
  registers.x = registers.y = record_pointer(handle);
  registers.sp = 0x01FF;
  registers.db = db;
  registers.p = p;
  return call_native_routine(routine, registers, limit, false);
}

Wdc65816TaskResult MapVm::begin_framed_task(uint32_t routine, Wdc65816Registers& registers,
                                            std::span<const uint32_t> stops, uint64_t limit,
                                            bool service, bool long_return) {
  sync_objects_to_cpu();
  // A long task leaves the pool as it was: its caller resumes it and decides when to copy back.
  return finish_framed_task(
      long_return ? bridge_.begin_long_task(routine, registers, stops, limit, service)
                  : bridge_.begin_near_task(routine, registers, stops, limit, service),
      !long_return, true);
}

Wdc65816TaskResult MapVm::begin_native_task(uint32_t routine, Wdc65816Registers& registers,
                                            std::span<const uint32_t> stops, uint64_t limit,
                                            bool service) {
  return begin_framed_task(routine, registers, stops, limit, service, true);
}

Wdc65816TaskResult MapVm::begin_native_near_task(uint32_t routine, Wdc65816Registers& registers,
                                                 std::span<const uint32_t> stops, uint64_t limit,
                                                 bool service) {
  return begin_framed_task(routine, registers, stops, limit, service, false);
}

Wdc65816TaskResult MapVm::finish_framed_task(const Wdc65816TaskResult& result,
                                             bool copy_objects_back, bool objects_as_copied_in) {
  if (copy_objects_back) copy_objects_from_cpu(objects_as_copied_in);
  sync_display_from_cpu();
  return result;
}

Wdc65816TaskResult MapVm::resume_native_task(Wdc65816Registers& registers,
                                             std::span<const uint32_t> stops, uint64_t limit,
                                             bool service, bool copy_objects_back) {
  return finish_framed_task(bridge_.resume_task(registers, stops, limit, service),
                            copy_objects_back, false);
}

}  // namespace zorvane::simulation
