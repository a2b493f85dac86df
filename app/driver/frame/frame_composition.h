// Composition, once per presented frame after scene assembly. A recorded frame's scene goes to
// the window's GPU road, or is replayed into the scene layer when the road does not take it (an
// unrecorded frame's scene layer already holds its pixels). The driver's layers and the late
// console layers are laid onto the canvas in their fixed order (over a scene that stays on the
// GPU the late layers are recorded instead); the front-end margins, the game-over stars, the top
// band, the FPS and dialog canvases and the frame's palette with the console's display
// brightness follow, and the window's effect request is filled. A frame that does not stay on
// the GPU gets its deferred console background restored behind everything drawn.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "app/driver/frame/deferred_background.h"
#include "app/driver/frame/effect_request.h"
#include "app/driver/frame/frame_palette.h"
#include "app/driver/frame/gpu_scene_road.h"
#include "app/driver/frame/host_ink_layer.h"
#include "app/driver/frame/overlay_canvases.h"
#include "app/driver/frame/scene_raster.h"
#include "app/driver/frame/world_effects.h"
#include "app/menus/options_menu.h"
#include "app/window/presentation_effects.h"
#include "render/hud_layout.h"
#include "render/overlays/dust_renderer.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "simulation/game/game_flow.h"
#include "simulation/game/renderer_readouts.h"
#include "timing/frame_clock.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameResources;
struct FrameValues;
struct PresentationSymbols;
class TickPresentationPair;

struct CompositionFrame {
  int32_t message_left = 16;
  int32_t viewport_y = 0;
  bool end_sequence_scene = false;
  int16_t bg1_hofs = 0;  // the end sequence places the scene by layer 1's scroll
  int16_t bg1_vofs = 0;
  render::HudLayout hud_layout;
};

// Where a layer lands on the canvas.
struct LayerPlacement {
  int32_t x = 0;
  int32_t y = 0;
};
LayerPlacement scene_placement(const CompositionFrame& frame);
LayerPlacement portrait_placement(const CompositionFrame& frame);

// What the frame loop adds to the frame's values.
struct CompositionRequest {
  DialogNotice notice;
  // The options menu's band, as the menu drew it this frame (wider on some pages).
  int32_t menu_band_first = kMenuBandFirst;
  int32_t menu_band_last = kMenuBandLast;
  bool touch_overlay = false;
  EffectTraceFrame trace;
  // The HUD layout editor while it is open: drawn over the frame.
  const HudEditorState* hud_editor = nullptr;
  // The window's GPU road; none: every scene is drawn on the CPU.
  GpuSceneRoad* gpu_road = nullptr;
  // The run's GPU rasteriser with read-back; none: raster commands are replayed on the CPU.
  SceneRasteriser* rasteriser = nullptr;
};

// What the window's native presentation lays over a scene that stays on the GPU, kept for it by
// the composition; all empty on the software road.
struct NativeLateMembers {
  std::optional<render::DustRenderer::DustFrame> margin_stars;  // the game-over margin stars
  const render::GpuSceneRecording* late_layers = nullptr;
  const DeferredBackground* deferred_background = nullptr;
  std::span<const uint8_t> background_restore;  // the pixels the background must not restore
  const render::Framebuffer* native_world_frame = nullptr;
};

// How long the live frame rate counts frames before it shows a new value.
inline constexpr std::chrono::milliseconds kFrameRateWindow{250};

// Flow state 4, or flow state 5 while "DOTSFLAG" has bit 7 clear: the controls screen shows its
// small 3D preview window.
bool controls_preview(simulation::GameFlowState flow, int8_t dots_flag);

// The running level is the map a closing wipe is held on (see on_wipe_hold_map).
bool wipe_hold_map(const simulation::GameSimulation& game);

class FrameComposer {
 public:
  FrameComposer(FrameResources& resources, const PresentationSymbols& symbols);

  // Composes the prepared frame onto the canvas and fills `effects`; `environment` is scene
  // assembly's environment request.
  void compose(const simulation::GameSimulation& game, const FrameValues& values,
               const TickPresentationPair& ticks, const CompositionRequest& request,
               const render::EnvironmentEffects& environment, PresentationEffects& effects);

  // The canvas's final palette, valid after compose.
  const std::array<render::Rgba8, 256>& palette() const { return palette_; }
  uint8_t brightness() const { return brightness_; }
  // The canvas before the scene layer, kept this frame for the CPU reflections.
  const render::Framebuffer* reflection_capture() const {
    return host_ink_.reflection_capture() ? &*host_ink_.reflection_capture() : nullptr;
  }
  // The live frame rate drawn with SHOW_FPS; the run starts it at the presentation rate just
  // before its first frame, and the frame loop records every presented frame.
  timing::LiveFpsCounter& frame_rate() { return frame_rate_; }
  // The frame's scene stays on the GPU (the window's GPU road took its recording).
  bool scene_resident() const { return scene_resident_; }
  const NativeLateMembers& native_members() const { return native_; }
  // The scene layer's composite settings for the window, valid when the scene stays on the GPU.
  const render::LayerCompositeSettings& host_ink_settings() const {
    return host_ink_.resident_settings();
  }

 private:
  void compose_layers(const simulation::GameSimulation& game, const FrameValues& values,
                      const CompositionRequest& request);
  void finish_frontend(const simulation::GameSimulation& game, const FrameValues& values);
  void build_palette(const simulation::GameSimulation& game, const FrameValues& values);
  // The deferred console background goes behind everything drawn on the CPU, and the side
  // margins are filled from it; `host_ink` also spares what a resident scene will cover.
  void restore_deferred_background(bool host_ink);
  // Keeps what the native road lays over the resident scene and hands it on in the request.
  void fill_native_members(PresentationEffects& effects);

  FrameResources& r_;
  const PresentationSymbols& symbols_;
  HostInkLayers host_ink_;
  SceneRasterDecision raster_;
  WorldEffects world_effects_;
  WipeHoldCounter wipe_hold_;
  simulation::WindowWipeState wipe_;
  bool closing_wipe_ = false;
  bool controls_preview_ = false;
  bool scene_resident_ = false;
  std::optional<render::DustRenderer::DustFrame> margin_stars_;
  NativeLateMembers native_;
  std::optional<NativeBackground> native_background_;  // the window's view of the background
  std::array<render::Rgba8, 256> palette_{};
  uint8_t brightness_ = 15;
  render::Framebuffer fps_canvas_{kFpsCanvasWidth, kFpsCanvasHeight, 1};
  render::Framebuffer dialog_canvas_{kDialogCanvasWidth, kDialogCanvasHeight, 1};
  timing::LiveFpsCounter frame_rate_{kFrameRateWindow};
};

}  // namespace zorvane::app
