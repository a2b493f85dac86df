// A synthetic cartridge that the game simulation boots: its symbol text names every ROM and RAM
// location construction binds (retail or enhanced edition), with stub routines that return the
// way their callers expect (RTL; RTS for the near routines), a player map that makes the player
// and its three companions, a strategy set-up that makes the dummy object, and real sine tables.
//
//   const testing::GameCartridgeImage image =
//       testing::GameCartridge::retail()
//           .replace("INITMEM_L", "LDA #$01\nSTA $7E9000\nRTL")  // any routine, assembled
//           .without("RAND")                                    // any name
//           .build();
//   simulation::GameSimulation game(image.rom, image.symbols, "BOOT", {}, true);
//
// Routines are entered with P = $24 (8-bit accumulator, 16-bit index registers) and DB = $00,
// so replacement code reaches RAM variables with long addresses ("STA $7E9000") or through the
// low-RAM mirror below $2000. The image is four 32 KiB banks.
//
// The enhanced edition's menu task draws one frame per pass of its loop at "SELF" while the byte
// "TEST_MENU_CHOICE" is 0; 1 chooses START GAME (on to "RESTART", then "BRIEFING_L"), other
// values return from the task (see add_ov_menu).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "tests/support/assembly_kit.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::testing {

struct GameCartridgeImage {
  assets::RomImage rom;
  std::string symbol_text;
  assets::SymbolMap symbols;
};

class GameCartridge {
 public:
  static constexpr size_t kObjectCapacity = 32;  // NUMBER_AL
  static constexpr uint32_t kFirstRamVariable = 0x7E9000;

  // The retail game's symbol set, object records of 56 bytes.
  static GameCartridge retail();
  // The enhanced edition: the retail names plus its own (the OV-only bindings, the second
  // planet map, the palette cycles, "PLANETSEQ2_L"), object records of 57 bytes.
  static GameCartridge ov();

  // Assembles `text` at a fresh ROM address and makes it the only address of `name` (adding
  // the name when it is new). The code ends as its callers expect: RTS for the near routines,
  // RTL for the others.
  GameCartridge& replace(const std::string& name, std::string_view text,
                         CpuMode mode = CpuMode::kWideIndex);
  // Places `bytes` at a fresh ROM address as the only address of `name` (tables, map scripts).
  GameCartridge& data(const std::string& name, std::span<const uint8_t> bytes);
  // Compresses `output` (1 to 65,535 bytes) into the game's crunched format and places the stream
  // so that `name` is the address just past its end, where the decompressor starts reading.
  GameCartridge& crunched(const std::string& name, std::span<const uint8_t> output);
  // The same in bank $00 ($8000-$FFFF), where 16-bit ROM pointers such as shape headers point.
  GameCartridge& low_data(const std::string& name, std::span<const uint8_t> bytes);
  // Replaces the player map "MAPP" with one that makes `count` objects and ends.
  GameCartridge& player_map_objects(size_t count);
  // Gives `name` exactly these addresses, in this order; an empty list drops the name.
  GameCartridge& addresses(const std::string& name, std::vector<uint32_t> list);
  GameCartridge& without(const std::string& name) { return addresses(name, {}); }
  // One more address for `name`, after those it has.
  GameCartridge& symbol(const std::string& name, uint32_t address);

  bool has(const std::string& name) const;
  // The first address of `name`; std::out_of_range when the name is absent.
  uint32_t address_of(const std::string& name) const;
  // The image being built, for tests that poke bytes directly.
  CartridgeKit& kit() { return kit_; }

  GameCartridgeImage build() const;

 private:
  GameCartridge();

  struct Entry {
    std::string name;
    std::vector<uint32_t> addresses;
  };

  Entry* find(const std::string& name);
  const Entry* find(const std::string& name) const;
  // Fresh space: ROM in banks $01-$03, ROM in bank $00 (below $10000, so RAM lookups accept
  // it), work RAM from kFirstRamVariable, and cartridge RAM in bank $70.
  uint32_t allocate_rom(size_t size);
  uint32_t allocate_low_rom(size_t size);
  uint32_t allocate_ram(size_t size);
  uint32_t allocate_cartridge_ram();
  uint32_t place_rom(const std::string& name, std::span<const uint8_t> bytes, bool low);
  void add_editions_names(bool ov);
  // The enhanced edition's menu task. "KIROY_CONTINUE_L" jumps to its frame loop at "SELF",
  // which adds one to "TEST_MENU_FRAMES" and comes back to "SELF" while the byte
  // "TEST_MENU_CHOICE" is 0, goes to "RESTART" (START GAME) when it is 1 and returns for any
  // other value. "RESTART" goes on to "BRIEFING_L", or returns when the choice is 3.
  void add_ov_menu();

  CartridgeKit kit_;
  std::vector<Entry> entries_;
  uint32_t next_rom_;
  uint32_t next_low_rom_;
  uint32_t next_ram_;
  uint32_t next_cartridge_ram_;
  uint32_t object_strategy_ = 0;  // the player map objects' strategy: returns at once
};

// The map script records of the player map: `count` objects, then the end of the script.
std::vector<uint8_t> player_map_script(size_t count, uint32_t strategy);

// The route table "STAGEPATHS": twelve route offsets (all 0 until a route starts), then the
// records in the order they are added. Offsets count from the table's start.
//
//   StagePaths paths;
//   paths.start_route(0).stage({.planet = 2, .map = 0x018000}).end();
//   cartridge.data("STAGEPATHS", paths.bytes());
class StagePaths {
 public:
  struct Stage {
    uint8_t planet = 0;
    uint32_t map = 0;  // bank and address; the table keeps bit 15 as given
    uint8_t message = 0;
    uint8_t level = 0;
    size_t points = 0;  // path points before the $FFFF end
  };
  static constexpr uint8_t kRoutes = 12;

  StagePaths();
  // The offset of the next record.
  uint16_t here() const { return static_cast<uint16_t>(bytes_.size()); }
  StagePaths& start_route(uint8_t route);
  StagePaths& stage(const Stage& stage);
  StagePaths& stage_without_end(const Stage& stage);  // its path runs on into what follows
  StagePaths& jump(uint16_t offset);
  StagePaths& choice(uint16_t slot);
  StagePaths& end();
  StagePaths& record_type(uint8_t type);  // a lone type byte
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void word(uint16_t value);
  std::vector<uint8_t> bytes_;
};

}  // namespace zorvane::testing
