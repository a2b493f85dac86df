// The map bytecode interpreter: runs the script's due records from map_pc until one makes the
// script wait, ends it, or fails. Records create the level's objects, edit the one just created,
// move the script, set display, music and background state, and run pieces of ROM code.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/rom_image.h"
#include "simulation/math/fixed_point.h"
#include "simulation/map/map_vm.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::simulation {

namespace {

// A run that goes this many records without stopping is a script stuck in a loop.
constexpr uint32_t kOperationLimit = 65'536;
constexpr uint64_t kRecordCallLimit = 1'000'000;
constexpr uint64_t kMessageCallLimit = 5'000'000;
constexpr uint8_t kRecordCallFlags = 0x24;  // 8-bit accumulator, interrupts disabled
constexpr uint16_t kStack = 0x01FF;
constexpr uint32_t kAddressMask = 0xFFFFFF;
// The cartridge turns its ALX_ operands into extended offsets with the retail ALBLKS, whatever
// this image binds.
constexpr uint16_t kExtendedOperandBase = 0x338;
constexpr uint16_t kExtendedRecordBytes = 56;
constexpr uint8_t kExtendedSelect = 0x80;

uint32_t bank_of(uint32_t address) {
  return address & 0xFF0000U;
}

}  // namespace

void MapVm::execute_ready_records() {
  for (uint32_t count = 0;;) {
    if (execute_record()) return;
    if (++count == kOperationLimit) {
      throw std::runtime_error("map bytecode exceeded the per-update operation limit");
    }
  }
}

bool MapVm::has_current_object() const {
  return current_object_ != 0 && pool_->is_active(current_object_);
}

Wdc65816Registers MapVm::call_framed(uint32_t routine, uint16_t x, uint8_t db) {
  Wdc65816Registers registers;
  registers.x = x;
  registers.sp = kStack;
  registers.db = db;
  registers.p = kRecordCallFlags;
  // The interpreter variables go out first; they are not read back.
  sync_map_state_to_cpu();
  call_native_routine(routine, registers, kRecordCallLimit, false);
  return registers;
}

bool MapVm::execute_native_condition(uint32_t routine) {
  const Wdc65816Registers registers = call_framed(routine, map_pc_ & 0x7FFFU, 0);
  return (registers.p & 0x01U) != 0;  // carry
}

void MapVm::execute_inline_65816() {
  const uint32_t bank = bank_of(map_pc_);
  const Wdc65816Registers registers =
      call_framed((map_pc_ + 1) & kAddressMask, original_object_pointer(current_object_),
                  static_cast<uint8_t>(bank >> 16));
  // The block ends with LDX #<next record>, RTL.
  map_pc_ = bank | registers.x | 0x8000U;
}

void MapVm::execute_mapcode_jsl() {
  const uint32_t target = read_pointer24(map_pc_ + 1);
  call_framed(((target + 1) & 0xFFFFU) | bank_of(target), original_object_pointer(current_object_),
              0);
  map_pc_ = (map_pc_ + 4) & kAddressMask;
}

uint32_t MapVm::skip_inline_65816(uint32_t address) const {
  const uint32_t bank = bank_of(address);
  for (uint32_t i = address + 1; bank_of(i) == bank && (i & 0xFFFFU) <= 0xFFFCU; ++i) {
    if (rom_->read8(i) == 0xA2 && rom_->read8(i + 3) == 0x6B &&
        (rom_->read16(i + 1) | bank | 0x8000U) == i + 4) {
      return i + 4;
    }
  }
  throw std::runtime_error("could not find end_65816 boundary in map stream");
}

