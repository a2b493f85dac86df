// The map script machine: runs the level scripts natively, owns the emulated console, and frames
// every ROM routine call with copies of the object pool (into the cartridge's object records and
// back) so that native code and cartridge code share one set of objects and one script.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "simulation/console/bridge.h"
#include "simulation/map/map_database.h"
#include "simulation/map/record_division.h"
#include "simulation/objects/decoded_records.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::simulation {

// The cartridge's interpreter, display and object variables: the first address the symbol map
// lists for each name, else the default here. The three sizes are plain numbers, not addresses.
struct MapVmSymbols {
  uint16_t alblks = 0x0338;       // ALBLKS: base records
  uint16_t al_size = 0x38;        // AL_SIZE: base record size, stride of both arrays
  uint16_t number_al = 0x46;      // NUMBER_AL: records
  uint16_t extended_length = 54;  // extended bytes copied per object (56 with AL_SIZE 57)
  // Record pointers become slot indices by this multiplier (record_division.h), not a division.
  uint64_t al_size_reciprocal = record_division::reciprocal_of(0x38);
  uint32_t xalblks = 0x7E2000;  // XALBLKS: extended records
  uint32_t allst = 0x12AD;      // word: first active record
  uint32_t alfreelst = 0x12AF;  // word: first free record
  uint32_t fadedir = 0x1930;
  uint32_t fade = 0x1931;
  uint32_t xinidisp1 = 0x7E4655;  // the cartridge's copy of $2100
  uint32_t gameframe = 0x1640;
  uint32_t bgflags = 0x1A16;
  uint32_t bg_dmalist = 0x1764;
  uint32_t currentbg = 0x17C6;
  uint32_t stagecnt = 0x163E;
  uint32_t bg2vofsoverride = 0;
  uint32_t bg2hofsreq = 0;
  uint32_t bg2vofsreq = 0;
  uint32_t bgmcnt = 0x1A49;
  uint32_t bgm_music = 0x1A4A;
  uint32_t pshipflags2 = 0x1562;
  uint32_t mapcnt = 0x1780;
  uint32_t mapptr = 0x1782;
  uint32_t lastplayz = 0x1784;
  uint32_t mapjsrstk = 0x1788;
  uint32_t mapjsrptr = 0x17B5;
  uint32_t nummapjsr = 0x17B7;
  uint32_t lastmapobj = 0x177C;
  uint32_t dotsflag = 0x177E;
  uint32_t maploops = 0x17C8;
  uint32_t mapaddrs = 0x17D0;
  uint32_t nummaploops = 0x17D8;
  uint32_t mapbank = 0x1AF7;
};

// Binds every name of MapVmSymbols (defaults without a map) and derives extended_length and
// al_size_reciprocal.
MapVmSymbols bind_map_vm_symbols(const assets::SymbolMap* symbols);

class MapVm {
 public:
  using NativeCondition = std::function<bool(MapVm&)>;

  // Binds the cartridge's variables and builds the console. std::runtime_error "unsupported
  // native object record size" for an AL_SIZE other than 56 or 57, and "native object count N
  // does not match host object pool capacity M" when NUMBER_AL is not the pool's capacity. The
  // image, symbol map and pool must outlive the machine.
  MapVm(const assets::RomImage& rom, MapDatabase database, ObjectPool& pool,
        const assets::SymbolMap* symbols);
  ~MapVm();
  MapVm(MapVm&&) noexcept;
  MapVm& operator=(MapVm&&) noexcept;
  MapVm(const MapVm&) = delete;
  MapVm& operator=(const MapVm&) = delete;

  // Script lifecycle. A player handle must be 0 or active, else std::invalid_argument "map
  // player handle must be active" and nothing changes.
  void start(uint32_t address, uint16_t player);
  void set_player(uint16_t player);
  void advance_distance(int16_t distance);
  void advance_to_player_z(int16_t z);
  int16_t player_world_z() const;

