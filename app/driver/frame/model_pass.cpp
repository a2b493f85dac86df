/*
 * Turns the list of visible objects into drop shadows, models, projected texts and particles,
 * either as pixels or as records for the GPU. predecode_shapes has to run before the two drawing
 * passes, because they look base shapes up in the cache and skip an object whose shape is absent.
 * All three passes build the key from the object's fields and its chosen frame, so they must be
 * given the same frame choice values. The address of the target buffer then steers the rest: it
 * decides whether a draw is recorded and whether it feeds surface samples and shadow casters.
 */
#include "app/driver/frame/model_pass.h"

#include <exception>

#include <utility>

#include "app/driver/frame/frame_recordings.h"
#include "app/driver/frame/game_colour_base.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "app/driver/frame/model_observer.h"
#include "app/driver/frame/recorded_model.h"
#include "diagnostics/trace.h"

#include "assets/shape_decoder.h"
#include "render/overlays/particle_renderer.h"
#include "render/software/software_renderer.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kTestObjectColour = 207;

bool is_sprite(const ObjectDrawFields& o) {
  return (o.draw_flags & draw_flag::kSprite) != 0;
}

uint16_t colour_count(const ObjectDrawFields& o) {
  // The count is one more than the sprite byte, so 7 gives 8 and 255 gives 256, which needs the
  // 16-bit result. Other objects pass 0.
  return is_sprite(o) ? static_cast<uint16_t>(o.sprite + 1) : uint16_t{0};
}

bool recorded_frame(const ModelPassTargets& targets) {
  return targets.recordings != nullptr && targets.recordings->recorded();
}

render::Framebuffer& target_for(const ModelPassFrame& frame, const ModelPassTargets& targets,
                                uint16_t handle) {
  // On the controls screen the player's model goes into the text layer. Callers compare the
  // returned reference by address with the layers, so it has to be the layer itself and not a
  // copy.
  return frame.controls_screen && handle == frame.player ? *targets.text_layer
                                                         : *targets.scene_layer;
}

bool beam_shape(const ModelPassFrame& frame, uint16_t shape) {
  // A null set means that no shape is a beam.
  return frame.beam_shapes != nullptr && frame.beam_shapes->contains(shape);
}

// Laser beams never feed the surface samples or the shadow casters.
render::SurfaceBuffer* surfaces_for(const ModelPassFrame& frame, const ModelPassTargets& targets,
                                    const render::Framebuffer& target, uint16_t shape) {
  // Models drawn into the text layer give no samples either, as only the scene layer has them.
  if (&target != targets.scene_layer || beam_shape(frame, shape)) return nullptr;
  return targets.surfaces;
}

render::shadows::Scene* casters_for(const ModelPassFrame& frame, const ModelPassTargets& targets,
                                    const render::Framebuffer& target, uint16_t shape) {
  if (&target != targets.scene_layer || beam_shape(frame, shape)) return nullptr;
  return targets.scene;
}

// A scaled ROM message placed in the scene: the shape word holds the message's address in the
// messages' bank, the sprite byte its colour and the offset byte its size.
void draw_projected_text(const VisibleObject& entry, const ObjectDrawFields& o,
                         const ModelPassFrame& frame, const ModelPassTargets& targets,
                         render::Framebuffer& target) {
  // Without a text renderer the object is skipped silently.
  if (targets.text == nullptr) return;
  const render::RenderPose pose = pose_for_visible_object(entry, o, frame.pose, false);
  if (&target == targets.scene_layer && recorded_frame(targets)) {
    render::GpuTextDraw draw{.frame = targets.text->prepare_projected(o.shape, o.sprite, o.offset,
                                                                      pose, kGameColourBase),
                             .scale = target.scale};
    // Only the trace line depends on there being cells; a message that prepares to nothing is
    // still appended as a record.
    if (!draw.frame.cells.empty() && kTraceGpu.on()) {
      diagnostics::write_line("GPU projected text recorded");
    }
    targets.recordings->append_text(std::move(draw));
    return;
  }
  targets.text->draw(o.shape, o.sprite, o.offset, pose, target, kGameColourBase);
}

