/*
 * Translates the flow state and the current background into one settings value, then copies that
 * value into the renderer's options. Keeping the two steps apart lets the choice be made and
 * compared without a renderer.
 */
#include "app/driver/frame/background_frame_settings.h"

#include "render/scene/recording_background_renderer.h"

namespace zorvane::app {

using simulation::GameFlowState;

BackgroundFrameSettings background_frame_settings(const BackgroundFrameInputs& in) {
  const bool menu = in.flow == GameFlowState::kOvPregameMenu;
  const bool game_over = in.flow == GameFlowState::kGameOver;
  const ShownBackground& shown = in.shown;
  BackgroundFrameSettings s;
  s.credits = shown.credits && !in.ov;
  s.game_over = game_over;
  s.menu_tag = menu || (in.environment_sky && game_over);
  s.menu_environment = menu && in.environment_sky;
  // The menu and the enhanced edition both force 0, even when this background is the current one.
  s.bg2_value = !menu && shown.bg_3_5 && !in.ov ? 256 : 0;
  // Space backgrounds cast no floor shadows, except the two whose clouds lie over a planet.
  s.bg2_shadow = !in.shadowless_background || shown.bg_1_4 || shown.bg_1_14;
  // The enhanced edition binds none of the surface-band backgrounds.
  if (in.ov) return s;
  // The first match wins, so bg_2_2 takes precedence; with no match the pair stays {0, 0}.
  if (shown.bg_2_2) {
    s.bg2_pair = {416, 480};
  } else if (shown.bg_2_5 || shown.bg_3_6 || shown.bg_1_5) {
    s.bg2_pair = {376, 496};
  }
  return s;
}

// The two sides name their options differently, so this list is what ties them together:
// sky_source_min, for example, takes bg2_value.
void apply_background_frame_settings(const BackgroundFrameSettings& settings,
                                     render::RecordingBackgroundRenderer& renderer) {
  renderer.terrain_scatter = settings.credits;
  renderer.terrain_scatter_all = settings.game_over;
  renderer.tag_background = settings.menu_tag;
  renderer.text_outline = settings.menu_environment;
  renderer.sky_source_min = settings.bg2_value;
  renderer.floor_memory = settings.bg2_shadow;
  renderer.surface_rows = settings.bg2_pair;
}

}  // namespace zorvane::app