  // Console memory. Reads have the side effects of the I/O they touch; the writes are shadowed
  // (recorded in ram_shadow).
  uint8_t read_native_byte(uint32_t address) const;
  uint16_t read_native_word(uint32_t address) const;
  void write_native_byte(uint32_t address, uint8_t value);
  void write_native_word(uint32_t address, uint16_t value);  // high byte at address + 1
  int8_t dots_mode() const;

  // Handles and record pointers (the cartridge names an object by its base record's address).
  // original_object_pointer and object_handle are also the conversions of the handle fields:
  // values that name no active object pass through unchanged.
  uint16_t original_object_pointer(uint16_t handle) const;
  uint16_t native_object_handle(uint16_t pointer) const;
  uint16_t object_handle(uint16_t pointer) const;
  uint8_t read_native_object_byte(uint16_t handle, uint16_t offset) const;
  void write_native_object_byte(uint16_t handle, uint16_t offset, uint8_t value);
  uint16_t allocate_map_object();

  // ROM operands of map records.
  uint32_t read_pointer24(uint32_t address) const;
  uint32_t read_map_pointer(uint32_t address) const;

  // Runs the records that are due (the bytecode interpreter).
  void execute_ready_records();
  // The address behind the inline 65816 block of the code 120 record at `address`.
  uint32_t skip_inline_65816(uint32_t address) const;

  // Save state: the MAP1 section with the bridge's own section inside. A load replaces the whole
  // machine or throws and changes nothing.
  std::vector<uint8_t> save_state() const;
  void load_state(std::span<const uint8_t> bytes);
  // The same section written into an enclosing section's writer as a byte-vector field, and the
  // bytes that field takes.
  void save_state_into(state::Writer& writer) const;
  size_t saved_field_size() const;

  // ROM routine calls framed by the object copies; every wrapper reads the display fields back.
  uint64_t call_native_routine(uint32_t routine, Wdc65816Registers& registers, uint64_t limit,
                               bool service);
  uint64_t call_native_near_routine(uint32_t routine, Wdc65816Registers& registers, uint64_t limit,
                                    bool service);
  // std::invalid_argument "native routine object handle must be active" before anything runs.
  uint64_t call_native_object_routine(uint32_t routine, uint16_t handle, uint8_t db, uint8_t p,
                                      uint64_t limit);
  Wdc65816TaskResult begin_native_task(uint32_t routine, Wdc65816Registers& registers,
                                       std::span<const uint32_t> stops, uint64_t limit,
                                       bool service);
  Wdc65816TaskResult begin_native_near_task(uint32_t routine, Wdc65816Registers& registers,
                                            std::span<const uint32_t> stops, uint64_t limit,
                                            bool service);
  Wdc65816TaskResult resume_native_task(Wdc65816Registers& registers,
                                        std::span<const uint32_t> stops, uint64_t limit,
                                        bool service, bool copy_objects_back);

  // The two sides of the shared state.
  void sync_objects_to_cpu();
  void sync_objects_from_cpu();
  void sync_map_state_to_cpu();
  void restore_map_state_from_native();

  // Display, fades and backgrounds.
  void sync_display_from_cpu();
  void sync_display_to_cpu();
  void set_display_brightness(uint8_t level);
  void start_display_fade(int8_t step);
  void tick_video_phase();
  std::optional<std::pair<int16_t, int16_t>> background_scroll_override() const;
  std::optional<std::pair<int16_t, int16_t>> peek_background_scroll_override() const;
  void refresh_background_metadata();
  void complete_background_request();

  // State read by the game simulation, the driver and the tests.
  ObjectPool& pool() { return *pool_; }
  const ObjectPool& pool() const { return *pool_; }
  // After swapping two simulations the owner points the machine at the pool it now holds.
  void set_pool(ObjectPool& pool) { pool_ = &pool; }
  const MapDatabase& database() const { return database_; }
  const MapVmSymbols& symbols() const { return sym_; }
  Wdc65816& bridge() { return bridge_; }
  const Wdc65816& bridge() const { return bridge_; }

