// Frame preparation: once per presented frame, after the logic steps, turns the settings, the
// flow state and the window's capabilities into the frame's geometry, render scale, framebuffers,
// interpolated picture-unit copy and camera; then lays the console layers into the canvas and the
// dust or grid into the scene layer. On the plain pre-game menu it draws the menu canvas only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/driver/console_layers.h"
#include "app/driver/display_choices.h"
#include "app/driver/frame_geometry.h"
#include "app/driver/frame_resources.h"
#include "app/driver/menu_placement.h"
#include "app/driver/mouse_look.h"
#include "app/driver/scene_models.h"
#include "app/driver/tick_presentation.h"
#include "render/hud_layout.h"
#include "render/layers/background_region.h"
#include "render/software/rgba8.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_host_records.h"
#include "simulation/math/fixed_point.h"
#include "timing/transform_interpolation.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct PresentationSymbols;

enum class FrameRoad { kScene, kPlainMenu };

// What the frame loop hands to frame preparation.
struct FrameRequest {
  uint64_t frame_number = 0;
  uint64_t tick = 0;            // logic ticks run so far
  double clock_fraction = 0.0;  // the logic clock's fraction towards the next tick
  uint32_t canvas_width = 256;  // the window's canvas width for DISPLAY_MODE
  bool native_gpu_enabled = false;
  bool hud_editor_run = false;
  bool hud_editor_open = false;  // the HUD layout editor is showing: the meters show samples
  bool menu_peek = false;
  bool source_frame = false;  // test runs: every frame shows its tick exactly
  bool grid_lines = false;    // test runs: the connected grid lines wherever dots are drawn
  bool test_run = false;
  DlssToggles dlss_toggles{};  // test runs
  std::optional<int64_t> fsr1_selection{};
  CameraResponseSwitches camera_switches{};
  uint32_t gpu_vendor_id = 0;
  bool sr_platform_present = false;   // this platform has no autostereo display
  bool trace_menu_placement = false;  // the menu fixture with the render-state trace
  bool render_scale_audit = false;    // test runs: the scale must be the one selected
  MouseLook mouse_look{};             // the OV edition's mouse look, in flows 9 and 6
};

// The per-frame values later stages read.
struct FrameValues {
  std::chrono::steady_clock::time_point frame_start;
  uint64_t tick = 0;
  uint32_t canvas_width = 256;
  int32_t game_left = 0;
  int32_t message_left = 16;
  render::HudLayout hud_layout;
  FlowGeometry geometry;
  bool end_sequence_scene = false;
  uint32_t render_scale = 1;
  bool camera_response_on = false;
  bool release_camera_resources = false;  // the camera-response resources go this frame
  uint8_t fsr1_mode = 0;
  bool sr_output = false;
  bool layer_tags = false;
  bool tags_changed = false;
  bool surfaces_on = false;
  double interpolation_alpha = 1.0;
  simulation::TaviPpuState frame_ppu;
  int16_t bg2_scroll_x = 0;
  int16_t bg2_scroll_y = 0;
  int32_t bg2_displayed_y = 0;
  bool controls_screen = false;
  bool shadowless_background = false;
  uint8_t ov_menu_screen = 255;
  std::optional<int32_t> ov_menu_origin;
  bool ov_title_background = false;
  bool ov_title_other = false;
  RegionList regions;
  BackgroundFrameSettings background_settings;
  simulation::CircleEffectState circle;
  timing::RenderTransform render_transform;
  simulation::MatrixQ15 camera_matrix{};
  simulation::MatrixQ15 view_matrix{};
  uint32_t temporal_key = 0;
  bool drop_shadows_on = false;
  uint16_t shadow_height = 0;  // "SHADOWHEIGHT"
  bool menu_drawn = false;     // the menu canvas holds the options menu or an editor
};

// Draws the options menu (or an open editor) into the menu canvas.
using MenuDrawing = std::function<void(render::Framebuffer& menu_canvas)>;

// Scene assembly's scenery around the model draws: the environment request and the terrain
// before them, the shadow request after them.
struct SceneryHooks {
  std::function<ModelPassScenery(const simulation::GameSimulation&, const FrameValues&)>
      before_models;
  std::function<void(const simulation::GameSimulation&, const FrameValues&)> after_models;
};

class FramePreparation {
 public:
  FramePreparation(FrameResources& resources, const PresentationSymbols& symbols);

  // Runs the stage and the console layers; the road says what the frame presents.
  FrameRoad prepare(simulation::GameSimulation& game, const FrameRequest& request);

  const FrameValues& values() const { return values_; }
  // The indexed frame and the palette it is shown through.
  const render::Framebuffer& frame() const;
  const std::array<render::Rgba8, 256>& palette() const { return palette_; }
  const ConsoleLayers& console_layers() const { return console_; }
  const TickPresentationPair& ticks() const { return ticks_; }
  FrameRoad road() const { return road_; }
  void set_menu_drawing(MenuDrawing drawing) { menu_drawing_ = std::move(drawing); }
  void set_scenery(SceneryHooks hooks) { scenery_ = std::move(hooks); }
  // Takes both ticks' presentation values from a loaded game (may throw); the returned action
  // puts them in place without throwing.
  std::function<void(uint64_t tick)> restart_ticks(const simulation::GameSimulation& loaded);

 private:
  FrameRoad plain_menu(const simulation::GameSimulation& game, const FrameRequest& request);
  void choose_camera_response(simulation::GameSimulation& game, const FrameRequest& request);
  void choose_upscalers(simulation::GameSimulation& game, const FrameRequest& request);
  // Shapes the menu canvas to the frame's width, clears it and draws the menu into it.
  void draw_menu_canvas();
  void set_scale_and_tags(const simulation::GameSimulation& game, const FrameRequest& request);
  void resize_layers(const simulation::GameSimulation& game);
  void audit_render_scale(const simulation::GameSimulation& game, uint64_t frame_number) const;
  void prepare_picture_unit(const simulation::GameSimulation& game);
  void trace_menu_placement() const;
  void prepare_camera(const simulation::GameSimulation& game, const FrameRequest& request);
  void clear_layers();
  void draw_console_layers(const simulation::GameSimulation& game, const FrameRequest& request);
  void draw_dust_and_grid(const simulation::GameSimulation& game, const FrameRequest& request);
  void assemble_objects(const simulation::GameSimulation& game);
  void draw_overlays(const simulation::GameSimulation& game, const FrameRequest& request);
  bool background_is(const simulation::GameSimulation& game, std::string_view name) const;

  FrameResources& r_;
  const PresentationSymbols& symbols_;
  ConsoleLayers console_;
  TickPresentationPair ticks_;
  FrameValues values_;
  FrameRoad road_ = FrameRoad::kScene;
  std::array<render::Rgba8, 256> palette_{};
  bool previous_tags_ = false;
  bool camera_resources_ = false;
  MenuDrawing menu_drawing_;
  SceneryHooks scenery_;
};

}  // namespace zorvane::app
