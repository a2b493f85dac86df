// The map bytecode interpreter: runs the script's due records from map_pc until one makes the
// script wait, ends it, or fails. Records create the level's objects, edit the one just created,
// move the script, set display, music and background state, and run pieces of ROM code.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/rom_image.h"
#include "simulation/map/map_control.h"
#include "simulation/map/map_vm.h"
#include "simulation/math/fixed_point.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::simulation {

namespace {

// A run that goes this many records without stopping is a script stuck in a loop.
constexpr uint32_t kOperationLimit = 65'536;
constexpr uint64_t kRecordCallLimit = 1'000'000;
constexpr uint64_t kMessageCallLimit = 5'000'000;
// The index-width bit (0x10) stays clear, so X is 16 bits wide and can carry a whole object
// pointer in or a record address out.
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

// Only records that let the run go on are counted: one that stops it returns first. A script that
// jumps to itself therefore throws after 65,536 records instead of hanging the update.
void MapVm::execute_ready_records() {
  for (uint32_t count = 0;;) {
    if (execute_record()) return;
    if (++count == kOperationLimit) {
      throw std::runtime_error("map bytecode exceeded the per-update operation limit");
    }
  }
}

// Handle 0 means no object. A non-zero handle may belong to an object removed since it was
// spawned, hence the second test.
bool MapVm::has_current_object() const {
  return current_object_ != 0 && pool_->is_active(current_object_);
}

// Each call starts from the same fixed stack pointer and flags. The registers come back as the
// routine left them, which is how callers read its carry flag or X.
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
  // map_pc_ still addresses the condition record here, and the routine gets its low 15 bits in X:
  // 0x058123 arrives as 0x0123.
  const Wdc65816Registers registers = call_framed(routine, map_pc_ & 0x7FFFU, 0);
  return (registers.p & 0x01U) != 0;  // carry
}

// The machine code begins right behind the control byte and runs with the script's own bank as
// data bank and the current object's pointer in X. It must leave the next record's address in X,
// because the script resumes from there.
void MapVm::execute_inline_65816() {
  const uint32_t bank = bank_of(map_pc_);
  const Wdc65816Registers registers =
      call_framed((map_pc_ + 1) & kAddressMask, original_object_pointer(current_object_),
                  static_cast<uint8_t>(bank >> 16));
  // The block ends with LDX #<next record>, RTL.
  map_pc_ = bank | registers.x | 0x8000U;
}

void MapVm::execute_mapcode_jsl() {
  // The record holds the routine's address less one. The increment stays inside the bank, so a
  // stored 0x05FFFF calls 0x050000.
  const uint32_t target = read_pointer24(map_pc_ + 1);
  call_framed(((target + 1) & 0xFFFFU) | bank_of(target), original_object_pointer(current_object_),
              0);
  map_pc_ = (map_pc_ + 4) & kAddressMask;
}

