// SoftwareRenderer's model entry points and the set-up of a draw: the tag and scale it restores,
// clearing, the draw flags, the transformed points, band and light, then the branch that draws.
#include "render/software/model_draw.h"

#include <algorithm>

#include "render/shadows/scene.h"
#include "render/software/software_renderer.h"

namespace zorvane::render {

namespace {

// The framebuffer's current tag and scale as the draw found them, put back on every exit.
class SavedTarget {
 public:
  explicit SavedTarget(Framebuffer& target)
      : target_(target), tag_(target.current_tag), scale_(target.scale) {}
  // An unset tag goes back as kNoTag instead of the saved byte, and a saved scale of 0 comes back
  // as 1, so the caller does not get a framebuffer with scale 0.
  ~SavedTarget() {
    target_.current_tag = is_tag_set(tag_) ? tag_ : kNoTag;
    target_.scale = std::max<uint32_t>(scale_, 1);
  }
  SavedTarget(const SavedTarget&) = delete;
  SavedTarget& operator=(const SavedTarget&) = delete;

 private:
  Framebuffer& target_;
  uint8_t tag_;
  uint32_t scale_;
};

// The alternate layer is tested first, so a pose with both flags set is tagged ModelAlternate, not
// Dust.
PixelLayer model_layer(const RenderPose& pose) {
  if (pose.alternate_layer) return PixelLayer::ModelAlternate;
  if (pose.dust_layer) return PixelLayer::Dust;
  return PixelLayer::Model;
}

// The per-pixel planes are reset together, so that tags or blend pairs of the previous picture
// cannot outlive its colours. Filling a plane that has no storage does nothing, so only coverage
// needs its own test.
void clear_target(Framebuffer& target, uint8_t clear_index, SurfaceBuffer* surface) {
  std::fill(target.pixels.begin(), target.pixels.end(), clear_index);
  if (target.coverage_enabled) std::fill(target.coverage.begin(), target.coverage.end(), 1);
  std::fill(target.dither_pairs.begin(), target.dither_pairs.end(), 0);
  std::fill(target.layer_tags.begin(), target.layer_tags.end(), 0);
  if (surface != nullptr) surface->clear_dirty();
}

// The frame's points, each turned into view space; points flagged in the frame are used
// unscaled. Projected too unless only casters are collected.
void transform_points(ModelDraw& draw, bool collect_only) {
  const assets::Shape& shape = draw.shape;
  const bool framed = !shape.frames.empty();
  // The frame number wraps round the frame list: frame 7 of a shape with 3 frames uses 7 % 3 = 1.
  // The test for an empty list must come first, because a modulus of 0 is undefined.
  const assets::ShapeFrame* frame =
      framed ? &shape.frames[draw.pose.frame % shape.frames.size()] : nullptr;
  const std::vector<assets::Vec3i>& points = framed ? frame->points : shape.points;
  const std::vector<bool>& flags = framed ? frame->wide_points : shape.wide_points;
  // This is a view of the shape's own vector, not a copy, so the shape must stay alive and
  // unchanged while the draw uses it.
  draw.points = points;

  // A hi-res draw transforms as if continuous and subpixel were both set.
  RenderPose scaled = draw.pose;
  scaled.continuous = draw.continuous;
  scaled.subpixel = draw.subpixel;
  RenderPose unscaled = scaled;
  unscaled.scale = 1;
  draw.rotated.reserve(points.size());
  if (!collect_only) draw.projected.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // The flag list may be shorter than the point list; points past its end count as unflagged.
    const bool flagged = i < flags.size() && flags[i];
    const Vec3 p = flagged ? rotate(points[i], unscaled, 0)
                           : rotate(points[i], scaled, shape.header.scale_shift);
    // One entry is added per point, in order, because faces look up rotated and projected points
    // by point number.
    draw.rotated.push_back(p);
    if (!collect_only) draw.projected.push_back(draw.project(p));
  }
}

}  // namespace

