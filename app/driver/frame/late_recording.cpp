/*
 * Decides from a frame's plain values whether late layers are to be recorded, and issues the
 * records for layer 1 and the title. The deciding functions have no side effects and all rest on
 * late_recording_allowed, so one false value there turns off both recording points. The recording
 * functions do not ask them, so the caller has to.
 */
#include "app/driver/frame/late_recording.h"

#include "render/scene/recording_background_renderer.h"

namespace zorvane::app {
namespace {

using render::TilePriorityPass;

constexpr uint32_t kLateInkMargin = 16;  // layer 1's tag argument, as for the ink layer

}  // namespace

bool late_recording_allowed(const LateRecordingInputs& in) {
  return in.scene_resident && in.gpu_recording && in.late_cartridge;
}

bool record_layer1_late(const LateRecordingInputs& in) {
  return late_recording_allowed(in) && in.ov_hud_sprites && !in.end_sequence_scene;
}

bool late_layers_after_scene(const LateRecordingInputs& in) {
  if (!late_recording_allowed(in)) return false;
  const bool intro = in.flow == simulation::GameFlowState::kIntro && in.gpu_background;
  return intro || (in.hud_sprites && !in.end_sequence_scene) || record_layer1_late(in);
}

bool late_layers_after_messages(const LateRecordingInputs& in) {
  if (!late_recording_allowed(in)) return false;
  // In mode 1 the title counts even without layer 3 priority, because record_title_layers records
  // layer 3's high tiles without testing for it.
  const bool layer3 =
      in.bg_mode == 1 && (in.bg3_priority || in.flow == simulation::GameFlowState::kTitle);
  // This is the sprite condition of draw_top_layers; the two must change together, or sprites get
  // drawn with no recording started for them.
  const bool top_sprites = in.main_screen_sprites && !in.isolated_layers && !in.hud_sprites;
  return layer3 || top_sprites || (in.briefing && !in.isolated_layers);
}

void record_layer1(render::RecordingBackgroundRenderer& backgrounds,
                   const render::Framebuffer& canvas, int32_t game_left) {
  // Black is made transparent in the record itself, which stands in for the clear_black_ink step
  // of the ink layer.
  backgrounds.record(canvas, {.mode = 1,
                              .priority = TilePriorityPass::kBoth,
                              .origin_x = game_left,
                              .full_width = false,
                              .margin = kLateInkMargin,
                              .transparent_black = true,
                              .mosaic_clip = true,
                              .text_outline = false});
}

void record_title_layers(render::RecordingBackgroundRenderer& backgrounds,
                         const simulation::TaviPpuState& ppu, int16_t scroll_x, int16_t scroll_y,
                         render::Framebuffer& canvas, int32_t game_left, bool title_flag) {
  // The order is back to front: layer 2, layer 1, layer 3. The title flag reaches layer 2 twice,
  // once as it is and once inverted.
  backgrounds.draw_bg2(ppu, scroll_x, scroll_y, canvas, TilePriorityPass::kHighOnly, game_left,
                       title_flag, !title_flag, 0, {});
  backgrounds.draw_bg1(ppu, canvas, TilePriorityPass::kBoth, game_left, false,
                       title_flag ? kLateInkMargin : 0, false);
  backgrounds.draw_bg3(ppu, canvas, TilePriorityPass::kHighOnly, game_left, false);
}

}  // namespace zorvane::app
