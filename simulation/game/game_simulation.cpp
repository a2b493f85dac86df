// Construction: the owned parts, the symbol bindings, the edition test, the cartridge's own
// start-up routines, the player and the strategy dummy object, and the start map's screen.
#include "simulation/game/game_simulation.h"
#include "simulation/game/rom_call_registers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/map/map_database.h"
#include "simulation/objects/object_memory_layout.h"

namespace zorvane::simulation {
namespace {

// Bounds the strategies that the scheduler runs. The construction calls do not use it, as each
// passes its own limit.
constexpr uint64_t kStrategyInstructionLimit = 1'000'000;

constexpr uint8_t kLongCallOpcode = 0x22;  // JSL
// Counts starting offsets, not bytes read: a call that begins at offset 1023 is still compared
// through offset 1026.
constexpr uint32_t kCreditsScanBytes = 1024;

// The player's own strategies during the scripted flights of some levels.
constexpr std::array<std::string_view, 8> kPlayerMapPrefixes = {
    "PLAYERCLEAR", "PLAYERDIVE",   "PLAYERCHASE2", "PLAYERUNDER2",
    "PLAYERWARP_", "PLAYERWARP1_", "PLAYERWARP2_", "PLAYERESCAPECORE"};
// "_ISTRAT" needs its own entry because a name ending in it does not end in "_STRAT". A prefix and
// a suffix may share characters, so "PLAYERWARP_STRAT" matches on both sides.
constexpr std::array<std::string_view, 3> kPlayerMapSuffixes = {"_STRAT", "_ISTRAT", "_INIT"};

// Any name not listed here is started as a level by enter_start_map, so a new front-end map needs
// an entry here as well as a branch there.
constexpr std::array<std::string_view, 8> kFrontEndMaps = {"BOOT",     "TITLEMAP",  "INTROMAP",
                                                           "GAMEOVER", "CONTMAP",   "PLANETSELECT",
                                                           "CONTINUE", "CREDITSMAP"};

// Runs in the initialiser list to size the pool, so a missing constant ends construction before
// any object storage exists. The first value listed under the name is the one used.
size_t object_capacity(const assets::SymbolMap& symbols) {
  const std::vector<uint32_t>& values = symbols.find("NUMBER_AL");
  if (values.empty()) throw std::runtime_error("missing game constant: NUMBER_AL");
  return values.front();
}

TrigTables loaded_trig_tables(const assets::RomImage& rom, const assets::SymbolMap& symbols) {
  TrigTables tables;
  tables.load(rom, symbols);
  return tables;
}

// `prefix` selects the end of the name to test: true for its start, false for its tail.
bool any_matches(std::string_view name, std::span<const std::string_view> parts, bool prefix) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) {
    return prefix ? name.starts_with(part) : name.ends_with(part);
  });
}

}  // namespace

// Members are built in declaration order, which the list relies on: the map machine needs the
// pool, and the scheduler needs both. The body then binds the names before it runs any cartridge
// routine, because the boot steps call through the bound addresses.
GameSimulation::GameSimulation(const assets::RomImage& rom_image,
                               const assets::SymbolMap& symbol_map,
                               const std::string& start_map_name,
                               std::span<const uint8_t> cartridge_ram, bool native_map_init)
    : rom(&rom_image),
      symbols(&symbol_map),
      pool(object_capacity(symbol_map), choose_object_memory_layout(symbol_map)),
      map_vm(rom_image, MapDatabase(rom_image, symbol_map), pool, &symbol_map),
      scheduler(symbol_map, pool, map_vm, kStrategyInstructionLimit),
      trig(loaded_trig_tables(rom_image, symbol_map)),
      particles(rom_image, symbol_map) {
  dust.reset();
  bind_symbol_rows(SymbolPass::kRequired);
  // Taken before bind_ov_edition makes the second campaign's set active, so that the first set
  // remains available for switching back.
  planet_map1_routines = active_planet_map_routines();
  // The optional names of both editions; none of them can fail, so one pass serves for all.
  bind_symbol_rows(SymbolPass::kOptional);
  const std::vector<uint32_t>& rng_mode = symbols->find("RNGMODE");
  // True only when "PLANETSEQ2_L" is absent and "RNGMODE" is either absent or not 2.
  palette_flashes_use_rand =
      optional_rom_symbol("PLANETSEQ2_L") == 0 && (rng_mode.empty() || rng_mode.front() != 2);
  collect_player_map_strategies();
  find_credits_resume_point();
  // The presence of this one ROM name is the edition test. It has to be settled before the boot,
  // whose steps branch on ov_rom.
  if (optional_rom_symbol("PLANETSEQ2_L") != 0) bind_ov_edition();
  boot_cartridge(cartridge_ram);
  enter_start_map(start_map_name, native_map_init);
}

