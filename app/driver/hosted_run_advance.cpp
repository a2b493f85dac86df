/*
 * Plays a simulation forward one empty-input tick at a time until a stopping rule or a pending
 * quit ends the loop, and separately lays the pre-game menu over a level. After each tick the loop
 * reads meters and dialogue into a probe and hands it to the rule, which keeps its counts between
 * calls, so one rule object serves one advance.
 */
#include "app/driver/hosted_run_advance.h"

#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

constexpr uint32_t kQuitCheckInterval = 16;

AdvanceProbe probe(const simulation::GameSimulation& game) {
  const simulation::DialogueState dialogue = game.dialogue_state();
  return {.meters_shown = game.peek_meter_state().meters_visible,
          .dialogue_shown = dialogue.visible && dialogue.speaking,
          .speaker = dialogue.portrait};
}

}  // namespace

bool HostedAdvanceRule::after_tick(uint32_t tick, const AdvanceProbe& probe) {
  if (probe.meters_shown) {
    if (!meters_from_) meters_from_ = tick;
    if (probe.dialogue_shown && !stop_after_ && last_speaker_ != probe.speaker) {
      last_speaker_ = probe.speaker;
      // If the fourth change comes at tick 100, this holds 112: tick 112 is still played and is
      // the last.
      if (++speaker_changes_ == kSpeakerChanges) stop_after_ = tick + kTicksAfterSpeakers;
    }
  }
  if (stop_after_ && tick >= *stop_after_) return false;
  if (meters_from_ && tick - *meters_from_ >= kTicksAfterMeters) return false;
  // Ticks count from 0, so the last one played is 2398, which makes 2399 in all.
  return tick + 1 < kMostTicks;
}

HostedAdvanceResult advance_hosted_run(simulation::GameSimulation& game,
                                       const std::function<bool()>& quit_pending) {
  game.set_god_mode(true);
  HostedAdvanceRule rule;
  HostedAdvanceResult result;
  for (uint32_t tick = 0;; ++tick) {
    if (tick % kQuitCheckInterval == 0 && quit_pending && quit_pending()) {
      result.abandoned = true;
      return result;
    }
    game.tick({});
    result.ticks = tick + 1;
    if (!rule.after_tick(tick, probe(game))) return result;
  }
}

void enter_menu_preview(simulation::GameSimulation& game, bool god_mode_setting) {
  game.set_god_mode(god_mode_setting);
  game.runtime_options_running = true;
  game.menu_toggle_request = true;
  game.pregame_row = simulation::row_id(simulation::MenuRow::kPreview);
  game.pregame_page = simulation::PregamePage::kMain;
}

}  // namespace zorvane::app
