/*
 * Packs what is known about one model draw into its GPU record, and works out values that fit the
 * record's inputs: the polygon-face test, the reflection flag and the object identity. The
 * functions keep no state, so these values have to be computed before the record is built.
 */
#include "app/driver/frame/recorded_model.h"

#include <algorithm>

#include "simulation/objects/object_pool.h"

namespace zorvane::app {

render::GpuModelDraw recorded_model_draw(const assets::Shape& shape, const render::RenderPose& pose,
                                         render::RenderSettings settings,
                                         std::optional<render::GpuModelIdentity> identity,
                                         const RecordedModelFlags& flags) {
  // The settings are a copy, so the row changes this record alone; row 0 counts as a row because
  // presence is tested, not value.
  if (flags.colour_row) settings.colour_base = *flags.colour_row;
  const bool caster = flags.casters && !flags.beam && !pose.sprite_model && flags.polygon_faces;
  // The record holds the shape's address, so the shape must outlive it.
  return {.shape = &shape,
          .pose = pose,
          .settings = settings,
          .write_surfaces = flags.surfaces && !flags.beam,
          .identity = identity,
          .ray_caster = caster,
          // Nothing defines the driver's set of world models: no model is one.
          .world_model = false,
          // The ray materials are what a reflection shows of the model.
          .resident_rays = caster && flags.reflection,
          .bounded_raster = flags.fast_raster,
          .temporal_camera = static_cast<uint8_t>(flags.world_camera ? 1 : 0)};
}

bool shape_has_polygon_faces(const assets::Shape& shape) {
  return std::any_of(shape.faces.begin(), shape.faces.end(), [](const assets::Face& face) {
    return face.is_point == 0 && face.vertices.size() >= 3;
  });
}

bool model_reflection_flag(const ReflectionFlagInputs& in) {
  if (in.reflective_surfaces != 0 && (in.software_renderer || in.ray_tracing)) return true;
  if (!in.ray_tracing || in.environment_0 == 0) return false;
  // With ray tracing and ENVIRONMENT_0 = 1, kind 5 gives true and kind 3 false.
  const uint8_t kind = in.environment_1;
  return kind == 0 || kind == 5 || kind == 6 || kind == 7;
}

render::GpuModelIdentity model_identity(const simulation::ObjectPool& pool, uint16_t handle) {
  const simulation::GameObject& object = pool.at(handle);
  return {.slot = handle,
          .generation = pool.generation(handle),
          .model = object.shape,
          .object_word = object.strategy,
          .object_byte = object.type};
}

}  // namespace zorvane::app