GameSimulation::~GameSimulation() = default;

void GameSimulation::collect_player_map_strategies() {
  for (const auto& [name, addresses] : symbols->entries()) {
    if (!any_matches(name, kPlayerMapPrefixes, true) ||
        !any_matches(name, kPlayerMapSuffixes, false)) {
      continue;
    }
    for (const uint32_t address : addresses) {
      // Keeps ROM addresses only: $018000 passes, $010000 fails for lack of bit 15, and $7E8000
      // has bit 15 but lies in work RAM. A name with several addresses can add several entries.
      if ((address & 0x8000U) != 0 && address < 0x7E0000U) player_map_strategies.push_back(address);
    }
  }
}

// The retail image lacks "CREDSTUFF", the point where the ending hands over to the credits: it
// is the instruction after the ending's long call of "ENDSEQ_L".
void GameSimulation::find_credits_resume_point() {
  // An address already bound from the symbol map wins over the scan, and without the ending's own
  // address there is nowhere to start. Zero means not bound.
  if (credstuff_address != 0 || end_game_seq_address == 0) return;
  const uint32_t end_sequence = optional_rom_symbol("ENDSEQ_L");
  if (end_sequence == 0) return;
  // The long call stores its 24-bit target low byte first, so a target of $03A1B2 is searched for
  // as 22 B2 A1 03.
  const std::array<uint8_t, 4> call = {kLongCallOpcode, static_cast<uint8_t>(end_sequence),
                                       static_cast<uint8_t>(end_sequence >> 8),
                                       static_cast<uint8_t>(end_sequence >> 16)};
  // The scan stops at the end of the image: a symbol there must not fail construction.
  const auto byte_at = [this](uint32_t address) -> std::optional<uint8_t> {
    try {
      return rom->read8(address);
    } catch (const std::out_of_range&) {
      return std::nullopt;
    }
  };
  for (uint32_t i = 0; i < kCreditsScanBytes; ++i) {
    bool match = true;
    for (uint32_t k = 0; k < call.size() && match; ++k) {
      const std::optional<uint8_t> byte = byte_at(end_game_seq_address + i + k);
      if (!byte) return;
      match = *byte == call[k];
    }
    if (match) {
      // Skips the opcode and its three operand bytes: a match at offset 5 gives the ending's
      // address plus 9. Without a match the address stays 0.
      credstuff_address = end_game_seq_address + i + 4;
      return;
    }
  }
}

void GameSimulation::bind_ov_edition() {
  ov_rom = true;
  do_bgm_intro_address = rom_symbol("DO_BGM_FITUNL");
  planet_count = 31;
  bind_symbol_rows(SymbolPass::kOvEdition);
  const std::vector<uint32_t>& title = symbols->find("BG_TITLEI");
  const std::vector<uint32_t>& lists = symbols->find("BGLISTS");
  // The offset is a 16-bit distance within one bank, so it is taken only when both names share a
  // bank: $0A9234 minus $0A9200 gives $0034. Otherwise it stays 0.
  if (!title.empty() && !lists.empty() && (title.front() >> 16) == (lists.front() >> 16)) {
    title_background_offset = static_cast<uint16_t>(title.front() - lists.front());
  }
  const auto work_ram = [this](const std::string& name) { return optional_ram_symbol(name); };
  irq_palette_cycles = ov_irq_palette_cycles(work_ram);
  title_palette_cycle = ov_title_palette_cycle(work_ram);
  planet_map2_routines = second_planet_map_routines();
  // Checked once everything is bound and before the boot, so an incomplete symbol map ends
  // construction instead of leaving gaps for later calls.
  if (!ov_symbols_complete() || !planet_map2_complete()) {
    throw std::runtime_error("Zorvane OV map 2 symbols are incomplete");
  }
  select_planet_campaign(true);
}

