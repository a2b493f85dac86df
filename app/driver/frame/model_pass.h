// The frame's model passes on the software road: the drop shadows, then every visible object's
// model (with its level of detail), projected text or particles, drawn into the scene layer (or
// the text layer for the player on the controls screens). Decoded shapes are kept for the run;
// a shape that fails to decode is remembered and never tried again.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <optional>

#include "app/driver/frame/model_pose.h"
#include "app/driver/frame/visible_objects.h"
#include "assets/shape.h"
#include "render/asteroids/asteroid_models.h"
#include "render/scene/draw_records.h"

namespace zorvane::assets {
class ShapeDecoder;
}
namespace zorvane::render {
class Framebuffer;
class ScaledTextRenderer;
class SoftwareRenderer;
class SurfaceBuffer;
}  // namespace zorvane::render
namespace zorvane::render::shadows {
class Scene;
}  // namespace zorvane::render::shadows
namespace zorvane::simulation {
class ObjectPool;
class ParticleSystem;
}  // namespace zorvane::simulation

namespace zorvane::app {

class FrameRecordings;
class ModelObserver;

class ShapeCache {
 public:
  explicit ShapeCache(const assets::ShapeDecoder& decoder) : decoder_(decoder) {}

  // The cached shape, or null when it was never decoded.
  const assets::Shape* find(uint64_t key) const;
  bool failed(uint64_t key) const { return failed_.contains(key); }
  // Decodes a base shape once; null when its decoding throws (now or before).
  const assets::Shape* base(uint64_t key, uint16_t pointer, uint16_t frame, uint16_t colours);
  // Decodes a level-of-detail or shadow shape from a base header once; null on failure.
  const assets::Shape* derived(uint64_t key, const assets::ShapeHeader& base, uint16_t pointer,
                               uint16_t frame, uint16_t colours);
  size_t size() const { return decoded_.size(); }
  void clear();

 private:
  template <typename Decode>
  const assets::Shape* remember(uint64_t key, Decode&& decode);

  const assets::ShapeDecoder& decoder_;
  std::unordered_map<uint64_t, assets::Shape> decoded_;
  std::unordered_set<uint64_t> failed_;
};

// What the passes draw into and with, for one frame.
struct ModelPassTargets {
  render::Framebuffer* scene_layer = nullptr;
  render::Framebuffer* text_layer = nullptr;  // the player on the controls screens
  render::SurfaceBuffer* surfaces = nullptr;  // when the frame collects surface samples
  const render::SoftwareRenderer* renderer = nullptr;
  const simulation::ParticleSystem* particles = nullptr;
  render::shadows::Scene* scene = nullptr;  // the frame's shadow casters, when it gathers them
  const render::ScaledTextRenderer* text = nullptr;  // none: projected texts are not drawn
  ModelObserver* observer = nullptr;                 // sees each scene model drawn
  // The frame's recordings: a recorded frame's scene-layer models, texts and particles (and the
  // controls screen's player) become draw records; every frame's software draws into the caster
  // scene withdraw the resident casters' permission.
  FrameRecordings* recordings = nullptr;
};

struct ModelPassFrame {
  PoseFrame pose;
  FrameChoiceValues frames;
  bool controls_screen = false;
  uint16_t player = 0;
  bool drop_shadows = false;
  const std::unordered_set<uint16_t>* beam_shapes = nullptr;
  render::AsteroidModels asteroids = render::AsteroidModels::kSprite;  // ASTEROID_MODELS
  uint32_t test_strategy = 0;  // "TEST_ISTRAT", bound in the enhanced edition only
  bool reflection = false;     // the model records' reflection flag
  bool fast_raster = false;    // the model records' rasters are bounded to their screen box
};

// Decodes every listed object's base shape that is not cached yet (texts excepted).
void predecode_shapes(std::span<const VisibleObject> list, const simulation::ObjectPool& pool,
                      const FrameChoiceValues& frames, ShapeCache& cache);

void draw_drop_shadows(std::span<const VisibleObject> list, const simulation::ObjectPool& pool,
                       const ModelPassFrame& frame, const ModelPassTargets& targets,
                       ShapeCache& cache);

void draw_models(std::span<const VisibleObject> list, const simulation::ObjectPool& pool,
                 const ModelPassFrame& frame, const ModelPassTargets& targets, ShapeCache& cache);

// The enhanced edition's test object (strategy "TEST_ISTRAT") is drawn in one plain colour.
void mark_test_object(uint32_t strategy, uint32_t test_strategy, render::RenderPose& pose);

// Draws one object's model, or the built-in polygon asteroid that replaces a recognised flat
// asteroid texture (the ASTEROID_MODELS option); `casters` gathers the model's triangles for the
// frame's shadows when not null (a substituted asteroid casts none).
void draw_scene_model(const render::SoftwareRenderer& renderer, const assets::Shape& shape,
                      render::RenderPose pose, render::Framebuffer& target,
                      render::SurfaceBuffer* surfaces, render::AsteroidModels asteroids,
                      render::shadows::Scene* casters = nullptr);

// One model's draw road. A laser shape (by the identity's shape, else the shape's own address)
// neither writes surface samples nor casts. A recorded frame records the scene layer's models
// and the controls screen's player (kept for the end of the scene); everything else is drawn in
// software, and a draw that adds casters withdraws the resident casters' permission.
void draw_scene_model(const ModelPassFrame& frame, const ModelPassTargets& targets,
                      const assets::Shape& shape, const render::RenderPose& pose,
                      render::Framebuffer& target, render::SurfaceBuffer* surfaces,
                      render::shadows::Scene* casters,
                      std::optional<render::GpuModelIdentity> identity);

}  // namespace zorvane::app