// Draws or records the particles that belong to this object's handle. targets.particles is
// dereferenced here without a test, so the caller has to rule out null first, as draw_models does.
void draw_particle_owner(const VisibleObject& entry, const ObjectDrawFields& o,
                         const ModelPassFrame& frame, const ModelPassTargets& targets,
                         render::Framebuffer& target) {
  const render::RenderPose pose = pose_for_visible_object(entry, o, frame.pose, false);
  if (&target == targets.scene_layer && recorded_frame(targets)) {
    targets.recordings->append_particles(
        {.frame = render::ParticleRenderer::prepare_owner(*targets.particles, entry.handle, pose,
                                                          frame.pose.alpha, kGameColourBase),
         .scale = target.scale});
    return;
  }
  render::ParticleRenderer::draw_owner(*targets.particles, entry.handle, pose, frame.pose.alpha,
                                       target, kGameColourBase);
}

}  // namespace

const assets::Shape* ShapeCache::find(uint64_t key) const {
  const auto it = decoded_.find(key);
  return it == decoded_.end() ? nullptr : &it->second;
}

// Decodes at most once per key: a known shape is returned at once, and a key that failed before
// gives null without another attempt. Exceptions end here, so callers only have to test for null.
template <typename Decode>
const assets::Shape* ShapeCache::remember(uint64_t key, Decode&& decode) {
  if (const assets::Shape* shape = find(key)) return shape;
  if (failed_.contains(key)) return nullptr;
  try {
    // The decoding finishes before emplace is entered, so a throw from it leaves no entry behind.
    return &decoded_.emplace(key, decode()).first->second;
  } catch (const std::exception&) {
    // A shape the cartridge cannot describe stays undrawn for the rest of the run.
    failed_.insert(key);
    return nullptr;
  }
}

// The pointer, frame and colour count are used only when the key is new. A key must therefore
// stand for everything that changes the decoded shape, or a later call gets the wrong one.
const assets::Shape* ShapeCache::base(uint64_t key, uint16_t pointer, uint16_t frame,
                                      uint16_t colours) {
  return remember(key, [&] { return decoder_.decode(pointer, {}, frame, colours); });
}

const assets::Shape* ShapeCache::derived(uint64_t key, const assets::ShapeHeader& base,
                                         uint16_t pointer, uint16_t frame, uint16_t colours) {
  return remember(key, [&] { return decoder_.decode_lod(base, pointer, frame, colours); });
}

// Forgets the failures too, so those shapes are tried again afterwards. Shape pointers handed out
// earlier point into the emptied table and must not be used any more.
void ShapeCache::clear() {
  decoded_.clear();
  failed_.clear();
}

void predecode_shapes(std::span<const VisibleObject> list, const simulation::ObjectPool& pool,
                      const FrameChoiceValues& frames, ShapeCache& cache) {
  for (const VisibleObject& entry : list) {
    const ObjectDrawFields o = object_draw_fields(pool.at(entry.handle));
    // A text object's shape word is a message address, which must not reach the shape decoder; a
    // word of 0 means no shape.
    if ((o.draw_flags & draw_flag::kText) != 0 || o.shape == 0) continue;
    const uint16_t frame = choose_object_frame(o, frames);
    // The result can be ignored, since the cache remembers success and failure alike.
    cache.base(shape_key(is_sprite(o), o.sprite, o.shape, frame), o.shape, frame, colour_count(o));
  }
}

