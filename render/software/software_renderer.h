// The model renderer: a copy of its settings and nothing else, so every drawing operation is
// const and copying a renderer copies its settings. Every draw builds its working state from
// scratch and leaves the framebuffer's scale and current tag as it found them, also when an
// exception passes.
#pragma once

#include <cstdint>

#include "assets/shape.h"
#include "render/software/framebuffer.h"
#include "render/software/render_diagnostics.h"
#include "render/software/render_pose.h"
#include "render/software/shape_primitives.h"
#include "render/software/surface_buffer.h"

namespace zorvane::simulation {
class TrigTables;
}

namespace zorvane::render {

namespace shadows {
class Scene;
}

class SoftwareRenderer {
 public:
  explicit SoftwareRenderer(RenderSettings settings) : settings_(settings) {}

  const RenderSettings& settings() const { return settings_; }

  // Draws the shape at the pose with the coprocessor's look: BSP painter order, visibility
  // triangles, colours from bands, shade rows, animations and textures. Optionally fills surface
  // samples, adds the shape's triangles to `scene` and reports into `diagnostics`.
  void draw(const assets::Shape& shape, const RenderPose& pose, Framebuffer& target, bool clear,
            SurfaceBuffer* surface = nullptr, shadows::Scene* scene = nullptr,
            RenderDiagnostics* diagnostics = nullptr) const;

  // Adds the shape's faces as triangles to the scene; nothing is drawn.
  void collect_shadow_casters(const assets::Shape& shape, const RenderPose& pose,
                              shadows::Scene& scene) const;

  // The shape's faces, lines and sprites in view space instead of pixels.
  PreparedShapePrimitives prepare_primitives(const assets::Shape& shape,
                                             const RenderPose& pose) const;

  // The cockpit view's guide lines around the screen centre, turned by the roll (1/256 turn),
  // tagged Overlay. `x_offset` is the game area's left column; `override_colour` 0 means none.
  void draw_cockpit_hud(const simulation::TrigTables& trig, double roll, uint8_t hud_colour,
                        uint8_t hud_flags, int x_offset, Framebuffer& target,
                        uint8_t override_colour) const;

 private:
  void draw_impl(const assets::Shape& shape, const RenderPose& pose, Framebuffer& target,
                 bool clear, SurfaceBuffer* surface, shadows::Scene* scene,
                 RenderDiagnostics* diagnostics, bool collect_only,
                 PreparedShapePrimitives* capture) const;

  RenderSettings settings_;
};

}  // namespace zorvane::render
