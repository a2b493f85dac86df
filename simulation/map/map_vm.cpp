/*
 * Sets up the map script machine and moves the script along with the player. Construction resolves
 * the cartridge's variable addresses and refuses a record geometry that does not fit the object
 * pool. After that, start() places the script without running it, and each later distance is taken
 * off wait_ until records fall due and the interpreter takes over. Script state is mirrored into
 * console memory after a start or a distance step. The small accessors split by target: console
 * memory goes through the bridge, object bytes through the pool, and script operands straight from
 * the ROM image.
 */
#include "simulation/map/map_vm.h"

#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "assets/symbol_binding.h"
#include "assets/symbol_map.h"
#include "simulation/math/fixed_point.h"
#include "simulation/objects/object_memory_layout.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::simulation {

namespace {

using assets::SymbolField;
using assets::SymbolSpace;

// The record geometry, held as 16-bit values.
constexpr SymbolField<MapVmSymbols, uint16_t> kRecordSymbols[] = {
    {"ALBLKS", SymbolSpace::kAny, &MapVmSymbols::alblks},
    {"AL_SIZE", SymbolSpace::kAny, &MapVmSymbols::al_size},
    {"NUMBER_AL", SymbolSpace::kAny, &MapVmSymbols::number_al},
};

// The three BG2 entries default to address 0, which the scroll override functions take as absent:
// unless all three are nonzero they return nothing.
constexpr SymbolField<MapVmSymbols> kVariableSymbols[] = {
    {"XALBLKS", SymbolSpace::kAny, &MapVmSymbols::xalblks},
    {"ALLST", SymbolSpace::kAny, &MapVmSymbols::allst},
    {"ALFREELST", SymbolSpace::kAny, &MapVmSymbols::alfreelst},
    {"FADEDIR", SymbolSpace::kAny, &MapVmSymbols::fadedir},
    {"FADE", SymbolSpace::kAny, &MapVmSymbols::fade},
    {"XINIDISP1", SymbolSpace::kAny, &MapVmSymbols::xinidisp1},
    {"GAMEFRAME", SymbolSpace::kAny, &MapVmSymbols::gameframe},
    {"BGFLAGS", SymbolSpace::kAny, &MapVmSymbols::bgflags},
    {"BG_DMALIST", SymbolSpace::kAny, &MapVmSymbols::bg_dmalist},
    {"CURRENTBG", SymbolSpace::kAny, &MapVmSymbols::currentbg},
    {"STAGECNT", SymbolSpace::kAny, &MapVmSymbols::stagecnt},
    {"BG2VOFSOVERRIDE", SymbolSpace::kAny, &MapVmSymbols::bg2vofsoverride},
    {"BG2HOFSREQ", SymbolSpace::kAny, &MapVmSymbols::bg2hofsreq},
    {"BG2VOFSREQ", SymbolSpace::kAny, &MapVmSymbols::bg2vofsreq},
    {"BGMCNT", SymbolSpace::kAny, &MapVmSymbols::bgmcnt},
    {"BGM_MUSIC", SymbolSpace::kAny, &MapVmSymbols::bgm_music},
    {"PSHIPFLAGS2", SymbolSpace::kAny, &MapVmSymbols::pshipflags2},
    {"MAPCNT", SymbolSpace::kAny, &MapVmSymbols::mapcnt},
    {"MAPPTR", SymbolSpace::kAny, &MapVmSymbols::mapptr},
    {"LASTPLAYZ", SymbolSpace::kAny, &MapVmSymbols::lastplayz},
    {"MAPJSRSTK", SymbolSpace::kAny, &MapVmSymbols::mapjsrstk},
    {"MAPJSRPTR", SymbolSpace::kAny, &MapVmSymbols::mapjsrptr},
    {"NUMMAPJSR", SymbolSpace::kAny, &MapVmSymbols::nummapjsr},
    {"LASTMAPOBJ", SymbolSpace::kAny, &MapVmSymbols::lastmapobj},
    {"DOTSFLAG", SymbolSpace::kAny, &MapVmSymbols::dotsflag},
    {"MAPLOOPS", SymbolSpace::kAny, &MapVmSymbols::maploops},
    {"MAPADDRS", SymbolSpace::kAny, &MapVmSymbols::mapaddrs},
    {"NUMMAPLOOPS", SymbolSpace::kAny, &MapVmSymbols::nummaploops},
    {"MAPBANK", SymbolSpace::kAny, &MapVmSymbols::mapbank},
};

// The order is the index order of message_routines_, and the constructor loops over that array's
// size, so both must keep the same length.
constexpr const char* kMessageRoutineNames[] = {"SEND_MESSAGE_L", "SEND_MESSAGE2_L",
                                                "SEND_MESSAGEX_L", "SEND_MESSAGEX2_L"};

}  // namespace

// The geometry has to be bound first, because the layout, the extended length and the reciprocal
// all derive from al_size.
MapVmSymbols bind_map_vm_symbols(const assets::SymbolMap* symbols) {
  MapVmSymbols s;
  if (symbols != nullptr) {
    bind_symbols(*symbols, kRecordSymbols, s);
    bind_symbols(*symbols, kVariableSymbols, s);
  }
  // The record size decides the layout; the pool's layout rule is the same one.
  const std::optional<ObjectMemoryLayout> layout = object_memory_layout_for_record_size(s.al_size);
  // An unknown record size falls back to the retail length here so that binding still completes;
  // the constructor is what rejects it.
  s.extended_length =
      static_cast<uint16_t>(extended_record_size(layout.value_or(ObjectMemoryLayout::Retail)));
  // Only the two record sizes are ever converted (the machine refuses any other).
  if (layout) s.al_size_reciprocal = record_division::reciprocal_of(s.al_size);
  return s;
}