void draw_drop_shadows(std::span<const VisibleObject> list, const simulation::ObjectPool& pool,
                       const ModelPassFrame& frame, const ModelPassTargets& targets,
                       ShapeCache& cache) {
  if (!frame.drop_shadows) return;
  for (const VisibleObject& entry : list) {
    const ObjectDrawFields o = object_draw_fields(pool.at(entry.handle));
    // Either flag asks for a shadow. An object with kFlat appears only through this pass, because
    // draw_models skips it, while one with kDropShadow and no kFlat is drawn by both.
    if ((o.draw_flags & (draw_flag::kFlat | draw_flag::kDropShadow)) == 0) continue;
    const uint16_t f = choose_object_frame(o, frame.frames);
    // The shadow follows its object's shape: none until the object itself was decoded.
    const assets::Shape* own = cache.find(shape_key(is_sprite(o), o.sprite, o.shape, f));
    if (own == nullptr) continue;
    // This header field holds the pointer of the shadow's own shape, which is decoded against the
    // object's header and cached under its own key.
    const uint16_t pointer = own->header.value_20;
    // The copy means that derived, which may insert into the cache, is not handed a reference into
    // it.
    const assets::ShapeHeader header = own->header;
    const assets::Shape* shadow = cache.derived(shape_key(is_sprite(o), o.sprite, pointer, f),
                                                header, pointer, f, colour_count(o));
    if (shadow == nullptr) continue;
    const render::RenderPose pose = pose_for_visible_object(entry, o, frame.pose, true);
    // A shadow gives no surface samples and casts nothing. As it has no identity, the beam test
    // goes by the shape's own address.
    draw_scene_model(frame, targets, *shadow, pose, target_for(frame, targets, entry.handle),
                     nullptr, nullptr, std::nullopt);
  }
}

void draw_models(std::span<const VisibleObject> list, const simulation::ObjectPool& pool,
                 const ModelPassFrame& frame, const ModelPassTargets& targets, ShapeCache& cache) {
  for (const VisibleObject& entry : list) {
    const ObjectDrawFields o = object_draw_fields(pool.at(entry.handle));
    if ((o.draw_flags & draw_flag::kFlat) != 0) continue;
    render::Framebuffer& target = target_for(frame, targets, entry.handle);
    // This test comes before any shape lookup, because the shape word of a text object is not a
    // shape pointer.
    if ((o.draw_flags & draw_flag::kText) != 0) {
      draw_projected_text(entry, o, frame, targets, target);
      continue;
    }
    const uint16_t f = choose_object_frame(o, frame.frames);
    const uint64_t key = shape_key(is_sprite(o), o.sprite, o.shape, f);
    // This only looks up and never decodes, so a shape that predecode_shapes did not store leaves
    // its object undrawn.
    const assets::Shape* base = o.shape != 0 ? cache.find(key) : nullptr;
    if (base == nullptr) continue;
    // Particles replace the model: the object is finished here even when there is no particle
    // source. It still needed a decoded base shape to get this far.
    if ((o.draw_flags & draw_flag::kParticles) != 0) {
      if (targets.particles != nullptr) draw_particle_owner(entry, o, frame, targets, target);
      continue;
    }
    // The level of detail is chosen from the base header by the object's depth, so the base shape
    // is needed even when a simpler one is drawn.
    const uint16_t lod = assets::ShapeDecoder::select_lod_pointer(base->header, entry.depth);
    const assets::ShapeHeader header = base->header;
    // Near objects keep the base shape: its key is the base key, found in the cache.
    const assets::Shape* shape =
        cache.derived(shape_key(is_sprite(o), o.sprite, lod, f), header, lod, f, colour_count(o));
    if (shape == nullptr) continue;
    render::RenderPose pose = pose_for_visible_object(entry, o, frame.pose, false);
    mark_test_object(o.strategy, frame.test_strategy, pose);
    if (is_sprite(o)) {
      pose.sprite_model = true;
      pose.sprite_colour = o.sprite;
      // The size comes from the offset byte and the header of the shape chosen for this depth, so
      // it can be set only once that shape is known.
      pose.sprite_size = sprite_model_size(o.offset, shape->header);
    }
    render::SurfaceBuffer* surfaces = surfaces_for(frame, targets, target, o.shape);
    if (const assets::Shape* asteroid =
            render::substitute_asteroid_model(*shape, pose, frame.asteroids)) {
      // The built-in asteroid is drawn at once, with surface samples only.
      targets.renderer->draw(*asteroid, pose, target, false, surfaces);
    } else {
      draw_scene_model(frame, targets, *shape, pose, target, surfaces,
                       casters_for(frame, targets, target, o.shape),
                       model_identity(pool, entry.handle));
    }
    if (targets.observer != nullptr && &target == targets.scene_layer) {
      // The callback refers to this iteration's pose and shape, so an observer may call it only
      // during model() and must not keep it. It uses the overload that repeats the asteroid
      // substitution and records nothing.
      targets.observer->model(entry.handle, *shape, pose, target, [&](render::Framebuffer& alone) {
        draw_scene_model(*targets.renderer, *shape, pose, alone, nullptr, frame.asteroids);
      });
    }
  }
}

