// The working state of one model draw, shared by the files that carry the draw's branches
// (faces, sprites, line models, shadow casters). Built from scratch by every draw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assets/shape.h"
#include "render/software/colour_warp.h"
#include "render/software/face_colour.h"
#include "render/software/framebuffer.h"
#include "render/software/model_points.h"
#include "render/software/render_diagnostics.h"
#include "render/software/render_pose.h"
#include "render/software/screen_clip.h"
#include "render/software/shape_primitives.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

namespace shadows {
class Scene;
}

struct ModelDraw {
  ModelDraw(const assets::Shape& shape, const RenderPose& pose, const RenderSettings& settings,
            Framebuffer& target);

  // The projection of the draw: focal length, exact flag, vanishing point, subpixel flag.
  ScreenPoint project(const Vec3& point) const {
    return project_point(point, settings.focal_length, exact, pose.vanish[0], pose.vanish[1],
                         subpixel);
  }
  // A face's colour-warp value, when the pose warps and no forced colour wins.
  std::optional<uint16_t> next_warp() {
    if (!pose.colour_warp || pose.force) return std::nullopt;
    return warp.next();
  }
  FaceMaterial material(const assets::Face& face, std::optional<uint16_t> warp_value) const {
    return face_material(shape, face, pose.colour_frame, band, light, pose, warp_value,
                         settings.colour_base);
  }

  const assets::Shape& shape;
  const RenderPose& pose;  // as given: explosions and surface normals use its own arithmetic
  const RenderSettings& settings;
  Framebuffer& target;
  SurfaceBuffer* surface = nullptr;
  RenderDiagnostics* diagnostics = nullptr;
  PreparedShapePrimitives* capture = nullptr;

  bool hi_res = false;  // drawn at physical resolution, continuously
  bool continuous = false;
  bool subpixel = false;
  bool exact = false;
  int band = 0;
  std::array<int8_t, 3> light{};
  ColourWarp warp;

  std::span<const assets::Vec3i> points;  // the frame's model points
  std::vector<Vec3> rotated;
  std::vector<ScreenPoint> projected;  // empty in collect-only draws

  // One face's working lists, kept from face to face so that the face loop allocates only
  // while they grow.
  struct FaceLists {
    std::vector<Vec3> vertices;
    std::vector<Vec3> near_clipped;
    std::vector<ScreenPoint> projected;
    std::vector<RasterVertex> polygon;
    std::vector<RasterVertex> clipped;
    std::vector<RasterVertex> spare;
  };
  FaceLists face_lists;
};

// A rotated point moved by a face's explosion offset.
inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Sets the framebuffer's scale to 1 for a call that draws at physical resolution (hi-res lines
// and fills) and restores it; nothing otherwise.
class PhysicalPixels {
 public:
  PhysicalPixels(Framebuffer& target, bool on) : target_(target), saved_(target.scale) {
    if (on) target_.scale = 1;
  }
  ~PhysicalPixels() { target_.scale = saved_; }
  PhysicalPixels(const PhysicalPixels&) = delete;
  PhysicalPixels& operator=(const PhysicalPixels&) = delete;

 private:
  Framebuffer& target_;
  uint32_t saved_;
};

// Whether a record of three point indices faces the viewer; a record naming a point the draw
// does not have fails.
bool faces_viewer(const ModelDraw& draw, const assets::Visibility& record);

// The faces in drawing order: the BSP walk, or the face list while exploding or without a tree.
std::vector<const assets::Face*> ordered_faces(const ModelDraw& draw);

// One polygon, line or sprite face of the face loop.
void draw_face(ModelDraw& draw, const assets::Face& face);

// The branches of the draw.
void draw_sprite_model(ModelDraw& draw, bool collect_only);
void draw_sprite_face(ModelDraw& draw, const assets::Face& face, const FaceMaterial& material,
                      const Vec3& offset);
void draw_line_model(ModelDraw& draw);
void add_shadow_casters(const ModelDraw& draw, shadows::Scene& scene);

}  // namespace zorvane::render
