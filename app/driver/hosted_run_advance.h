// Menu-preview and layout-editor runs show a level behind the menu or the editor. Before the
// first frame the level is played on with empty input until it shows something worth seeing:
// the HUD meters, and a few turns of the radio dialogue.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// What the advance looks at after each tick.
struct AdvanceProbe {
  bool meters_shown = false;
  bool dialogue_shown = false;  // the box is up and someone speaks
  uint8_t speaker = 0;
};

// When to stop: after 2399 ticks; 720 ticks after the meters first show; or 12 ticks after the
// fourth change of speaker while the meters show. A speaker counts as a change when it differs
// from the last one seen, so the first speaker is the first change.
class HostedAdvanceRule {
 public:
  static constexpr uint32_t kMostTicks = 2399;
  static constexpr uint32_t kTicksAfterMeters = 720;
  static constexpr uint32_t kSpeakerChanges = 4;
  static constexpr uint32_t kTicksAfterSpeakers = 12;

  // After tick `tick` (counted from 0): true while the advance goes on.
  bool after_tick(uint32_t tick, const AdvanceProbe& probe);

 private:
  std::optional<uint32_t> meters_from_;
  std::optional<uint8_t> last_speaker_;
  uint32_t speaker_changes_ = 0;
  std::optional<uint32_t> stop_after_;
};

struct HostedAdvanceResult {
  uint32_t ticks = 0;
  bool abandoned = false;  // a quit arrived: the run is given up
};

// God mode on, then the ticks. `quit_pending` is asked before ticks 0, 16, 32, ...; when it says
// yes the advance ends at once as abandoned.
HostedAdvanceResult advance_hosted_run(simulation::GameSimulation& game,
                                       const std::function<bool()>& quit_pending);

// The pre-game menu over the advanced level: the options run over the game with PREVIEW on and
// the cursor on that row of the main page; god mode back as the settings have it.
void enter_menu_preview(simulation::GameSimulation& game, bool god_mode_setting);

}  // namespace zorvane::app