MapVm::MapVm(const assets::RomImage& rom, MapDatabase database, ObjectPool& pool,
             const assets::SymbolMap* symbols)
    : rom_(&rom),
      database_(database),
      symbols_(symbols),
      pool_(&pool),
      sym_(bind_map_vm_symbols(symbols)),
      bridge_(rom, symbols) {
  if (!object_memory_layout_for_record_size(sym_.al_size)) {
    throw std::runtime_error("unsupported native object record size");
  }
  // Handle n stands for record n - 1 on both sides, so the counts must be equal: the default 0x46
  // needs a pool of exactly 70.
  if (sym_.number_al != pool.capacity()) {
    throw std::runtime_error("native object count " + std::to_string(sym_.number_al) +
                             " does not match host object pool capacity " +
                             std::to_string(pool.capacity()));
  }
  if (symbols != nullptr) {
    for (size_t i = 0; i < message_routines_.size(); ++i) {
      message_routines_[i] = symbols->first(kMessageRoutineNames[i], SymbolSpace::kRom).value_or(0);
    }
  }
}

MapVm::~MapVm() = default;
// A move copies the raw ROM, symbol map and pool pointers, so the target goes on using the
// source's pool until set_pool() redirects it.
MapVm::MapVm(MapVm&&) noexcept = default;
MapVm& MapVm::operator=(MapVm&&) noexcept = default;

// Handle 0 means no player and passes. Callers check before their first assignment, so a throw
// leaves their state alone.
void MapVm::check_player(uint16_t player) const {
  if (player != 0 && !pool_->is_active(player)) {
    throw std::invalid_argument("map player handle must be active");
  }
}

void MapVm::start(uint32_t address, uint16_t player) {
  check_player(player);
  player_ = player;
  map_pc_ = address;
  wait_ = 0;
  // Reads through player_, so it must come after that assignment. An inactive player gives a
  // baseline of 0.
  last_player_z_ = player_world_z();
  current_object_ = 0;
  ended_ = false;
  background_request_ = false;
  return_stack_.clear();
  loop_counters_.clear();
  skipped_controls_.clear();
  // No record runs here: the first advance runs them.
  sync_map_state_to_cpu();
}

// last_player_z_ stays as it was, so the next advance_to_player_z() still measures from the
// previous position.
void MapVm::set_player(uint16_t player) {
  check_player(player);
  player_ = player;
}

// Records fall due below zero, not at it: with wait_ at 10, a distance of 10 leaves 0 and runs
// nothing, and a further 1 gives -1 and runs them. A negative distance lengthens the wait.
void MapVm::travel(int16_t distance) {
  wait_ = subtract16(wait_, distance);
  if (wait_ < 0) execute_ready_records();
  sync_map_state_to_cpu();
}

void MapVm::advance_distance(int16_t distance) {
  if (ended_) return;
  travel(distance);
}

void MapVm::advance_to_player_z(int16_t z) {
  const int16_t change = subtract16(z, last_player_z_);
  // Updated before the ended check so that the position stays current even after the script has
  // finished.
  last_player_z_ = z;
  if (ended_) return;
  travel(change);
}

int16_t MapVm::player_world_z() const {
  return pool_->is_active(player_) ? pool_->at(player_).world_z : int16_t{0};
}

uint8_t MapVm::read_native_byte(uint32_t address) const {
  return bridge_.read8(address);
}

uint16_t MapVm::read_native_word(uint32_t address) const {
  return bridge_.read16(address);
}

// The shadow is keyed by the address exactly as given. Keep it within 24 bits, since load_state()
// refuses a larger key.
void MapVm::write_native_byte(uint32_t address, uint8_t value) {
  ram_shadow_[address] = value;
  bridge_.write8(address, value);
}

// Goes bytewise so that both halves reach the shadow: 0x1234 is stored as 0x34, then 0x12.
void MapVm::write_native_word(uint32_t address, uint16_t value) {
  write_native_byte(address, static_cast<uint8_t>(value));
  write_native_byte(address + 1, static_cast<uint8_t>(value >> 8));
}

// Reads console memory rather than dots_; a byte of 0xFF comes back as -1.
int8_t MapVm::dots_mode() const {
  return static_cast<int8_t>(bridge_.read8(sym_.dotsflag));
}

uint8_t MapVm::read_native_object_byte(uint16_t handle, uint16_t offset) const {
  return pool_->read_base_byte(handle, offset);
}

// Changes the pool's object only; the cartridge's record follows at the next copy in.
void MapVm::write_native_object_byte(uint16_t handle, uint16_t offset, uint8_t value) {
  pool_->write_base_byte(handle, offset, value);
}

// Asks for a place after the first active object, or after 0 when none is active. On failure the
// result is 0 and current_object_ is cleared too.
uint16_t MapVm::allocate_map_object() {
  const std::vector<uint16_t> active = pool_->active_handles();
  const uint16_t handle = pool_->allocate_after(active.empty() ? 0 : active.front());
  if (handle != 0) pool_->at(handle).type = 8;
  current_object_ = handle;
  return handle;
}

// Low byte first: 00 80 1F reads as 0x1F8000.
uint32_t MapVm::read_pointer24(uint32_t address) const {
  return rom_->read8(address) | (rom_->read8(address + 1) << 8) | (rom_->read8(address + 2) << 16);
}

// Forces bit 15, so the offset lands in the upper half of its bank: 0x051234 becomes 0x059234.
uint32_t MapVm::read_map_pointer(uint32_t address) const {
  return read_pointer24(address) | 0x8000U;
}

}  // namespace zorvane::simulation