// Finds the record behind an inline block without running it, by looking for the closing LDX
// #address, RTL. The scan keeps to the starting bank and stops at 0xFFFC, the last place where the
// four-byte ending still fits.
uint32_t MapVm::skip_inline_65816(uint32_t address) const {
  const uint32_t bank = bank_of(address);
  for (uint32_t i = address + 1; bank_of(i) == bank && (i & 0xFFFFU) <= 0xFFFCU; ++i) {
    // The opcodes alone could turn up inside ordinary code, so the operand must also name the byte
    // right after the RTL. A2 34 92 6B at 0x059230 matches, since its operand gives 0x059234,
    // which is i + 4.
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

// All offsets count from the control byte. A full spawn has four words before its indices, so they
// start at 9; a packed one has four bytes, so they start at 5. The rotated form adds one byte at
// 11, hence its length of 12.
std::optional<TableSpawnLayout> table_spawn_layout(MapControl control) {
  switch (control) {
    case MapControl::kSpawn:
      return TableSpawnLayout{9, 10, 11};
    case MapControl::kSpawnRotated:
      return TableSpawnLayout{9, 10, 12};
    case MapControl::kSpawnDefaultShape:
      return TableSpawnLayout{0, 9, 10};
    case MapControl::kSpawnPacked:
      return TableSpawnLayout{5, 6, 7};
    case MapControl::kSpawnPackedDefaultShape:
      return TableSpawnLayout{0, 5, 6};
    default:
      return std::nullopt;
  }
}

}  // namespace

// Decodes the operands, creates the object and moves the script behind the record. A non-zero wait
// stops the run there, so the next record starts only after the wait; with a zero wait the next
// record runs at once and several objects can appear together.
bool MapVm::spawn_table_object(uint8_t code) {
  const auto control = static_cast<MapControl>(code);
  const std::optional<TableSpawnLayout> layout = table_spawn_layout(control);
  if (!layout) throw std::runtime_error("invalid table-object map opcode");
  const uint32_t pc = map_pc_;
  const auto byte = [&](uint32_t offset) { return rom_->read8(pc + offset); };
  const auto word = [&](uint32_t offset) { return rom_->read_i16(pc + offset); };
  int16_t wait, x, y, z_offset;
  if (control == MapControl::kSpawnPacked || control == MapControl::kSpawnPackedDefaultShape) {
    // Packed form: wait and z in sixteenths, x and y in quarters.
    wait = static_cast<int16_t>(byte(1) * 16);
    // The x and y bytes are signed, the wait and z bytes are not: 0xF0 gives an x of -64 but a z
    // offset of 3840. The largest unsigned result, 255 * 16 = 4080, still fits the signed word.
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
  // When no object can be allocated, the spawn is dropped but its wait and length still apply, so
  // the rest of the script keeps its timing and alignment.
  if (allocate_map_object() != 0) {
    GameObject& object = pool_->at(current_object_);
    object.world_x = x;
    object.world_y = y;
    // The depth is relative to the player at the moment of spawning, while x and y are absolute.
    object.world_z = add16(player_world_z(), z_offset);
    object.shape = shape;
    object.strategy = entry.address;
    if (control == MapControl::kSpawnRotated) object.rot_z = byte(11);
  }
  wait_ = wait;
  map_pc_ = (pc + layout->length) & kAddressMask;
  return wait_ != 0;
}

// Unlike a table spawn, the record carries the shape address and the 24-bit strategy address
// themselves, so the database is not consulted. A linked spawn has one more word at +14, which
// makes it 16 bytes long instead of 14.
bool MapVm::spawn_direct_object(uint8_t code) {
  const bool linked = static_cast<MapControl>(code) == MapControl::kSpawnLinked;
  const uint32_t pc = map_pc_;
  const int16_t wait = rom_->read_i16(pc + 1);
  if (allocate_map_object() != 0) {
    GameObject& object = pool_->at(current_object_);
    object.world_x = rom_->read_i16(pc + 3);
    object.world_y = rom_->read_i16(pc + 5);
    object.world_z = add16(player_world_z(), rom_->read_i16(pc + 7));
    object.shape = rom_->read16(pc + 9);
    object.strategy = read_pointer24(pc + 11);
    if (linked) object.linked_object = rom_->read16(pc + 14);
  }
  wait_ = wait;
  map_pc_ = (pc + (linked ? 16 : 14)) & kAddressMask;
  return wait_ != 0;
}

// One record at map_pc: its operands, how it moves the script on, and one step per family of
// controls. Each step returns true when the run stops.
class MapVm::Record {
 public:
  // The members are initialised in the order they are declared: control_ is built from code_, so
  // code_ must stay ahead of it.
  explicit Record(MapVm& vm)
      : vm_(vm),
        pc_(vm.map_pc_),
        code_(vm.rom_->read8(vm.map_pc_)),
        control_(static_cast<MapControl>(code_)),
        current_(vm.has_current_object()) {}

  // There is no default case: a code without a case leaves the switch and reaches the throw below,
  // before the script position has changed.
  bool run() {
    switch (control_) {
      case MapControl::kSpawn:
      case MapControl::kSpawnRotated:
      case MapControl::kSpawnPacked:
      case MapControl::kSpawnDefaultShape:
      case MapControl::kSpawnPackedDefaultShape:
        return vm_.spawn_table_object(code_);
      case MapControl::kSpawnLinked:
      case MapControl::kSpawnDirect:
        return vm_.spawn_direct_object(code_);
      case MapControl::kEnd:
        return end();
      case MapControl::kLoop:
        return loop();
      case MapControl::kNoEffect6:
      case MapControl::kNoEffect8:
      case MapControl::kNoEffect108:
      case MapControl::kNoEffect110:
        return next(1);
      case MapControl::kRemoveShape:
        return remove_shape();
      case MapControl::kSetStageCount:
        return set_stage_count();
      case MapControl::kRequestBackground:
        return request_background();
      case MapControl::kWait:
        return wait();
      case MapControl::kMusic:
        return music();
      case MapControl::kDotsZero:
      case MapControl::kDotsOne:
      case MapControl::kDotsMinusOne:
        return dots();
      case MapControl::kControl28:
        vm_.control_28_operand_ = byte(1);
        return next(2);
      case MapControl::kScriptFlag1On:
      case MapControl::kScriptFlag1Off:
      case MapControl::kScriptFlag2On:
      case MapControl::kScriptFlag2Off:
      case MapControl::kScriptFlag3Off:
      case MapControl::kScriptFlag3On:
        return script_flag();
      case MapControl::kCall:
        // The address behind this four-byte record is saved before the jump, so kReturn resumes
        // there. Calls nest, with the latest one returned from first.
        vm_.return_stack_.push_back((pc_ + 4) & kAddressMask);
        return go(vm_.read_map_pointer(pc_ + 1));
      case MapControl::kReturn:
        return return_from_call();
      case MapControl::kCondition:
        return condition();
      case MapControl::kJump:
        return go(vm_.read_map_pointer(pc_ + 1));
      case MapControl::kSetRotX:
      case MapControl::kSetRotY:
      case MapControl::kSetRotZ:
        return set_rotation();
      case MapControl::kSetBaseByte:
      case MapControl::kSetBaseWord:
      case MapControl::kSetBaseLong:
        return set_base();
      case MapControl::kSetPathByte:
      case MapControl::kSetPathWord:
      case MapControl::kSetPathWordAndByte:
        return set_path();
      case MapControl::kFadeIn:
      case MapControl::kFadeOut:
      case MapControl::kFastFadeIn:
      case MapControl::kFastFadeOut:
        return fade();
      case MapControl::kCopyBaseByte:
      case MapControl::kCopyBaseWord:
      case MapControl::kAddBaseByte:
      case MapControl::kAddBaseWord:
        return base_from_console();
      case MapControl::kStoreObjectPointer:
        return store_object_pointer();
      case MapControl::kWaitForFadeOut:
        // Holds the script until no fade is running and the display is off; either condition alone
        // keeps it waiting.
        return wait_while(vm_.fade_step_ != 0 || vm_.display_on_);
      case MapControl::kDisplayOff:
      case MapControl::kDisplayOn:
        return display();
      case MapControl::kSetStrategyFlag0:
      case MapControl::kSetStrategyFlag3:
        return set_strategy_flag();
      case MapControl::kWriteByte:
      case MapControl::kWriteTwoBytes:
      case MapControl::kWriteThreeBytes:
        return write_bytes();
      case MapControl::kSetBackground:
        return set_background();
      case MapControl::kWaitForBackground:
        return wait_while(vm_.background_request_);
      case MapControl::kSetBackgroundFlag3:
        vm_.write_native_byte(vm_.sym_.bgflags,
                              static_cast<uint8_t>(vm_.read_native_byte(vm_.sym_.bgflags) | 0x08));
        return next(1);
      case MapControl::kInline65816:
        // The routine has already set map_pc_ from the block's X, so next() must not be applied
        // here.
        vm_.execute_inline_65816();
        return false;
      case MapControl::kMapCodeCall:
        vm_.execute_mapcode_jsl();
        return false;
      case MapControl::kBranchIfBelow:
      case MapControl::kBranchIfAbove:
      case MapControl::kBranchIfEqual:
        return branch();
      case MapControl::kSendMessage:
      case MapControl::kSendMessage2:
      case MapControl::kSendMessageX:
      case MapControl::kSendMessageX2:
        return send_message();
      case MapControl::kSkipped:
        // The code is only noted in skipped_controls_, then stepped over together with its one
        // operand byte.
        vm_.skipped_controls_.push_back(code_);
        return next(2);
      case MapControl::kWaitSixteenths:
        // This form stops the run even when its operand is 0, whereas wait() carries on at once
        // for a zero wait.
        vm_.wait_ = static_cast<int16_t>(byte(1) * 16);
        next(2);
        return true;
      case MapControl::kSetStrategyWord2:
        if (current_) {
          vm_.pool_->at(vm_.current_object_).strategy_words[1] = static_cast<int16_t>(word(1));
        }
        return next(3);
    }
    throw std::runtime_error("unsupported map control " + std::to_string(code_));
  }

 private:
  uint8_t byte(uint32_t offset) const { return vm_.rom_->read8(pc_ + offset); }
  uint16_t word(uint32_t offset) const { return vm_.rom_->read16(pc_ + offset); }
  uint32_t pointer(uint32_t offset) const { return vm_.read_pointer24(pc_ + offset); }
  // A 16-bit offset in the record's own bank.
  uint32_t target(uint32_t offset) const { return bank_of(pc_) | word(offset) | 0x8000U; }
  GameObject& object() const { return vm_.pool_->at(vm_.current_object_); }

  // Continues behind the record.
  bool next(uint32_t length) {
    vm_.map_pc_ = (pc_ + length) & kAddressMask;
    return false;
  }
  bool go(uint32_t address) {
    vm_.map_pc_ = address;
    return false;
  }
  // The record runs again at the next advance while `waiting` holds.
  bool wait_while(bool waiting) {
    if (!waiting) return next(1);
    vm_.wait_ = 1;
    return true;
  }

  bool end() {
    vm_.ended_ = true;
    return true;
  }

  // Keyed by the loop record's own address; the count is the number of extra passes.
  bool loop() {
    // The first arrival stores the count and jumps back, and later arrivals count down to 1. With
    // a count of 3 the stored value goes 3, 2, 1, giving three jumps back and four passes of the
    // body; a count of 0 jumps back once, like 1.
    const auto found = vm_.loop_counters_.find(pc_);
    if (found == vm_.loop_counters_.end()) {
      vm_.loop_counters_.emplace(pc_, word(3));
      return go(target(1));
    }
    if (found->second >= 2) {
      found->second -= 1;
      return go(target(1));
    }
    // Dropping the finished counter lets the same loop start afresh if the script reaches it
    // again, for example through an outer loop.
    vm_.loop_counters_.erase(found);
    return next(5);
  }

  bool remove_shape() {
    // The shape is the second operand word; the first is stepped over unread. The player's object
    // is kept even if its shape matches.
    const uint16_t shape = word(3);
    for (const uint16_t handle : vm_.pool_->active_handles()) {
      if (handle != vm_.player_ && vm_.pool_->at(handle).shape == shape) vm_.pool_->remove(handle);
    }
    return next(5);
  }

  bool set_stage_count() {
    vm_.stage_count_ = 50;
    vm_.write_native_word(vm_.sym_.stagecnt, vm_.stage_count_);
    return next(1);
  }

  // Records the new background, sets bit 2 of bgflags without disturbing the other bits and raises
  // background_request_. A later kWaitForBackground holds the script for as long as that request
  // stands.
  bool request_background() {
    vm_.background_ = word(1);
    vm_.write_native_word(vm_.sym_.currentbg, vm_.background_);
    vm_.write_native_byte(vm_.sym_.bgflags,
                          static_cast<uint8_t>(vm_.read_native_byte(vm_.sym_.bgflags) | 0x04));
    vm_.background_request_ = true;
    return next(3);
  }

  bool wait() {
    vm_.wait_ = static_cast<int16_t>(word(1));
    next(3);
    return vm_.wait_ != 0;
  }

  bool music() {
    vm_.music_ = byte(1);
    // With bit 7 of pshipflags2 set, console memory keeps its present track and counter; music_
    // still takes the number the script asked for.
    if ((vm_.read_native_byte(vm_.sym_.pshipflags2) & 0x80) == 0) {
      vm_.write_native_byte(vm_.sym_.bgm_music, vm_.music_);
      vm_.write_native_byte(vm_.sym_.bgmcnt, 0);
    }
    return next(2);
  }

  bool dots() {
    vm_.dots_ = control_ == MapControl::kDotsZero ? 0 : (control_ == MapControl::kDotsOne ? 1 : -1);
    // Widening to a signed 16-bit value first makes minus one reach console memory as 0xFFFF
    // rather than 0x00FF.
    vm_.write_native_word(vm_.sym_.dotsflag, static_cast<uint16_t>(int16_t{vm_.dots_}));
    return next(1);
  }

  bool script_flag() {
    switch (control_) {
      case MapControl::kScriptFlag1On:
      case MapControl::kScriptFlag1Off:
        vm_.script_flag1_ = control_ == MapControl::kScriptFlag1On;
        break;
      case MapControl::kScriptFlag2On:
      case MapControl::kScriptFlag2Off:
        vm_.script_flag2_ = control_ == MapControl::kScriptFlag2On;
        break;
      default:
        vm_.script_flag3_ = control_ == MapControl::kScriptFlag3On;
        break;
    }
    return next(1);
  }

  // With an empty return stack a return ends the script.
  bool return_from_call() {
    if (vm_.return_stack_.empty()) return end();
    vm_.map_pc_ = vm_.return_stack_.back();
    vm_.return_stack_.pop_back();
    return false;
  }

  // A native condition first, then the test override, then the cartridge's own routine.
  bool condition() {
    const uint32_t routine = pointer(1);
    bool result;
    if (const auto native = vm_.native_conditions_.find(routine);
        native != vm_.native_conditions_.end()) {
      result = native->second(vm_);
    } else if (vm_.condition_override_) {
      result = *vm_.condition_override_;
    } else {
      result = vm_.execute_native_condition(routine);
    }
    if (result) return go(target(4));
    // A false result is not tested again. The script pauses for a wait of 1 and then goes on with
    // the record that follows.
    vm_.wait_ = 1;
    next(6);
    return true;
  }

  // As in the other steps that edit the current object, a missing object only drops the edit. The
  // record is still stepped over at its full length, so the next control byte is read from the
  // right place.
  bool set_rotation() {
    if (current_) {
      GameObject& o = object();
      (control_ == MapControl::kSetRotX   ? o.rot_x
       : control_ == MapControl::kSetRotY ? o.rot_y
                                          : o.rot_z) = byte(1);
    }
    return next(2);
  }

  // The offset word is followed by one, two or three bytes of value, which gives the lengths 4, 5
  // and 6.
  bool set_base() {
    const uint16_t handle = vm_.current_object_;
    switch (control_) {
      case MapControl::kSetBaseByte:
        if (current_) vm_.pool_->write_base_byte(handle, word(1), byte(3));
        return next(4);
      case MapControl::kSetBaseWord:
        if (current_) vm_.pool_->write_base_word(handle, word(1), word(3));
        return next(5);
      default:
        if (current_) vm_.pool_->write_base_long(handle, word(1), pointer(3));
        return next(6);
    }
  }

  // The cartridge turns ALX_ operands into extended offsets; bit 7 of the pool's path offset
  // selects the extended record.
  bool set_path() {
    const uint32_t length = control_ == MapControl::kSetPathByte   ? 4
                            : control_ == MapControl::kSetPathWord ? 5
                                                                   : 6;
    // The length is worked out first so that a record without an object is skipped before its
    // offset is checked, and cannot throw.
    if (!current_) return next(length);
    // The sum wraps at 16 bits, so operands lie just below 0x10000: 0xFCC8 gives 0 and 0xFCCA
    // gives 2. An operand of 0xFCC7 gives 0xFFFF and is rejected by the range check.
    const uint16_t e = static_cast<uint16_t>(word(1) + kExtendedOperandBase);
    if (e >= kExtendedRecordBytes) throw std::runtime_error("map ALX offset is outside alx_size");
    const uint16_t handle = vm_.current_object_;
    // Accepted offsets are below 56 and so never use bit 7 themselves; offset 2 becomes 0x82.
    const uint8_t offset = static_cast<uint8_t>(e | kExtendedSelect);
    if (control_ == MapControl::kSetPathByte) {
      vm_.pool_->write_path_byte(handle, offset, byte(3));
    } else {
      vm_.pool_->write_path_word(handle, offset, word(3));
      if (control_ == MapControl::kSetPathWordAndByte) {
        vm_.pool_->write_path_byte(handle, static_cast<uint8_t>((e + 2) | kExtendedSelect),
                                   byte(5));
      }
    }
    return next(length);
  }

  bool fade() {
    // The sign gives the direction, positive for fading in, and the fast forms double the step.
    const int8_t step = control_ == MapControl::kFadeIn       ? 1
                        : control_ == MapControl::kFadeOut    ? -1
                        : control_ == MapControl::kFastFadeIn ? 2
                                                              : -2;
    vm_.start_display_fade(step);
    return next(1);
  }

  // A base byte or word of the current object from console memory, replaced or added to.
  bool base_from_console() {
    if (current_) {
      const uint16_t handle = vm_.current_object_;
      const uint16_t offset = word(1);
      const uint32_t address = pointer(3);
      ObjectPool& pool = *vm_.pool_;
      if (control_ == MapControl::kCopyBaseByte || control_ == MapControl::kAddBaseByte) {
        // Copying is treated as adding to zero, so both controls share one write. Sums wrap at the
        // width of the field: a byte of 0xFF plus 2 becomes 1.
        const uint8_t base =
            control_ == MapControl::kAddBaseByte ? pool.read_base_byte(handle, offset) : 0;
        pool.write_base_byte(handle, offset,
                             static_cast<uint8_t>(base + vm_.read_native_byte(address)));
      } else {
        const uint16_t base =
            control_ == MapControl::kAddBaseWord ? pool.read_base_word(handle, offset) : 0;
        pool.write_base_word(handle, offset,
                             static_cast<uint16_t>(base + vm_.read_native_word(address)));
      }
    }
    return next(6);
  }

  bool store_object_pointer() {
    if (current_) {
      // Console memory receives the pointer from original_object_pointer, not the pool handle, low
      // byte first.
      const uint16_t record = vm_.original_object_pointer(vm_.current_object_);
      const uint32_t address = pointer(1);
      vm_.write_native_byte(address, static_cast<uint8_t>(record));
      vm_.write_native_byte(address + 1, static_cast<uint8_t>(record >> 8));
    }
    return next(4);
  }

  // Switches at once and cancels any fade in progress by clearing its step. Switching off
  // therefore also satisfies a following kWaitForFadeOut. The sync comes last so that it sends the
  // new values.
  bool display() {
    const bool on = control_ == MapControl::kDisplayOn;
    vm_.display_on_ = on;
    vm_.fade_step_ = 0;
    vm_.fade_level_ = on ? 15 : 0;
    vm_.sync_display_to_cpu();
    return next(1);
  }

  bool set_strategy_flag() {
    if (current_) {
      std::array<uint8_t, 4>& flags = object().strategy_flags;
      if (control_ == MapControl::kSetStrategyFlag0) {
        flags[0] |= 0x01;
      } else {
        flags[3] |= 0x80;
      }
    }
    return next(1);
  }

  // One, two or three bytes from +1, then the address they go to.
  bool write_bytes() {
    const uint32_t count = control_ == MapControl::kWriteByte       ? 1
                           : control_ == MapControl::kWriteTwoBytes ? 2
                                                                    : 3;
    // The address follows the data, so its place depends on the count. With two bytes they sit at
    // +1 and +2, the address is read from +3, and the record is 2 + 4 = 6 bytes long.
    const uint32_t address = pointer(1 + count);
    for (uint32_t i = 0; i < count; ++i) vm_.write_native_byte(address + i, byte(1 + i));
    return next(count + 4);
  }

  // The background word starts at +2, and the byte at +1 is stepped over unread. Unlike
  // request_background, this also writes bg_dmalist and raises no request.
  bool set_background() {
    vm_.background_ = word(2);
    vm_.write_native_word(vm_.sym_.currentbg, vm_.background_);
    vm_.write_native_word(vm_.sym_.bg_dmalist, vm_.background_);
    return next(4);
  }

  // Compares a console byte with the record's, as signed 8-bit for below and above.
  bool branch() {
    const uint8_t value = vm_.read_native_byte(pointer(1));
    const uint8_t comparand = byte(4);
    // The sign is taken from the difference after it wraps to 8 bits. A value of 200 against 10
    // gives 190, which reads as -66, so kBranchIfBelow is taken and kBranchIfAbove is not.
    const auto difference = static_cast<int8_t>(value - comparand);
    const bool taken = control_ == MapControl::kBranchIfBelow   ? difference < 0
                       : control_ == MapControl::kBranchIfAbove ? difference > 0
                                                                : value == comparand;
    return taken ? go(target(5)) : next(7);
  }

  // Every message is logged in sent_messages_, whether or not a routine handles it. The four
  // controls differ only in which entry of message_routines_ they use, and an entry of 0 means
  // that nothing is called.
  bool send_message() {
    const uint8_t message = byte(1);
    vm_.sent_messages_.push_back(message);
    const size_t which = control_ == MapControl::kSendMessage    ? 0
                         : control_ == MapControl::kSendMessage2 ? 1
                         : control_ == MapControl::kSendMessageX ? 2
                                                                 : 3;
    if (const uint32_t routine = vm_.message_routines_[which]; routine != 0) {
      // The registers are built here instead of through call_framed: the message travels in A, and
      // this path makes no sync_map_state_to_cpu call of its own.
      Wdc65816Registers registers;
      registers.a = message;
      registers.sp = kStack;
      registers.p = kRecordCallFlags;
      vm_.call_native_routine(routine, registers, kMessageCallLimit, true);
    }
    return next(2);
  }

  MapVm& vm_;
  // Fixed for the life of the record, so operands can still be read after map_pc_ has moved.
  const uint32_t pc_;
  const uint8_t code_;
  const MapControl control_;
  const bool current_;  // whether a current object exists as the record starts
};

// A fresh Record for each step samples the position, code and current object anew, so a record
// sees the object that the one before it spawned. True means the run stops.
bool MapVm::execute_record() {
  return Record(*this).run();
}

}  // namespace zorvane::simulation