// Each call starts from fresh registers and drops those the routine leaves, so routines pass
// results to one another only through console memory.
void GameSimulation::call_routine(uint32_t routine, uint64_t limit, bool service_transfers,
                                  uint16_t x) {
  Wdc65816Registers registers = rom_call_registers(0, x);
  map_vm.call_native_routine(routine, registers, limit, service_transfers);
}

// The order matters: the saved RAM and seed values go in before the cartridge's initialise
// routine, the lives after it so that it cannot overwrite them, and the player last, once memory
// and tables are set up.
void GameSimulation::boot_cartridge(std::span<const uint8_t> cartridge_ram) {
  call_routine(rom_symbol("COPY_TO_0101_L"), 5'000'000);
  if (ov_rom) {
    initialize_ov_save_ram(cartridge_ram);
    map_vm.write_native_word(ram_symbol("RAND"), 0xE528);
    map_vm.write_native_byte(machinetype_address, 10);
    map_vm.write_native_byte(ram_symbol("PLAYERB_HP"), 100);
    map_vm.write_native_byte(ram_symbol("PLAYERW_HP"), 100);
  } else if (!cartridge_ram.empty()) {
    throw std::invalid_argument("cartridge RAM supplied for a retail Zorvane simulation");
  }

  call_routine(initialise_l_address, 5'000'000);
  if (ov_rom) {
    map_vm.write_native_byte(lives_address, 4);
    for (const char* name : {"LIVESTWO", "LIVESTHREE", "LIVESFOUR", "LIVESFIVE"}) {
      // The lookup returns 0 for an absent name, which is skipped so that nothing is written to
      // address 0.
      if (const uint32_t address = optional_ram_symbol(name); address != 0) {
        map_vm.write_native_byte(address, 4);
      }
    }
  }

  map_vm.write_native_byte(firstdnld_address, 1);
  call_routine(do_bgm_init_address, 20'000'000);
  map_vm.write_native_byte(ram_symbol("OBJSEL"), 3);
  call_routine(rom_symbol("INIT_SPRITES_L"), 5'000'000, true);
  upload_sprite_palette();

  call_routine(rom_symbol("GAMECLIPWINDOW_L"), 1'000'000);
  call_routine(rom_symbol("INITPELLIO3D_L"), 5'000'000);
  const uint32_t depth_table = ram_symbol("M_DEPTHTABLE");
  // The edition is tested first because darkmode_address can be 0 on the retail image.
  const bool dark = ov_rom && (map_vm.read_native_byte(darkmode_address) & 0x01) != 0;
  // The word holds only the low 16 bits of the table's address: with "DEPTHTABLES" at $02C000 it
  // becomes $C010, or $C01C in dark mode.
  map_vm.write_native_word(depth_table,
                           static_cast<uint16_t>(rom_symbol("DEPTHTABLES") + (dark ? 0x1C : 0x10)));
  call_routine(rom_symbol("INITMEM_L"), 1'000'000);

  create_player();
}

// The cartridge's sprite colours go to palette entries 128-255.
void GameSimulation::upload_sprite_palette() {
  const std::vector<uint32_t>& palette = symbols->find("SPRITEPAL");
  if (palette.empty()) throw std::runtime_error("missing game RAM symbol: SPRITEPAL");
  std::array<uint16_t, 128> colours{};
  for (uint32_t i = 0; i < colours.size(); ++i) {
    // Colours are two bytes each, so the last one, index 127, is read at offset 254.
    colours[i] = map_vm.read_native_word(palette.front() + 2 * i);
  }
  map_vm.bridge().write_cgram(128, colours);
}