void mark_test_object(uint32_t strategy, uint32_t test_strategy, render::RenderPose& pose) {
  // A test strategy of 0 switches the marking off, so objects whose own strategy is 0 are not
  // marked by accident.
  if (test_strategy == 0 || strategy != test_strategy) return;
  pose.flat = true;
  pose.flat_index = kTestObjectColour;
  pose.colour_warp = false;
}

// Records the model when the frame is recorded and the target is one the records cover; otherwise
// it draws pixels at once. It makes no asteroid substitution, which is left to draw_models and the
// other overload.
void draw_scene_model(const ModelPassFrame& frame, const ModelPassTargets& targets,
                      const assets::Shape& shape, const render::RenderPose& pose,
                      render::Framebuffer& target, render::SurfaceBuffer* surfaces,
                      render::shadows::Scene* casters,
                      std::optional<render::GpuModelIdentity> identity) {
  // Without an identity, the low 16 bits of the shape's address stand in for the model: 0x18A40
  // gives 0x8A40.
  const auto key = identity ? identity->model : static_cast<uint16_t>(shape.header.address);
  const bool beam = beam_shape(frame, key);
  // The beam rule is applied again because this test goes by the identity's model or the shape's
  // address, while surfaces_for and casters_for go by the object's shape word.
  if (beam) {
    surfaces = nullptr;
    casters = nullptr;
  }
  // The player on the controls screen is recognised by its target layer alone, so nothing else may
  // be drawn into the text layer through this function on that screen.
  const bool player = frame.controls_screen && &target == targets.text_layer;
  if (recorded_frame(targets) && (&target == targets.scene_layer || player)) {
    // Polygon faces matter only when samples or casters will read them, and a sprite model has
    // none to offer. Testing this first spares the scan of the shape's faces.
    const bool faces_read = (surfaces != nullptr || casters != nullptr) && !pose.sprite_model;
    render::GpuModelDraw draw =
        recorded_model_draw(shape, pose, targets.renderer->settings(), identity,
                            {.surfaces = surfaces != nullptr,
                             .polygon_faces = faces_read && shape_has_polygon_faces(shape),
                             .beam = beam,
                             .reflection = frame.reflection,
                             .casters = casters != nullptr,
                             .fast_raster = frame.fast_raster,
                             .world_camera = !player});
    // The controls player is kept apart from the scene's models and is recorded without the world
    // camera.
    if (player) {
      targets.recordings->add_controls_player(std::move(draw));
    } else {
      targets.recordings->append_model(std::move(draw));
    }
    return;
  }
  // A casting model drawn as pixels never gets into the records, so the resident casters would
  // lack its shadow; they are withdrawn before the draw.
  if (casters != nullptr && !pose.sprite_model && targets.recordings != nullptr) {
    targets.recordings->withdraw_resident_casters();
  }
  targets.renderer->draw(shape, pose, target, false, surfaces, casters);
}

// Draws pixels in every case: it knows nothing of recordings and does not test for beams, so the
// caller decides whether to pass surfaces or casters. The pose is taken by value, which leaves the
// caller's untouched.
void draw_scene_model(const render::SoftwareRenderer& renderer, const assets::Shape& shape,
                      render::RenderPose pose, render::Framebuffer& target,
                      render::SurfaceBuffer* surfaces, render::AsteroidModels asteroids,
                      render::shadows::Scene* casters) {
  if (const assets::Shape* asteroid = render::substitute_asteroid_model(shape, pose, asteroids)) {
    // The built-in asteroid writes surface samples but casts no shadow.
    renderer.draw(*asteroid, pose, target, false, surfaces);
    return;
  }
  renderer.draw(shape, pose, target, false, surfaces, casters);
}

}  // namespace zorvane::app
