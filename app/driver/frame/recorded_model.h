// A model draw of the GPU road: what the model pass and the terrain know about the draw (its
// surface samples, its faces, a laser shape, the frame's reflection and raster choices, the
// caster scene, a terrain colour row) turned into the fields of its draw record, in one place.
#pragma once

#include <cstdint>
#include <optional>

#include "assets/shape.h"
#include "render/scene/draw_records.h"
#include "render/software/render_pose.h"

namespace zorvane::simulation {
class ObjectPool;
}

namespace zorvane::app {

struct RecordedModelFlags {
  bool surfaces = false;                // the draw has the frame's surface buffer
  bool polygon_faces = false;           // the shape has a face of three or more points that casts
  bool beam = false;                    // a laser shape: no surface samples, no casters
  bool reflection = false;              // the frame's reflection flag
  bool casters = false;                 // the draw feeds the frame's shadow-caster scene
  bool fast_raster = false;             // the frame's boxed model raster
  std::optional<uint8_t> colour_row{};  // the terrain's palette row start, for the colour base
  bool world_camera = false;            // projected by the frame's world camera
  bool operator==(const RecordedModelFlags&) const = default;
};

// The record of one model draw. Surface samples need the surface buffer and no beam; the model
// casts rays when it feeds the caster scene, is no laser and no sprite and has a polygon face;
// its ray materials are made on the GPU when the frame reflects; its raster is bounded in the
// fast GPU modes; a model of the world seen by the frame's camera carries the temporal camera.
// The world-model mark stays clear: nothing defines the driver's world models.
render::GpuModelDraw recorded_model_draw(const assets::Shape& shape, const render::RenderPose& pose,
                                         render::RenderSettings settings,
                                         std::optional<render::GpuModelIdentity> identity,
                                         const RecordedModelFlags& flags);

// A face of three or more points that is not a point face: what casts a shadow.
bool shape_has_polygon_faces(const assets::Shape& shape);

// The frame's reflection flag of its model draws: REFLECTIVE_SURFACES with the Software renderer
// or ray tracing; else, with ray tracing and the environment's ground on, the ground kinds
// (ENVIRONMENT_1) 0, 5, 6 and 7.
struct ReflectionFlagInputs {
  uint8_t reflective_surfaces = 0;
  bool software_renderer = false;
  bool ray_tracing = false;
  uint8_t environment_0 = 0;
  uint8_t environment_1 = 0;
};
bool model_reflection_flag(const ReflectionFlagInputs& in);

// Who an object's model draw shows: its slot and the slot's allocation generation, its shape,
// strategy and kind.
render::GpuModelIdentity model_identity(const simulation::ObjectPool& pool, uint16_t handle);

}  // namespace zorvane::app