ModelDraw::ModelDraw(const assets::Shape& shape_in, const RenderPose& pose_in,
                     const RenderSettings& settings_in, Framebuffer& target_in)
    : shape(shape_in), pose(pose_in), settings(settings_in), target(target_in) {
  // The order matters, as each flag builds on the ones before it: hi-res forces continuous, and
  // continuous forces subpixel. The 16-bit arithmetic is left for matrix poses with none of the
  // three, so a matrix pose drawn in hi-res gets exact = false.
  hi_res = render::hi_res(settings);
  continuous = hi_res || pose.continuous;
  subpixel = pose.subpixel || continuous;
  exact = pose.matrix && !subpixel;
}

void SoftwareRenderer::draw(const assets::Shape& shape, const RenderPose& pose, Framebuffer& target,
                            bool clear, SurfaceBuffer* surface, shadows::Scene* scene,
                            RenderDiagnostics* diagnostics) const {
  draw_impl(shape, pose, target, clear, surface, scene, diagnostics, false, nullptr);
}

void SoftwareRenderer::collect_shadow_casters(const assets::Shape& shape, const RenderPose& pose,
                                              shadows::Scene& scene) const {
  // The draw needs a target to refer to, but a collecting draw returns before its face loop, so a
  // throwaway framebuffer is enough.
  Framebuffer scratch(1, 1, 1);
  draw_impl(shape, pose, scratch, false, nullptr, &scene, nullptr, true, nullptr);
}

PreparedShapePrimitives SoftwareRenderer::prepare_primitives(const assets::Shape& shape,
                                                             const RenderPose& pose) const {
  PreparedShapePrimitives prepared;
  // Captured vertices stay in view space, so the pose, colour base and focal length travel with
  // them for whoever projects and colours them later.
  prepared.pose = pose;
  prepared.colour_base = settings_.colour_base;
  prepared.focal_length = settings_.focal_length;
  Framebuffer scratch(1, 1, 1);
  draw_impl(shape, pose, scratch, false, nullptr, nullptr, nullptr, false, &prepared);
  return prepared;
}

void SoftwareRenderer::draw_impl(const assets::Shape& shape, const RenderPose& pose,
                                 Framebuffer& target, bool clear, SurfaceBuffer* surface,
                                 shadows::Scene* scene, RenderDiagnostics* diagnostics,
                                 bool collect_only, PreparedShapePrimitives* capture) const {
  // Resetting first means that a draw which returns early leaves default diagnostics, not those of
  // the previous draw.
  if (diagnostics != nullptr) *diagnostics = RenderDiagnostics{};
  ModelDraw draw(shape, pose, settings_, target);
  draw.surface = surface;
  draw.diagnostics = diagnostics;
  draw.capture = capture;

  // High render scales blend checkerboards: the plane must exist before the first pixel.
  if (capture == nullptr && !collect_only && target.recorder == nullptr && draw.hi_res &&
      target.dither_pairs.empty()) {
    // SavedTarget does not undo this, as it covers only the tag and the scale.
    target.enable_dither_pairs(true);
  }
  // This must be built before the tag is overwritten below, and it must be a named local: a
  // temporary would restore the target at the end of this statement.
  const SavedTarget saved(target);
  target.current_tag = static_cast<uint8_t>(model_layer(pose));
  if (clear) clear_target(target, settings_.clear_index, surface);

  // Sprite models leave before the points are transformed, so their branch finds the point lists
  // empty and band and light at their defaults. It gets collect_only because the early return
  // below is not reached.
  if (pose.sprite_model) return draw_sprite_model(draw, collect_only);

  transform_points(draw, collect_only);
  draw.band = depth_band(pose);
  draw.light = model_light(pose);
  // Casters are added after the transform, so the rotated points are ready for them, and before
  // the collect-only return, so both kinds of draw supply them.
  if (scene != nullptr) add_shadow_casters(draw, *scene);
  if (collect_only) return;

  // The warp has to be in place before either branch below, since the line model takes a value
  // from it just as faces do.
  draw.warp = ColourWarp(static_cast<uint32_t>(draw.points.size()), pose.projected_points_address);
  if (pose.line_model) return draw_line_model(draw);

  // Faces take their warp values in this order, and a face rejected by its visibility record takes
  // none, so changing the order or the moment of that test would recolour the faces after it.
  for (const assets::Face* face : ordered_faces(draw)) draw_face(draw, *face);
}

}  // namespace zorvane::render
