// The two campaigns' planet-map routine sets. The active set is seventeen individual address
// fields (the tick calls them by name); a campaign switch copies a whole set over them.
#include <algorithm>
#include <iterator>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

using G = GameSimulation;
using P = PlanetMapRoutines;

// Pairs one field of the routine record with the simulation's field for the same address. Both are
// member pointers, so a loop can copy a set in either direction without naming a routine.
struct PlanetRoutineSlot {
  uint32_t P::*record;
  uint32_t G::*active;
  const char* second_name;  // the second planet map's routine or table
};

// The copies and the completeness test all walk this table, so an address left out of it would be
// neither saved, switched nor checked. The two pointers of a row must name the same routine, or a
// switch would put one routine's address in another's field.
constexpr PlanetRoutineSlot kSlots[] = {
    {&P::initplanets_l, &G::initplanets_l_address, "INITPLANETS_LL"},
    {&P::setup_planets_l, &G::setup_planets_l_address, "SETUP_PLANETS_LL"},
    {&P::setupplanetpal_l, &G::setupplanetpal_l_address, "SETUPPLANETPAL_LL"},
    {&P::copylight, &G::copylight_address, "COPYLIGHT2"},
    {&P::drawplanetsprites, &G::drawplanetsprites_address, "DRAWPLANETSPRITES2"},
    {&P::drawselectedplanet, &G::drawselectedplanet_address, "DRAWSELECTEDPLANET2"},
    {&P::drawplanetincentre, &G::drawplanetincentre_address, "DRAWPLANETINCENTRE2"},
    {&P::clearscreen, &G::clearscreen_address, "CLEARSCREEN2"},
    {&P::dma256screen, &G::dma256screen_address, "DMA256SCREEN2"},
    {&P::switchbuffer_fast, &G::switchbuffer_fast_address, "SWITCHBUFFER2_FAST2"},
    {&P::drawroutename, &G::drawroutename_address, "DRAWROUTENAME2"},
    {&P::drawplanetlines_l, &G::drawplanetlines_l_address, "DRAWPLANETLINES_LL"},
    {&P::undrawplanetlines_l, &G::undrawplanetlines_l_address, "UNDRAWPLANETLINES_LL"},
    {&P::moveshipalongpath, &G::moveshipalongpath_address, "MOVESHIPALONGPATH2"},
    {&P::startplanetpos, &G::startplanetpos_address, "STARTPLANETPOS22"},
    {&P::planetsprs, &G::planetsprs_address, "PLANETSPRS2"},
    {&P::planetpos, &G::planetpos_address, "PLANETPOS2"},
};

}  // namespace

// Reads the fields as they stand, so after a switch it returns the set that was switched to.
PlanetMapRoutines GameSimulation::active_planet_map_routines() const {
  PlanetMapRoutines routines;
  for (const PlanetRoutineSlot& slot : kSlots) routines.*slot.record = this->*slot.active;
  return routines;
}

// An address of 0 in the result counts as missing in planet_map2_complete.
PlanetMapRoutines GameSimulation::second_planet_map_routines() const {
  PlanetMapRoutines routines;
  for (const PlanetRoutineSlot& slot : kSlots) {
    routines.*slot.record = optional_rom_symbol(slot.second_name);
  }
  return routines;
}

// Copies zeros like any other address; completeness has to be settled before the call.
void GameSimulation::load_active_planet_map_routines(const PlanetMapRoutines& routines) {
  for (const PlanetRoutineSlot& slot : kSlots) this->*slot.active = routines.*slot.record;
}

// Tests the stored second set, not the active fields, so the answer is the same in either
// campaign. A single zero address makes it false.
bool GameSimulation::planet_map2_complete() const {
  return std::all_of(std::begin(kSlots), std::end(kSlots), [this](const PlanetRoutineSlot& slot) {
    return planet_map2_routines.*slot.record != 0;
  });
}

// Changes addresses and flags but draws nothing itself.
void GameSimulation::select_planet_campaign(bool second) {
  load_active_planet_map_routines(second ? planet_map2_routines : planet_map1_routines);
  planet_map2_active = second;
  // An address of 0 means there is no such variable to keep in step with planet_map2_active.
  if (map2_address != 0) map_vm.write_native_byte(map2_address, second ? 1 : 0);
}

}  // namespace zorvane::simulation
