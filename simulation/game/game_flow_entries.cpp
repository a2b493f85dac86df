// The screen entries the constructor leads into. The front-end, route and level-launch work
// completes them; until then each entry only sets the flow state and phase it leads to, and the
// map starts and the route set-up change nothing, so a new simulation already reports the screen
// of its start map.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

void GameSimulation::set_flow(GameFlowState flow, FrontendPhase phase) {
  flow_state = flow;
  frontend_phase = phase;
}

void GameSimulation::enter_pregame_menu() {
  set_flow(GameFlowState::kPregameMenu, FrontendPhase::kNormal);
}

void GameSimulation::enter_title() {
  set_flow(GameFlowState::kTitle, FrontendPhase::kNormal);
}

void GameSimulation::enter_intro() {
  set_flow(GameFlowState::kIntro, FrontendPhase::kNormal);
}

void GameSimulation::enter_controls(GameFlowState flow, uint8_t /*choice*/) {
  set_flow(flow, FrontendPhase::kControlsBlack);
}

void GameSimulation::enter_game_over() {
  set_flow(GameFlowState::kGameOver, FrontendPhase::kNormal);
}

void GameSimulation::enter_continue_screen() {
  set_flow(GameFlowState::kContinueScreen, FrontendPhase::kContinueFadingIn);
}

void GameSimulation::enter_credits() {
  set_flow(GameFlowState::kCredits, FrontendPhase::kNormal);
}

void GameSimulation::start_initial_route() {
  set_flow(GameFlowState::kPlanetMapFirstEntry, FrontendPhase::kPlanetMapFadingIn);
}

void GameSimulation::configure_route_for_map(const std::string& /*name*/) {}

void GameSimulation::initialize_native_map(uint32_t /*map*/) {}

void GameSimulation::start_map(const std::string& /*name*/) {}

}  // namespace zorvane::simulation
