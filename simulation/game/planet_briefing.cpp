// The briefing after a planet is chosen: its screen's characters and tile map loaded into video
// memory, and its two texts (the stage's message and the planet's name) found in the
// cartridge's message table, ready to be typed letter by letter.
#include <vector>

#include "assets/decrunch.h"
#include "assets/rom_image.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint16_t kKeptMapRows = 0xA400;  // the map rows the briefing keeps, moved to kKeptPlace
constexpr size_t kKeptBytes = 640;
constexpr uint16_t kClearedStart = 0xA040;
constexpr size_t kClearedBytes = 12'288;
constexpr uint16_t kBriefingCharacters = 0xD040;
constexpr size_t kBriefingCharacterBytes = 4096;
constexpr uint16_t kBriefingMap = 0xF800;
constexpr size_t kBriefingMapBytes = 2048;
constexpr uint16_t kBriefingMapTileOffset = 2;
constexpr uint16_t kKeptPlace = 0xD840;

constexpr uint32_t kLayer1MapRegister = 0x2107;
constexpr uint8_t kBriefingLayer1Map = 0x2C;
constexpr int16_t kBriefingScrollY = -40;
constexpr uint32_t kMainScreenLayers = 0x212C;
constexpr uint8_t kLayers1And2 = 0x03;

constexpr uint32_t kLongestText = 255;

}  // namespace

void GameSimulation::prepare_planet_briefing_graphics() {
  Wdc65816& console = map_vm.bridge();
  const auto& vram = console.ppu_state().vram;
  const std::vector<uint8_t> kept(vram.begin() + kKeptMapRows,
                                  vram.begin() + kKeptMapRows + kKeptBytes);
  console.write_vram(kClearedStart, std::vector<uint8_t>(kClearedBytes, 0));

  std::vector<uint8_t> characters = assets::decrunch_reverse(*rom, dogccr_address).bytes;
  characters.resize(kBriefingCharacterBytes, 0);
  console.write_vram(kBriefingCharacters, characters);

  std::vector<uint8_t> map = assets::decrunch_reverse(*rom, dogpcr_address).bytes;
  map.resize(kBriefingMapBytes, 0);
  for (size_t i = 0; i < map.size(); i += 2) {
    const auto entry = static_cast<uint16_t>((map[i] | (map[i + 1] << 8)) + kBriefingMapTileOffset);
    map[i] = static_cast<uint8_t>(entry);
    map[i + 1] = static_cast<uint8_t>(entry >> 8);
  }
  console.write_vram(kBriefingMap, map);
  console.write_vram(kKeptPlace, kept);

  set_ram_byte(kLayer1MapRegister, kBriefingLayer1Map);
  console.set_bg1_scroll(0, kBriefingScrollY);
  set_ram_byte(kMainScreenLayers, kLayers1And2);
}

void GameSimulation::begin_planet_briefing() {
  // Message m is entry m - 1 of the table: an offset in the table's bank, the text two bytes on.
  const auto message = [this](uint8_t number) -> uint32_t {
    if (number == 0) return 0;
    const auto offset = static_cast<uint16_t>(rom->read16(messages_address + 2U * number - 2) + 2);
    return (messages_address & 0xFF0000U) | offset;
  };
  // The letters after the text's first byte, up to its end.
  const auto length = [this](uint32_t text) -> uint8_t {
    if (text == 0) return 0;
    uint32_t count = 0;
    while (count < kLongestText && ram_byte(text + 1 + count) != 0) ++count;
    return static_cast<uint8_t>(count);
  };
  briefing_text_1 = message(ram_byte(kestovmsg_address));
  const uint8_t planet = ram_byte(currentplanet_address);
  briefing_text_2 = planet < planet_count ? message(rom->read8(planetnames_address + planet)) : 0;
  briefing_length_1 = length(briefing_text_1);
  briefing_length_2 = length(briefing_text_2);
  briefing_shown_1 = 0;
  briefing_shown_2 = 0;
  briefing_delay = 0;
  briefing_type_step = 0;
  briefing_done_ticks = 0;
  briefing_exit_countdown = 0;
  briefing_active = true;
}

}  // namespace zorvane::simulation
