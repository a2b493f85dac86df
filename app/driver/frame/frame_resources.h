// What one run draws its frames with, made once at run set-up in a fixed order: the shape
// decoder, the trigonometry tables, the frame's framebuffers at the run's render scale, and the
// per-run renderers. The software polygon renderer is rebuilt when the render scale changes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/driver/frame/frame_recordings.h"
#include "app/driver/frame/model_pass.h"
#include "app/driver/frame/visible_objects.h"
#include "app/shell/hud_layout_file.h"
#include "assets/shape_decoder.h"
#include "render/overlays/dust_renderer.h"
#include "render/scene/recording_background_renderer.h"
#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"
#include "render/software/software_renderer.h"
#include "render/software/surface_buffer.h"
#include "render/sprites/sprite_renderer.h"
#include "render/text/scaled_text_renderer.h"
#include "render/workers/row_workers.h"
#include "simulation/math/trig_tables.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::app {

// The settings the software polygon renderer is built with at render scale `scale`.
render::RenderSettings run_render_settings(uint32_t scale);

struct FrameResources {
  // `scale` is the run's render scale (see run_render_scale).
  FrameResources(const assets::RomImage& rom, const assets::SymbolMap& symbols, uint32_t scale);
  FrameResources(const FrameResources&) = delete;
  FrameResources& operator=(const FrameResources&) = delete;

  // Rebuilds the software polygon renderer when `scale` differs from the one it was built with.
  void set_render_scale(uint32_t scale);

  assets::ShapeDecoder shapes;
  simulation::TrigTables trig;

  // The frame's framebuffers: the first six at the render scale, the others at scale 1.
  render::Framebuffer canvas;
  render::Framebuffer scene_layer;
  render::Framebuffer hud_layer;
  render::Framebuffer text_layer;
  render::Framebuffer portrait_layer;
  render::Framebuffer message_layer;
  render::Framebuffer ink_layer;
  render::Framebuffer isolated_layer_a;
  render::Framebuffer isolated_layer_b;
  render::Framebuffer menu_canvas;
  render::SurfaceBuffer surfaces;

  // Per-run renderers.
  render::RowWorkers workers;
  render::RenderSettings settings;
  std::optional<render::SoftwareRenderer> software;
  render::RecordingBackgroundRenderer backgrounds{&workers};
  render::SpriteRenderer sprites;
  render::DustRenderer dust;
  std::optional<render::ScaledTextRenderer> text;  // none when the ROM lacks the text symbols
  ShapeCache shape_cache{shapes};
  FrameRecordings recordings;  // the GPU roads' recordings of the frame

  HudLayouts hud_layouts{};
  render::ExteriorShipVisibility exterior_ships;
  std::vector<VisibleObject> visible_objects;  // rebuilt every frame, capacity kept
  std::vector<uint8_t> rgba;                   // the presented frame expanded through its palette
  ModelObserver* model_observer = nullptr;     // sees the scene models when set
};

// The run's starting render scale: 1 on the plain pre-game menu, else the per-frame rule.
uint32_t run_render_scale(bool plain_menu_start, uint32_t frame_scale);

}  // namespace zorvane::app
