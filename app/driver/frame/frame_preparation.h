// Frame preparation: once per presented frame, after the logic steps, turns the settings, the
// flow state and the window's capabilities into the frame's geometry, render scale, framebuffers,
// interpolated picture-unit copy and camera: the stage scene assembly draws on. On the plain
// pre-game menu only the menu canvas is drawn.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/driver/frame/background_frame_settings.h"
#include "app/driver/frame/console_layer_plan.h"
#include "app/driver/frame/display_choices.h"
#include "app/driver/frame/frame_geometry.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_roads.h"
#include "app/driver/frame/menu_placement.h"
#include "app/driver/frame/mouse_look.h"
#include "app/driver/frame/tick_presentation.h"
#include "render/hud_layout.h"
#include "render/layers/background_region.h"
#include "render/software/rgba8.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_host_records.h"
#include "simulation/math/fixed_point.h"
#include "simulation/math/trig_tables.h"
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
  bool raster_failed = false;  // the run's GPU rasteriser failed: the software road from now on
  GpuRoadSwitches gpu_switches{};
  // The isolated layers are recorded apart; nothing turns them on yet.
  bool isolated_layers = false;
  bool hud_editor_run = false;
  bool hud_editor_open = false;  // the HUD layout editor is showing: the meters show samples
  bool menu_peek = false;
  bool sr_platform_present = false;  // this platform has no autostereo display
  MouseLook mouse_look{};            // the OV edition's mouse look, in flows 9 and 6
};

// What a test run changes in frame preparation; outside test runs every switch is off.
struct FrameTestSwitches {
  bool test_run = false;
  bool source_frame = false;  // every frame shows its tick exactly
  bool grid_lines = false;    // the connected grid lines wherever dots are drawn
  DlssToggles dlss_toggles{};
  std::optional<int64_t> fsr1_selection{};
  CameraResponseSwitches camera_switches{};
  bool trace_menu_placement = false;  // the menu fixture with the render-state trace
  bool render_scale_audit = false;    // the scale must be the one selected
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
  GpuRoads gpu;  // the GPU roads of the frame
  bool isolated_layers = false;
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
  bool menu_drawn = false;     // the menu canvas holds the options menu or the remap screen
};

// True when the game shows the background list entry `name`.
bool background_shown(const simulation::GameSimulation& game, const PresentationSymbols& symbols,
                      std::string_view name);

// The camera's rotation at one tick.
simulation::MatrixQ15 camera_rotation(const simulation::TrigTables& trig,
                                      const timing::TransformSnapshot& snapshot);

class FramePreparation {
 public:
  FramePreparation(FrameResources& resources, const PresentationSymbols& symbols);

  // Sets the frame's stage; the road says what the frame presents. Scene assembly draws the
  // scene road's frame next, then the menu canvas is drawn when the values ask for it.
  FrameRoad prepare(simulation::GameSimulation& game, const FrameRequest& request,
                    const FrameTestSwitches& test = {});

  const FrameValues& values() const { return values_; }
  // The indexed frame and the palette it is shown through.
  const render::Framebuffer& frame() const;
  const std::array<render::Rgba8, 256>& palette() const { return palette_; }
  const TickPresentationPair& ticks() const { return ticks_; }
  FrameRoad road() const { return road_; }
  // The menu canvas shaped to the frame's width and cleared, for the menu to be drawn into.
  render::Framebuffer& clear_menu_canvas();
  // The last two ticks' presentation values for a save-state slot; empty before the first.
  std::vector<uint8_t> saved_ticks() const;
  // Takes the two ticks a slot kept (`saved`), or for a slot without them both ticks' values
  // from the loaded game (may throw); the returned action puts them in place without throwing.
  std::function<void()> restart_ticks(const simulation::GameSimulation& loaded,
                                      std::span<const uint8_t> saved);
  // The run's first values, on both sides; a frame prepared before them takes them itself.
  void start_ticks(const simulation::GameSimulation& game);
  // Around each logic tick: the current values become the previous ones before it, and its own
  // are taken after it.
  void before_tick() { ticks_.rotate(); }
  void after_tick(const simulation::GameSimulation& game);

 private:
  FrameRoad plain_menu(const simulation::GameSimulation& game);
  void choose_camera_response(simulation::GameSimulation& game, const FrameRequest& request);
  void choose_upscalers(simulation::GameSimulation& game, const FrameRequest& request);
  void set_scale_and_tags(const simulation::GameSimulation& game, const FrameRequest& request);
  void resize_layers(const simulation::GameSimulation& game);
  void audit_render_scale(const simulation::GameSimulation& game, uint64_t frame_number) const;
  void prepare_picture_unit(const simulation::GameSimulation& game);
  void trace_menu_placement() const;
  void prepare_camera(const simulation::GameSimulation& game, const FrameRequest& request);
  void clear_layers();
  void choose_drop_shadows(const simulation::GameSimulation& game);
  bool background_is(const simulation::GameSimulation& game, std::string_view name) const;

  FrameResources& r_;
  const PresentationSymbols& symbols_;
  TickPresentationPair ticks_;
  FrameValues values_;
  FrameTestSwitches test_;
  FrameRoad road_ = FrameRoad::kScene;
  std::array<render::Rgba8, 256> palette_{};
  bool previous_tags_ = false;
  bool camera_resources_ = false;
};

}  // namespace zorvane::app
