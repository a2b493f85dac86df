// The records the projection stages read and write on the GPU and the uniform blocks of their
// shaders (shaders/geometry/projection.comp ... continuous_inline.comp), mirrored byte for byte.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_projection.h"

namespace zorvane::render {

// A camera point ready for the native projection: {x, y, z, w} (w non-zero: no point) and the
// vanishing point {x, y, 0, 0}, all sign-extended words.
struct SourcePoint {
  Int4 coordinate{};
  Int4 vanish{};
};

// A native screen point: {x, y, z, 1 in front or 0 behind}; {0, 0, 0, -1} for no point.
using ProjectedPoint = Int4;

// A continuous point: camera {x, y, z, 1} and screen {x, y, camera z, 1 in front or 0}; both
// {0, 0, 0, -1} for no point.
struct ContinuousPoint {
  Float4 camera{};
  Float4 screen{};
};

static_assert(sizeof(SourcePoint) == 32);
static_assert(sizeof(ProjectedPoint) == 16);
static_assert(sizeof(ContinuousPoint) == 32);

// Stages 0 to 4: an element count, a second count (points or poses) and, for the continuous
// stage, the residual request (0 none, 1 low parts, 2 the exact double camera position).
struct ProjectionStageBlock {
  uint32_t count = 0;
  uint32_t second_count = 0;
  uint32_t keep_residuals = 0;
  uint32_t padding = 0;
};

struct NativeInlineBlock {
  ProjectionStageBlock stage;
  NativeTransformPose pose;
};

inline constexpr uint32_t kInlineContinuousPoses = 6;

struct ContinuousInlineBlock {
  ProjectionStageBlock stage;
  std::array<ContinuousTransformPose, kInlineContinuousPoses> poses{};
};

static_assert(sizeof(ProjectionStageBlock) == 16);
static_assert(sizeof(NativeInlineBlock) == 96);
static_assert(offsetof(NativeInlineBlock, pose) == 16);
static_assert(sizeof(ContinuousInlineBlock) == 496);
static_assert(offsetof(ContinuousInlineBlock, poses) == 16);

// The axis stage: point and index counts, the input kind (0 integer and 1 float continuous
// coordinates, 2 words), whether residuals come with the points, the two groups' {first index,
// count} and {vanishing point x, y, focal length, 0}.
struct AxisBlock {
  uint32_t point_count = 0;
  uint32_t index_count = 0;
  uint32_t fractional = 0;
  uint32_t has_residuals = 0;
  std::array<uint32_t, 4> ranges{};
  Float4 projection{};
};

static_assert(sizeof(AxisBlock) == 48);
static_assert(offsetof(AxisBlock, projection) == 32);

// The ground grid's projection: the lattice's first point and its two cell steps (words, w 0),
// the logical frame size and the stereo eye.
struct GridBlock {
  Int4 origin{};
  Int4 x_step{};
  Int4 z_step{};
  uint32_t width = 0;
  uint32_t height = 0;
  float eye_x = 0;
  float convergence = 0;
};

static_assert(sizeof(GridBlock) == 64);

// The projected-text stage: the owner's position (doubles as two words each), the output size in
// pixels, the scale, the glyph count, the character size, colour, stereo eye and convergence,
// the stage (0 place, 1 draw), the tag, the reference size and the raster jitter.
struct TextBlock {
  std::array<uint32_t, 2> owner_x{};
  std::array<uint32_t, 2> owner_y{};
  std::array<uint32_t, 2> owner_z{};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 0;
  uint32_t count = 0;
  int32_t character_size = 0;
  uint32_t colour = 0;
  float eye_x = 0;
  float convergence = 0;
  uint32_t stage = 0;
  uint32_t tag = 0;
  uint32_t reference_width = 0;
  uint32_t reference_height = 0;
  std::array<float, 2> jitter{};
};

static_assert(sizeof(TextBlock) == 80);

// A double as the two words a shader block carries it in: {low, high}.
inline std::array<uint32_t, 2> double_words(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  return {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}

// One particle as the particle stage reads it: current (x, y, z, streak flag << 8 | colour) and
// previous (x, y, z, 0) positions in words.
struct ParticleRecord {
  Int4 current{};
  Int4 previous{};
};

static_assert(sizeof(ParticleRecord) == 32);

// The point-span stage: the physical frame height and scale, the colour and tag of the spans, the
// mode (0 grid points, 1 grid lines, 2 dust, 3 particles), the line start or the column range,
// the points of modes 2 and 3, an independent output (logical size and raster width, or zeros),
// and the raster jitter; the groups come in rows (render/gpu/device/gpu_limits.h:dispatch_layout).
struct GridSpansBlock {
  uint32_t height = 0;
  uint32_t scale = 0;
  uint32_t colour = 0;
  uint32_t tag = 0;
  uint32_t mode = 0;
  int32_t start_x = 0;
  int32_t start_y = 0;
  uint32_t item_points = 0;
  uint32_t logical_width = 0;
  uint32_t logical_height = 0;
  uint32_t raster_width = 0;
  uint32_t reserved = 0;
  std::array<float, 2> jitter{};
  std::array<uint32_t, 2> jitter_padding{};
};

static_assert(sizeof(GridSpansBlock) == 64);

// The motion stage: per vertex (width 0) or, from `width` on, a MotionSurfaceSettings copied in
// with `dispatch_row_stride` (the threads of one row of work groups) set in its reserved word.
struct MotionBlock {
  uint32_t count = 0;
  uint32_t reset_history = 0;
  float scale_x = 1;
  float scale_y = 1;
  MotionSurfaceSettings surface{};
};

static_assert(sizeof(MotionBlock) == 128);
static_assert(offsetof(MotionBlock, surface) == 16);
static_assert(offsetof(MotionBlock, surface) + offsetof(MotionSurfaceSettings, reserved) == 28);

}  // namespace zorvane::render
