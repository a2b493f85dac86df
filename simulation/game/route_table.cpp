// The route table "STAGEPATHS" and the two ways routes are numbered. A route is a chain of
// records in ROM: stages (with the planet, the level map, the briefing message and the ship's
// path on the map), jumps, and choices that follow a slot of the RAM table "ROUTES". The table
// turns a route and a stage number into the address of the level map and leaves the stage's
// variables in RAM for the planet map and the briefing.
#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kRouteCount = 12;
constexpr uint32_t kRecordLimit = 512;
constexpr uint32_t kPathPointLimit = 128;
constexpr uint32_t kPathPointBytes = 4;
constexpr uint16_t kPathEnd = 0xFFFF;
constexpr uint16_t kLastChoiceSlot = 7;

enum RecordType : uint8_t { kEnd = 0, kJump = 1, kChoice = 2, kStage = 3 };

// A stage record after its type byte: two bytes the game does not read, then these.
constexpr uint32_t kStagePlanet = 3;
constexpr uint32_t kStageMap = 4;
constexpr uint32_t kStageBank = 6;
constexpr uint32_t kStageMessage = 7;
constexpr uint32_t kStageLevel = 8;
constexpr uint32_t kStagePath = 9;

constexpr uint32_t kMapRomBit = 0x8000;  // level maps lie in the upper half of their bank

// "LEVEL" + route digit + "_" + stage digit.
constexpr size_t kLevelNameLength = 8;
constexpr char kRetailLastRoute = '3';
constexpr char kOvLastRoute = '7';
constexpr uint8_t kFirstSecondCampaignRoute = 4;
constexpr uint8_t kFirstCampaignStartRoute = 1;  // level route 0 in the planet map's numbering

}  // namespace

uint32_t GameSimulation::resolve_route_stage(uint16_t stage) {
  const uint8_t route = ram_byte(whichroute_address);
  if (route >= kRouteCount) throw std::runtime_error("planet route index is outside STAGEPATHS");
  const uint32_t table = stagepaths_address;
  uint32_t record = table + rom->read16(table + 2U * route);
  for (uint32_t visited = 0;; ++visited) {
    if (visited == kRecordLimit) {
      throw std::runtime_error("planet route traversal exceeded its record limit");
    }
    switch (rom->read8(record)) {
      case kEnd:
        throw std::runtime_error("planet route ended before the requested stage");
      case kJump:
        record = table + rom->read16(record + 1);
        break;
      case kChoice: {
        const uint16_t slot = rom->read16(record + 1);
        if (slot > kLastChoiceSlot || (slot & 1U) != 0) {
          throw std::runtime_error("invalid planet route-choice slot");
        }
        record = table + ram_word(routes_address + slot);
        break;
      }
      case kStage: {
        const uint16_t map = rom->read16(record + kStageMap);
        const uint8_t bank = rom->read8(record + kStageBank);
        set_ram_byte(currentplanet_address, rom->read8(record + kStagePlanet));
        set_ram_byte(newmap_address, static_cast<uint8_t>(map));
        set_ram_byte(newmap_address + 1, static_cast<uint8_t>((map >> 8) | 0x80U));
        set_ram_byte(newmap_address + 2, bank);
        set_ram_byte(kestovmsg_address, rom->read8(record + kStageMessage));
        set_ram_byte(currentlevel_address, rom->read8(record + kStageLevel));
        if (stage == 0) return (uint32_t{bank} << 16) | map | kMapRomBit;
        uint32_t point = record + kStagePath;
        uint32_t checked = 0;
        while (checked < kPathPointLimit && rom->read16(point) != kPathEnd) {
          point += kPathPointBytes;
          ++checked;
        }
        if (checked == kPathPointLimit) {
          throw std::runtime_error("unterminated planet path geometry");
        }
        record = point + 2;
        --stage;
        break;
      }
      default:
        throw std::runtime_error("unknown planet path record");
    }
  }
}

void GameSimulation::swap_route_numbering() {
  const uint8_t route = ram_byte(whichroute_address);
  if (route <= 1) set_ram_byte(whichroute_address, route ^ 1U);
}

uint32_t GameSimulation::selected_route_stage(uint16_t stage) {
  if (route_active) return resolve_route_stage(stage);
  const uint8_t route = ram_byte(whichroute_address);
  swap_route_numbering();
  try {
    const uint32_t map = resolve_route_stage(stage);
    set_ram_byte(whichroute_address, route);
    return map;
  } catch (...) {
    set_ram_byte(whichroute_address, route);
    throw;
  }
}

void GameSimulation::configure_route_for_map(const std::string& name) {
  if (name.size() < kLevelNameLength) return;
  const std::string upper = assets::symbol_name(name);
  const char last_route = ov_rom ? kOvLastRoute : kRetailLastRoute;
  if (!upper.starts_with("LEVEL") || upper[5] < '1' || upper[5] > last_route || upper[6] != '_' ||
      upper[7] < '1' || upper[7] > '9') {
    return;
  }
  const auto route = static_cast<uint8_t>(upper[5] - '1');
  const auto stage = static_cast<uint16_t>(upper[7] - '1');
  route_stage = stage;
  if (ov_rom) select_planet_campaign(route >= kFirstSecondCampaignRoute);
  set_ram_word(stage_address, stage);
  set_ram_byte(currentlevel_address, route);
  set_ram_byte(whichroute_address, route);
  if (actualroute_address != 0) set_ram_byte(actualroute_address, route);
  // Only the stage's variables are wanted: the walk runs in the planet map's numbering and the
  // level numbering is put back after it.
  swap_route_numbering();
  resolve_route_stage(stage);
  set_ram_byte(whichroute_address, route);
  route_active = false;
}

void GameSimulation::start_initial_route() {
  run_routine(initialise_l_address, 5'000'000, false);
  if (ov_rom) {
    select_planet_campaign(true);
    set_ram_byte(whichroute_address, kFirstSecondCampaignRoute);
  }
  run_routine(initplanets_l_address, 5'000'000, true);
  swap_route_numbering();
  route_active = true;
  enter_planet_map(true, 0, false);
}

// The OV edition's two campaigns each start at their first route with the cartridge's own
// initialisation of that campaign.
void GameSimulation::switch_planet_campaign(bool second) {
  set_ram_byte(firstdnld_address, 1);
  set_ram_byte(oncewipe_address, 1);
  set_ram_byte(whichroute_address, second ? kFirstSecondCampaignRoute : 0);
  run_routine(second ? initialise_l_address : initialise2_l_address, 5'000'000, true);
  select_planet_campaign(second);
  if (!second) set_ram_byte(whichroute_address, kFirstCampaignStartRoute);
  route_active = true;
  enter_planet_map(true, 0, false);
}

}  // namespace zorvane::simulation
