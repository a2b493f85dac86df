// Where the running game is: the screen (flow state) and the native pre-game menu's page. Both
// are saved with the game state and checked on load, so the numbers are fixed for good; the step
// inside a screen is GameSimulation::FrontendPhase.
#pragma once

#include <cstdint>

namespace zorvane::simulation {

enum class GameFlowState : uint32_t {
  kPregameMenu = 0,    // the native pre-game menu
  kTitle = 1,          // the cartridge's title screen
  kOvPregameMenu = 2,  // the enhanced edition's own menu, run as a resumable ROM task
  kIntro = 3,
  kControlsTestFlight = 4,
  kControlsMenu = 5,
  kTraining = 6,
  kPlanetMapFirstEntry = 7,  // route choice
  kPlanetMap = 8,            // between stages: planet selection and briefing
  kLevel = 9,
  kStageResults = 10,
  kGameOver = 11,
  kContinueScreen = 12,
  kCredits = 13,  // credits and the end-game sequence
  kGameEnded = 14,
};

inline constexpr uint32_t kLastGameFlowState = 14;

enum class PregamePage : uint32_t {
  kMain = 0,
  kOptions = 1,
  kTwoDOptions = 2,
  kThreeDOptions = 3,
  kCheats = 4,
  kGlobalEnhancements = 5,
  kStereoscopic = 6,
  kGameUpdates = 7,
};

inline constexpr uint32_t kLastPregamePage = 7;

}  // namespace zorvane::simulation
