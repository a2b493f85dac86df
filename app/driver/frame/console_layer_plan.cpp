/*
 * Answers the console-layer stage's questions about reuse, tags and margins from the arguments
 * alone, so equal inputs give equal answers.
 */
#include "app/driver/frame/console_layer_plan.h"

namespace zorvane::app {

using simulation::GameFlowState;

uint32_t console_reuse_period(uint32_t presentation_fps) {
  if (presentation_fps <= 240) return 1;
  // Rounds fps / 180 up: 241 and 360 give 2, 361 gives 3.
  return (presentation_fps + 179) / 180;
}

bool reuse_console_cache(const ConsoleReuseInputs& in) {
  // The period is tested before the modulo, which also keeps a period of 0 from dividing by zero.
  if (in.gpu_background || in.period < 2 || in.frame % in.period == 0) return false;
  return in.cache_valid && in.cache_size_matches && in.cached == in.wanted;
}

bool uses_console_cache(uint8_t bg_mode, bool in_level) {
  return bg_mode == 1 || (bg_mode == 2 && !in_level);
}

bool console_layers_tagged_background(GameFlowState flow) {
  return flow == GameFlowState::kIntro || flow == GameFlowState::kTraining ||
         flow == GameFlowState::kLevel || flow == GameFlowState::kStageResults;
}

DeferredTags deferred_background_tags(GameFlowState flow) {
  if (console_layers_tagged_background(flow)) return {2, 2};
  return {1, 0};
}

uint32_t deferred_background_margin(const MarginInputs& in) {
  const bool side_screen = in.controls_screen || in.flow == GameFlowState::kContinueScreen;
  // A negative left edge fails both tests, so the cast below sees values of 0 or more.
  if ((in.game_left >= 1 && side_screen) || (in.game_left >= 0 && in.ov_title_background)) {
    return static_cast<uint32_t>(in.game_left);
  }
  return 0;
}

}  // namespace zorvane::app