// The player map makes the player and its three companions; the strategy set-up then makes the
// dummy object the strategies hang their shared state on.
void GameSimulation::create_player() {
  map_vm.start(rom_symbol("MAPP"), 0);
  map_vm.advance_distance(1);
  // The count covers the whole pool, so this also requires that nothing was created before the
  // player map ran.
  if (!map_vm.ended() || pool.active_count() != 4) {
    throw std::runtime_error("original player map did not create four objects");
  }
  // Relies on the player being the first active handle. The cartridge knows objects by record
  // pointer, so the handle is converted before it is stored in both pointer variables, ahead of
  // the strategy set-up that also receives it in X.
  player_handle = pool.active_handles().front();
  const uint16_t player = map_vm.original_object_pointer(player_handle);
  map_vm.write_native_word(ram_symbol("PLAYPT"), player);
  map_vm.write_native_word(internalplaypt_address, player);
  call_routine(rom_symbol("INITGAME_STRATS_L"), 5'000'000, false, player);
  if (pool.active_count() < 5 || map_vm.read_native_word(ram_symbol("DUMMYOBJ")) == 0) {
    throw std::runtime_error("original strategy initialization did not create its dummy object");
  }
  call_routine(rom_symbol("SETGAMEPAL_L"), 1'000'000);
}

void GameSimulation::enter_start_map(const std::string& start_map_name, bool native_map_init) {
  const std::string map = assets::symbol_name(start_map_name);
  const bool level =
      std::find(kFrontEndMaps.begin(), kFrontEndMaps.end(), map) == kFrontEndMaps.end();
  if (level) {
    if (ov_rom) {
      const uint8_t health = map_vm.read_native_byte(ram_symbol("PLAYERB_HP"));
      map_vm.write_native_byte(m_playerb_hpact_address, health);
      // Health of 100 gives 104 here; the sum is cut to one byte, so 252 or more would wrap round.
      map_vm.write_native_byte(m_playerb_hp_address, static_cast<uint8_t>(health + 4));
      map_vm.write_native_byte(m_doboostmeter_address,
                               map_vm.read_native_byte(ram_symbol("DOBOOSTMETER")));
    }
    if (native_map_init) {
      configure_route_for_map(start_map_name);
      initialize_native_map(rom_symbol(start_map_name));
    } else {
      start_map(start_map_name);
      configure_route_for_map(start_map_name);
    }
  }

  // These writes follow the level start, so they replace whatever it left in the same variables.
  map_vm.write_native_word(levelfinished_address, 0);
  map_vm.write_native_byte(framec_address, 3);
  map_vm.write_native_byte(framerate_address, 3);
  // The two scroll tables the line-scroll transfers read from.
  const uint32_t first_scroll = ram_symbol("HDMABG2HOFS1");
  map_vm.write_native_word(first_scroll, static_cast<uint16_t>(ram_symbol("XHDMA_BG2HOFS1")));
  map_vm.write_native_word(hdmabg2hofs2_address,
                           static_cast<uint16_t>(ram_symbol("XHDMA_BG2HOFS2")));
  // Taken after the map start, so the list includes objects the start has already created as well
  // as the player's.
  tracked_handles = pool.active_handles();

  // The screen entries come last, so they run on the frame and scroll values set above and may
  // replace them. The comparison uses the converted name, while level starts receive the name as
  // given.
  if (map == "BOOT") {
    enter_pregame_menu();
  } else if (map == "INTROMAP") {
    enter_intro();
  } else if (map == "TITLEMAP") {
    enter_title();
  } else if (map == "GAMEOVER") {
    enter_game_over();
  } else if (map == "CONTMAP") {
    enter_controls(GameFlowState::kControlsTestFlight, 0);
  } else if (map == "PLANETSELECT") {
    start_initial_route();
  } else if (map == "CONTINUE") {
    enter_continue_screen();
  } else if (map == "CREDITSMAP") {
    enter_credits();
  }
  // A level map keeps the default flow state: in a level.
}

}  // namespace zorvane::simulation