  uint16_t player() const { return player_; }
  uint16_t current_object() const { return current_object_; }
  uint32_t map_pc() const { return map_pc_; }
  int16_t wait() const { return wait_; }
  int16_t last_player_z() const { return last_player_z_; }
  bool ended() const { return ended_; }
  uint8_t music() const { return music_; }
  uint8_t control_28_operand() const { return control_28_operand_; }
  uint16_t background() const { return background_; }
  uint16_t stage_count() const { return stage_count_; }
  int8_t dots() const { return dots_; }
  int8_t fade_step() const { return fade_step_; }
  uint8_t fade_level() const { return fade_level_; }
  uint8_t brightness() const { return brightness_; }
  bool script_flag1() const { return script_flag1_; }
  bool script_flag2() const { return script_flag2_; }
  bool script_flag3() const { return script_flag3_; }
  bool display_on() const { return display_on_; }
  bool background_request() const { return background_request_; }
  const std::vector<uint8_t>& sent_messages() const { return sent_messages_; }
  const std::array<uint32_t, 4>& message_routines() const { return message_routines_; }
  const std::vector<uint32_t>& return_stack() const { return return_stack_; }
  const std::unordered_map<uint32_t, uint16_t>& loop_counters() const { return loop_counters_; }
  const std::unordered_map<uint32_t, uint8_t>& ram_shadow() const { return ram_shadow_; }
  const std::optional<bool>& condition_override() const { return condition_override_; }
  const std::vector<uint8_t>& skipped_controls() const { return skipped_controls_; }

 private:
  // Tests set the registers that only the interpreter and a loaded state can otherwise reach.
  friend struct MapVmTestAccess;

  // The records of any slot, active or not (the free list links need the inactive ones too).
  uint16_t record_pointer(uint16_t handle) const;
  uint32_t extended_record_address(uint16_t handle) const;
  // The handles one list of the cartridge chains together from its head word, over the bus.
  std::vector<uint16_t> walk_native_list(uint32_t head) const;
  // Both lists, with the faults and the bus state of the two walks over the bus; from one block
  // read when the base records lie in low work RAM.
  struct ObjectLists {
    std::vector<uint16_t> active;
    std::vector<uint16_t> free;
  };
  // Nothing when they are the pool's own lists, as they mostly are.
  std::optional<ObjectLists> walk_native_lists() const;
  bool records_in_low_ram() const;
  // The base records, all of them, in place in low RAM (only while records_in_low_ram()).
  std::span<const uint8_t> record_block() const;
  // True when the list starting at record pointer `head` in `block` links exactly `handles`, in
  // order, and ends there (what walking it would find).
  bool chains_in_block(std::span<const uint8_t> block, uint16_t head,
                       std::span<const uint16_t> handles) const;
  // The copy back; `objects_as_copied_in` when only the ROM ran since the copy in, so that the
  // objects are still what it found.
  void copy_objects_from_cpu(bool objects_as_copied_in);
  // True when decoding the records would leave every handle field of the object as it is.
  bool handle_fields_decode_to(const GameObject& object, std::span<const uint8_t> record,
                               std::span<const uint8_t> extended) const;
  void check_player(uint16_t player) const;
  // A call between the two object copies, then the display fields read back.
  uint64_t framed_call(uint32_t routine, Wdc65816Registers& registers, uint64_t limit, bool service,
                       bool long_return);
  // A task start after the copy to console RAM; only a near task copies back.
  Wdc65816TaskResult begin_framed_task(uint32_t routine, Wdc65816Registers& registers,
                                       std::span<const uint32_t> stops, uint64_t limit,
                                       bool service, bool long_return);
  // After a task operation: the optional copy back, then the display fields.
  Wdc65816TaskResult finish_framed_task(const Wdc65816TaskResult& result, bool copy_objects_back,
                                        bool objects_as_copied_in);
  // Advance steps shared by both advances: consume the distance, run due records, mirror.
  void travel(int16_t distance);

