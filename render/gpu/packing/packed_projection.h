// One shape frame and one pose turned into the vertex, pose and facing-test arrays of the GPU
// projection stages, in one of the software renderer's two arithmetic policies: native (the
// coprocessor's 16-bit words) or continuous (doubles carried as single-precision high and low
// parts, from which the GPU rebuilds double-precision results). The element layouts are read by
// the shaders unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/packing/packed_index.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// The GPU projection takes at most this many points; packing refuses more up front, so a model
// fails once, here, with the packer's message.
inline constexpr uint32_t kPackedProjectionPointLimit = 4000000;
inline constexpr uint32_t kAxisGroupPointLimit = 4194304;
inline constexpr uint8_t kPackedScaleShiftLimit = 31;

// x, y, z sign-extended 16-bit words; pose always 0.
struct NativeTransformVertex {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  int32_t pose = 0;
};

using Int4 = std::array<int32_t, 4>;
using Float4 = std::array<float, 4>;

// Rows {m_r0, m_r1, m_r2, 0} of the Q15 rotation, translation {x, y, z, 0} and vanish
// {vx, vy, 0, 0}, all sign-extended words. The zero words carry an explosion offset that the
// model driver writes, never the packer.
struct NativeTransformPose {
  Int4 row0{};
  Int4 row1{};
  Int4 row2{};
  Int4 translation{};
  Int4 vanish{};
};

// The point's integer coordinates as floats; pose 1 for a point drawn unscaled, else 0.
struct ContinuousTransformVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  uint32_t pose = 0;
};

// Rows {m_r0, m_r1, m_r2, w}, translation {x, y, z, focal length}, vanish {vx, vy, z, w}; see
// pack_projection for what each of the six poses holds.
struct ContinuousTransformPose {
  Float4 row0{};
  Float4 row1{};
  Float4 row2{};
  Float4 translation{};
  Float4 vanish{};
};

// Point indices and the facing test: kind 0 culled when facing away, 1 always visible, 2 visible
// when all three points are usable, 3 a single point a.
struct VisibilityFace {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint32_t kind = 0;

  bool operator==(const VisibilityFace&) const = default;
};

static_assert(sizeof(NativeTransformVertex) == 16);
static_assert(offsetof(NativeTransformVertex, pose) == 12);
static_assert(sizeof(NativeTransformPose) == 80);
static_assert(offsetof(NativeTransformPose, translation) == 48);
static_assert(offsetof(NativeTransformPose, vanish) == 64);
static_assert(sizeof(ContinuousTransformVertex) == 16);
static_assert(offsetof(ContinuousTransformVertex, pose) == 12);
static_assert(sizeof(ContinuousTransformPose) == 80);
static_assert(offsetof(ContinuousTransformPose, translation) == 48);
static_assert(offsetof(ContinuousTransformPose, vanish) == 64);
static_assert(sizeof(VisibilityFace) == 16);
static_assert(offsetof(VisibilityFace, kind) == 12);

inline constexpr VisibilityFace kAlwaysVisibleFace{kPackedNone, kPackedNone, kPackedNone, 1};

class PreparedProjectionSource;

struct PackedProjection {
  uint8_t continuous = 0;  // the policy: 1 continuous, 0 native
  std::vector<NativeTransformVertex> native_vertices;
  NativeTransformPose native_pose{};
  std::vector<ContinuousTransformVertex> continuous_vertices;
  // 0: rotation x source scale, 1: rotation, 2 and 3: their low parts, 4 and 5: the Euler
  // angles' cosines, sines and the scale (high and low parts; zero for matrix poses).
  std::array<ContinuousTransformPose, 6> continuous_poses{};
  std::vector<VisibilityFace> visibility_faces;
  // Whose arrays stand in for the three vectors above; null when they are this record's own.
  const PreparedProjectionSource* source = nullptr;

  std::span<const NativeTransformVertex> native_input() const;
  std::span<const ContinuousTransformVertex> continuous_input() const;
  std::span<const VisibilityFace> visibility_input() const;

  // Copies the source's arrays in and forgets the source (nothing without one).
  void own_source();
};

// Continuous when the render scale is 2 or more or the pose asks for it.
bool continuous_projection_policy(const RenderPose& pose, const RenderSettings& settings);

// Packs the pose and, without a source, the frame's vertices and visibility faces; with one, the
// pose only. Throws std::runtime_error.
PackedProjection pack_projection(const assets::Shape& shape, const RenderPose& pose,
                                 const RenderSettings& settings,
                                 const PreparedProjectionSource* source);

// The pose-independent arrays of one shape frame, packed once and shared read-only between
// draws and eyes. The shape must outlive it.
class PreparedProjectionSource {
 public:
  PreparedProjectionSource(const assets::Shape& shape, const RenderPose& pose,
                           const RenderSettings& settings);

  // Whether a draw of this pose may use these arrays.
  bool matches(const assets::Shape& shape, const RenderPose& pose,
               const RenderSettings& settings) const;
  size_t storage_bytes() const;

  const assets::Shape* shape() const { return shape_; }
  uint32_t frame_index() const { return frame_index_; }
  double pose_scale() const { return pose_scale_; }
  bool scale_sensitive() const { return scale_sensitive_ != 0; }
  bool continuous() const { return continuous_ != 0; }
  const std::vector<NativeTransformVertex>& native_vertices() const { return native_vertices_; }
  const std::vector<ContinuousTransformVertex>& continuous_vertices() const {
    return continuous_vertices_;
  }
  const std::vector<VisibilityFace>& visibility_faces() const { return visibility_faces_; }

 private:
  const assets::Shape* shape_;
  uint32_t frame_index_;
  double pose_scale_;
  uint8_t scale_sensitive_ = 0;  // some point of the frame is drawn scaled
  uint8_t continuous_ = 0;
  std::vector<NativeTransformVertex> native_vertices_;
  std::vector<ContinuousTransformVertex> continuous_vertices_;
  std::vector<VisibilityFace> visibility_faces_;
};

// The frame's points by model z: group 0 the farthest (largest z), group 1 the nearest, in index
// order; the GPU averages each into one end of an axis model's line.
std::array<std::vector<uint32_t>, 2> pack_axis_groups(const assets::Shape& shape, uint32_t frame);

}  // namespace zorvane::render