namespace {

// Where a table spawn keeps its indices; a shape offset of 0 takes the strategy's default shape.
struct TableSpawnLayout {
  uint8_t shape_at;
  uint8_t strategy_at;
  uint8_t length;
};

std::optional<TableSpawnLayout> table_spawn_layout(uint8_t code) {
  switch (code) {
    case 0:
      return TableSpawnLayout{9, 10, 11};
    case 38:
      return TableSpawnLayout{9, 10, 12};
    case 116:
      return TableSpawnLayout{0, 9, 10};
    case 112:
      return TableSpawnLayout{5, 6, 7};
    case 118:
      return TableSpawnLayout{0, 5, 6};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool MapVm::spawn_table_object(uint8_t code) {
  const std::optional<TableSpawnLayout> layout = table_spawn_layout(code);
  if (!layout) throw std::runtime_error("invalid table-object map opcode");
  const uint32_t pc = map_pc_;
  const auto byte = [&](uint32_t offset) { return rom_->read8(pc + offset); };
  const auto word = [&](uint32_t offset) { return rom_->read_i16(pc + offset); };
  int16_t wait, x, y, z_offset;
  if (code == 112 || code == 118) {
    // Packed form: wait and z in sixteenths, x and y in quarters.
    wait = static_cast<int16_t>(byte(1) * 16);
    x = static_cast<int16_t>(static_cast<int8_t>(byte(2)) * 4);
    y = static_cast<int16_t>(static_cast<int8_t>(byte(3)) * 4);
    z_offset = static_cast<int16_t>(byte(4) * 16);
  } else {
    wait = word(1);
    x = word(3);
    y = word(5);
    z_offset = word(7);
  }
  const StrategyEntry entry = database_.strategy(byte(layout->strategy_at));
  const uint16_t shape =
      database_.shape(layout->shape_at == 0 ? entry.shape_index : byte(layout->shape_at));
  if (allocate_map_object() != 0) {
    GameObject& object = pool_->at(current_object_);
    object.world_x = x;
    object.world_y = y;
    object.world_z = add16(player_world_z(), z_offset);
    object.shape = shape;
    object.strategy = entry.address;
    if (code == 38) object.rot_z = byte(11);
  }
  wait_ = wait;
  map_pc_ = (pc + layout->length) & kAddressMask;
  return wait_ != 0;
}

bool MapVm::spawn_direct_object(uint8_t code) {
  const uint32_t pc = map_pc_;
  const int16_t wait = rom_->read_i16(pc + 1);
  if (allocate_map_object() != 0) {
    GameObject& object = pool_->at(current_object_);
    object.world_x = rom_->read_i16(pc + 3);
    object.world_y = rom_->read_i16(pc + 5);
    object.world_z = add16(player_world_z(), rom_->read_i16(pc + 7));
    object.shape = rom_->read16(pc + 9);
    object.strategy = read_pointer24(pc + 11);
    if (code == 10) object.linked_object = rom_->read16(pc + 14);
  }
  wait_ = wait;
  map_pc_ = (pc + (code == 10 ? 16 : 14)) & kAddressMask;
  return wait_ != 0;
}

bool MapVm::execute_record() {
  const uint32_t pc = map_pc_;
  const uint8_t code = rom_->read8(pc);
  const auto byte = [&](uint32_t offset) { return rom_->read8(pc + offset); };
  const auto word = [&](uint32_t offset) { return rom_->read16(pc + offset); };
  const auto target = [&](uint32_t offset) { return bank_of(pc) | word(offset) | 0x8000U; };
  // Continues behind the record.
  const auto next = [&](uint32_t length) {
    map_pc_ = (pc + length) & kAddressMask;
    return false;
  };
  const auto go = [&](uint32_t address) {
    map_pc_ = address;
    return false;
  };
  const bool current = has_current_object();

  switch (code) {
    case 0:
    case 38:
    case 112:
    case 116:
    case 118:
      return spawn_table_object(code);
    case 10:
    case 134:
      return spawn_direct_object(code);
    case 2:
      ended_ = true;
      return true;
    case 4: {
      // Keyed by the loop record's own address; the count is the number of extra passes.
      const auto found = loop_counters_.find(pc);
      if (found == loop_counters_.end()) {
        loop_counters_.emplace(pc, word(3));
        return go(target(1));
      }
      if (found->second >= 2) {
        found->second -= 1;
        return go(target(1));
      }
      loop_counters_.erase(found);
      return next(5);
    }
    case 6:
    case 8:
    case 108:
    case 110:
      return next(1);
    case 12: {
      const uint16_t shape = word(3);
      for (const uint16_t handle : pool_->active_handles()) {
        if (handle != player_ && pool_->at(handle).shape == shape) pool_->remove(handle);
      }
      return next(5);
    }
    case 14:
      stage_count_ = 50;
      write_native_word(sym_.stagecnt, stage_count_);
      return next(1);
    case 16:
      background_ = word(1);
      write_native_word(sym_.currentbg, background_);
      write_native_byte(sym_.bgflags, static_cast<uint8_t>(read_native_byte(sym_.bgflags) | 0x04));
      background_request_ = true;
      return next(3);
    case 18:
      wait_ = static_cast<int16_t>(word(1));
      next(3);
      return wait_ != 0;
    case 20:
      music_ = byte(1);
      if ((read_native_byte(sym_.pshipflags2) & 0x80) == 0) {
        write_native_byte(sym_.bgm_music, music_);
        write_native_byte(sym_.bgmcnt, 0);
      }
      return next(2);
    case 22:
    case 24:
    case 26:
      dots_ = code == 22 ? 0 : (code == 24 ? 1 : -1);
      write_native_word(sym_.dotsflag, static_cast<uint16_t>(int16_t{dots_}));
      return next(1);
    case 28:
      control_28_operand_ = byte(1);
      return next(2);
    case 30:
    case 32:
      script_flag1_ = code == 30;
      return next(1);
    case 34:
    case 36:
      script_flag2_ = code == 34;
      return next(1);
    case 40:
      return_stack_.push_back((pc + 4) & kAddressMask);
      return go(read_map_pointer(pc + 1));
    case 42:
      if (return_stack_.empty()) {
        ended_ = true;
        return true;
      }
      map_pc_ = return_stack_.back();
      return_stack_.pop_back();
      return false;
    case 44: {
      const uint32_t routine = read_pointer24(pc + 1);
      bool result;
      if (const auto native = native_conditions_.find(routine);
          native != native_conditions_.end()) {
        result = native->second(*this);
      } else if (condition_override_) {
        result = *condition_override_;
      } else {
        result = execute_native_condition(routine);
      }
      if (result) return go(target(4));
      wait_ = 1;
      next(6);
      return true;
    }
    case 46:
      return go(read_map_pointer(pc + 1));
    case 48:
    case 50:
    case 52:
      if (current) {
        GameObject& object = pool_->at(current_object_);
        (code == 48 ? object.rot_x : code == 50 ? object.rot_y : object.rot_z) = byte(1);
      }
      return next(2);
    case 54:
      if (current) pool_->write_base_byte(current_object_, word(1), byte(3));
      return next(4);
    case 56:
      if (current) pool_->write_base_word(current_object_, word(1), word(3));
      return next(5);
    case 58:
      if (current) pool_->write_base_long(current_object_, word(1), read_pointer24(pc + 3));
      return next(6);
    case 60:
    case 62:
    case 64: {
      const uint32_t length = code == 60 ? 4 : (code == 62 ? 5 : 6);
      if (!current) return next(length);
      const uint16_t e = static_cast<uint16_t>(word(1) + kExtendedOperandBase);
      if (e >= kExtendedRecordBytes) throw std::runtime_error("map ALX offset is outside alx_size");
      const uint8_t offset = static_cast<uint8_t>(e | kExtendedSelect);
      if (code == 60) {
        pool_->write_path_byte(current_object_, offset, byte(3));
      } else {
        pool_->write_path_word(current_object_, offset, word(3));
        if (code == 64) {
          pool_->write_path_byte(current_object_, static_cast<uint8_t>((e + 2) | kExtendedSelect),
                                 byte(5));
        }
      }
      return next(length);
    }
    case 66:
    case 68:
    case 78:
    case 80:
      start_display_fade(code == 66 ? 1 : code == 68 ? -1 : code == 78 ? 2 : -2);
      return next(1);
    case 70:
    case 72:
    case 104:
    case 106:
      if (current) {
        const uint16_t offset = word(1);
        const uint32_t address = read_pointer24(pc + 3);
        if (code == 70 || code == 104) {
          const uint8_t base = code == 104 ? pool_->read_base_byte(current_object_, offset) : 0;
          pool_->write_base_byte(current_object_, offset,
                                 static_cast<uint8_t>(base + read_native_byte(address)));
        } else {
          const uint16_t base = code == 106 ? pool_->read_base_word(current_object_, offset) : 0;
          pool_->write_base_word(current_object_, offset,
                                 static_cast<uint16_t>(base + read_native_word(address)));
        }
      }
      return next(6);
    case 74:
      if (current) {
        const uint16_t pointer = original_object_pointer(current_object_);
        const uint32_t address = read_pointer24(pc + 1);
        write_native_byte(address, static_cast<uint8_t>(pointer));
        write_native_byte(address + 1, static_cast<uint8_t>(pointer >> 8));
      }
      return next(4);
    case 76:
      if (fade_step_ != 0 || display_on_) {
        wait_ = 1;
        return true;
      }
      return next(1);
    case 82:
    case 84:
      display_on_ = code == 84;
      fade_step_ = 0;
      fade_level_ = code == 84 ? 15 : 0;
      sync_display_to_cpu();
      return next(1);
    case 86:
    case 88:
      script_flag3_ = code == 88;
      return next(1);
    case 90:
      if (current) pool_->at(current_object_).strategy_flags[0] |= 0x01;
      return next(1);
    case 132:
      if (current) pool_->at(current_object_).strategy_flags[3] |= 0x80;
      return next(1);
    case 92:
      write_native_byte(read_pointer24(pc + 2), byte(1));
      return next(5);
    case 94:
    case 96: {
      const uint32_t count = code == 94 ? 2 : 3;
      const uint32_t address = read_pointer24(pc + 1 + count);
      for (uint32_t i = 0; i < count; ++i) write_native_byte(address + i, byte(1 + i));
      return next(count + 4);
    }
    case 98:
      background_ = word(2);
      write_native_word(sym_.currentbg, background_);
      write_native_word(sym_.bg_dmalist, background_);
      return next(4);
    case 100:
      if (background_request_) {
        wait_ = 1;
        return true;
      }
      return next(1);
    case 102:
      write_native_byte(sym_.bgflags, static_cast<uint8_t>(read_native_byte(sym_.bgflags) | 0x08));
      return next(1);
    case 120:
      execute_inline_65816();
      return false;
    case 122:
      execute_mapcode_jsl();
      return false;
    case 124:
    case 126:
    case 128: {
      const uint8_t value = read_native_byte(read_pointer24(pc + 1));
      const uint8_t comparand = byte(4);
      const auto difference = static_cast<int8_t>(value - comparand);
      const bool taken = code == 124   ? difference < 0
                         : code == 126 ? difference > 0
                                       : value == comparand;
      return taken ? go(target(5)) : next(7);
    }
    case 130:
    case 142:
    case 144:
    case 146: {
      const uint8_t message = byte(1);
      sent_messages_.push_back(message);
      const size_t which = code == 130 ? 0 : (code - 140) / 2;
      if (message_routines_[which] != 0) {
        Wdc65816Registers registers;
        registers.a = message;
        registers.sp = kStack;
        registers.p = kRecordCallFlags;
        call_native_routine(message_routines_[which], registers, kMessageCallLimit, true);
      }
      return next(2);
    }
    case 136:
      skipped_controls_.push_back(code);
      return next(2);
    case 138:
      wait_ = static_cast<int16_t>(byte(1) * 16);
      next(2);
      return true;
    case 140:
      if (current) pool_->at(current_object_).strategy_words[1] = static_cast<int16_t>(word(1));
      return next(3);
    default:
      throw std::runtime_error("unsupported map control " + std::to_string(code));
  }
}

}  // namespace zorvane::simulation