  // The interpreter's steps (map_interpreter.cpp). execute_record runs the record at map_pc and
  // returns true when the run stops; Record holds one step per family of controls.
  class Record;
  bool execute_record();
  void execute_inline_65816();
  void execute_mapcode_jsl();
  bool execute_native_condition(uint32_t routine);
  bool spawn_table_object(uint8_t code);
  bool spawn_direct_object(uint8_t code);
  // A record's ROM call framed by both syncs; returns the registers it ended with.
  Wdc65816Registers call_framed(uint32_t routine, uint16_t x, uint8_t db);
  bool has_current_object() const;

  // The save state's fields in their fixed order, for a state::Writer or a state::Reader
  // (map_vm_state.cpp); the bridge travels separately as its own section.
  template <typename Stream, typename Machine>
  static void transfer_state(Stream& stream, Machine& machine);

  const assets::RomImage* rom_;
  MapDatabase database_;
  const assets::SymbolMap* symbols_;
  ObjectPool* pool_;
  uint16_t player_ = 0;
  uint16_t current_object_ = 0;
  uint32_t map_pc_ = 0;
  int16_t wait_ = 0;
  int16_t last_player_z_ = 0;
  bool ended_ = false;
  uint8_t music_ = 0;
  uint8_t control_28_operand_ = 0;
  uint16_t background_ = 0;
  uint16_t stage_count_ = 0;
  int8_t dots_ = 0;
  int8_t fade_step_ = 0;
  uint8_t fade_level_ = 0;
  uint8_t brightness_ = 15;
  bool script_flag1_ = false;
  bool script_flag2_ = false;
  bool script_flag3_ = false;
  bool display_on_ = true;
  bool background_request_ = false;
  std::vector<uint8_t> sent_messages_;
  // SEND_MESSAGE_L, SEND_MESSAGE2_L, SEND_MESSAGEX_L, SEND_MESSAGEX2_L; 0 when absent.
  std::array<uint32_t, 4> message_routines_{};
  std::vector<uint32_t> return_stack_;
  std::unordered_map<uint32_t, uint16_t> loop_counters_;
  std::unordered_map<uint32_t, uint8_t> ram_shadow_;
  std::unordered_map<uint32_t, NativeCondition> native_conditions_;
  std::optional<bool> condition_override_;
  std::vector<uint8_t> skipped_controls_;
  MapVmSymbols sym_;
  Wdc65816 bridge_;
  // Derived from the copies alone, so neither saved nor compared.
  DecodedRecords decoded_{ObjectPool::kSlotCount};
  // The slots whose bytes the last copy in took from decoded_, its objects unchanged.
  std::array<bool, ObjectPool::kSlotCount> recalled_{};
};

// The conversions run for every record around every ROM call: inline.
inline uint16_t MapVm::record_pointer(uint16_t handle) const {
  return static_cast<uint16_t>(sym_.alblks + (handle - 1U) * sym_.al_size);
}

inline uint16_t MapVm::original_object_pointer(uint16_t handle) const {
  if (handle == 0) return 0;
  return pool_->is_active(handle) ? record_pointer(handle) : handle;
}

inline uint16_t MapVm::native_object_handle(uint16_t pointer) const {
  if (pointer < sym_.alblks) return 0;
  const uint32_t offset = pointer - sym_.alblks;
  const uint32_t index = record_division::divide(offset, sym_.al_size_reciprocal);
  if (index * sym_.al_size != offset || index >= sym_.number_al) return 0;
  return static_cast<uint16_t>(index + 1);
}

inline uint16_t MapVm::object_handle(uint16_t pointer) const {
  const uint16_t handle = native_object_handle(pointer);
  return pool_->is_active(handle) ? handle : pointer;
}

}  // namespace zorvane::simulation
