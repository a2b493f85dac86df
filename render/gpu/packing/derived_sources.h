// Three packers over already packed sources: the fragment form of an exploding model drawn
// continuously (every face moves along its normal with poses of its own), the triangle list the
// ray-traced lighting builds its geometry from, and the camera-to-previous-camera transform of
// the per-pixel motion pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

inline constexpr uint32_t kRayTriangleLimit = 1000000;

// Rewrites the projection (its continuous vertices and visibility faces) and the faces (their
// polygons' visibility and corner counts, their corners' vertices) in place and returns the
// fragment poses: six per face in tree order, then the model's poses 0-3 unchanged. Every check
// runs before anything changes. Throws std::runtime_error.
std::vector<ContinuousTransformPose> pack_continuous_fragments(
    PackedProjection& projection, PackedFaces& faces, const PackedBsp& bsp, const RenderPose& pose,
    const RenderSettings& settings, bool all_points);

// The native transform's marker ("EXP") of a pose copy that carries one face's explosion.
inline constexpr int32_t kNativeExplosionMarker = 0x455850;

// The phase the native transform moves an exploding face by: the pose's fraction when it has
// one, else its phase byte. The word transform moves by whole phases of 0-255 only, so any other
// fraction throws "GPU projection combination requires another projection/visibility path" (the
// software draw then stands in).
int32_t native_explosion_phase(const RenderPose& pose);

// `base` carrying the explosion of `face` at `phase`: the face's normal in the rows' fourth
// words, the phase and the marker in the vanish's last two.
NativeTransformPose native_explosion_pose(const NativeTransformPose& base, const assets::Face& face,
                                          int32_t phase);

// {vertex a, vertex b, vertex c, polygon} or the same with corner indices.
struct RayTriangle {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint32_t polygon = 0;
};

static_assert(sizeof(RayTriangle) == 16);
static_assert(offsetof(RayTriangle, polygon) == 12);

// The fan of packed polygon `polygon` from its first corner f: (corner f, f+k, f+k+1, polygon)
// for k = 1 .. n-2, as vertex indices into `triangles` and, when given, as corner positions into
// `corner_list`. The caller has checked that the polygon's corners lie inside the corner list.
void append_polygon_ray_fan(const PackedFaces& faces, uint32_t polygon,
                            std::vector<RayTriangle>& triangles,
                            std::vector<RayTriangle>* corner_list);

// The polygons of a prepared faces source as a fan-triangulated list, built once per source.
class PreparedRayTopology {
 public:
  PreparedRayTopology(const PreparedFacesSource& source, bool with_corners);

  size_t storage_bytes() const;

  const PreparedFacesSource* source() const { return source_; }
  bool with_corners() const { return with_corners_; }
  const std::vector<RayTriangle>& triangles() const { return triangles_; }
  // Filled only with corners.
  const std::vector<RayTriangle>& corner_triangles() const { return corner_triangles_; }

 private:
  const PreparedFacesSource* source_;
  bool with_corners_;
  std::vector<RayTriangle> triangles_;
  std::vector<RayTriangle> corner_triangles_;
};

// The settings of the per-pixel motion pass, copied in order into its uniform block: the
// surface size, a history reset, the current and previous projections {scale x, scale y,
// offset x, offset y} and the 3x4 transform from the current camera space to the previous one.
struct MotionSurfaceSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t reset = 0;
  uint32_t reserved = 0;
  Float4 current_projection{};
  Float4 previous_projection{};
  Float4 previous_row0{};
  Float4 previous_row1{};
  Float4 previous_row2{};
  float jitter_x = 0;
  float jitter_y = 0;
  float previous_near = 0;
  float padding = 0;
};

static_assert(sizeof(MotionSurfaceSettings) == 112);
static_assert(offsetof(MotionSurfaceSettings, current_projection) == 16);
static_assert(offsetof(MotionSurfaceSettings, previous_row0) == 48);
static_assert(offsetof(MotionSurfaceSettings, jitter_x) == 96);

// Relates two continuous frames of the same points, or gives nothing when they cannot be
// related (the caller then has no motion surface); jitter and near are left 0. Never throws.
std::optional<MotionSurfaceSettings> pack_motion_surface(const PackedProjection& current,
                                                         const PackedProjection& previous,
                                                         uint32_t width, uint32_t height,
                                                         uint32_t scale);

}  // namespace zorvane::render
