/*
 * Prepares the points, visibility records and pose of one draw for the GPU projection, under one
 * of two policies. The native policy rounds everything to 16-bit words and works the scale into
 * the vertices; the continuous one keeps raw points as floats and puts the scale into poses whose
 * doubles are split into several floats. PreparedProjectionSource runs the same packing once and
 * keeps the vertex and visibility arrays, so later calls that pass it pack only the pose. The
 * input accessors then read from that source, which has to stay alive until own_source is called
 * or the packing is dropped. Unusable values end in std::runtime_error.
 */
#include "render/gpu/packing/packed_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "render/gpu/packing/float_parts.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::render {

namespace {

[[noreturn]] void refuse(const char* message) {
  throw std::runtime_error(message);
}

// The points a pose draws: its frame's (the pose frame modulo the decoded frames), or the base
// points of a shape without frames, with their unscaled marks.
struct FramePoints {
  // Both are references into the shape, so this view must not outlive it or a change to its lists.
  const std::vector<assets::Vec3i>& points;
  const std::vector<bool>& marks;

  // A point past the end of the mark list is drawn scaled.
  bool unscaled(size_t i) const { return i < marks.size() && marks[i]; }
};

uint32_t frame_index_of(const assets::Shape& shape, uint32_t frame) {
  // With 5 frames, pose frame 12 draws frame 2. The empty case is split off because a modulo by
  // zero is undefined.
  return shape.frames.empty() ? 0 : static_cast<uint32_t>(frame % shape.frames.size());
}

FramePoints frame_points(const assets::Shape& shape, uint32_t frame) {
  if (shape.frames.empty()) return {shape.points, shape.wide_points};
  const assets::ShapeFrame& chosen = shape.frames[frame_index_of(shape, frame)];
  return {chosen.points, chosen.wide_points};
}

bool has_scaled_point(const FramePoints& frame) {
  for (size_t i = 0; i < frame.points.size(); ++i) {
    if (!frame.unscaled(i)) return true;
  }
  return false;
}

void check_policy(bool continuous, const RenderPose& pose, const RenderSettings& settings) {
  // The native words have no room for Euler angles, subpixel positions or another focal length, so
  // each of those needs the continuous policy. The focal length must equal 256 exactly.
  if (continuous) return;
  if (!pose.matrix || pose.subpixel || settings.focal_length != 256.0) {
    refuse("GPU projection combination requires another projection/visibility path");
  }
}

double source_scale(const assets::Shape& shape, const RenderPose& pose, bool scale_sensitive) {
  // When no point is scaled, neither the shift nor the pose scale is looked at, so a bad value in
  // them does not refuse the draw.
  if (!scale_sensitive) return 1;
  if (shape.header.scale_shift > kPackedScaleShiftLimit) refuse("Invalid GPU shape scale shift");
  // A shift of 3 and a pose scale of 0.5 give 8 * 0.5 = 4.
  const double scale = std::ldexp(1.0, shape.header.scale_shift) * pose.scale;
  if (!fits_float_parts(scale)) refuse("Nonfinite GPU projection pose");
  return scale;
}

bool fits16(int32_t value) {
  return value >= -32768 && value <= 32767;
}

// A degenerate record of the continuous policy: its three points cannot decide a facing, so the
// face is visible whenever they are usable.
bool collinear_record(const FramePoints& frame, const assets::Visibility& record) {
  const auto& bytes = record.bytes;
  for (const uint8_t index : bytes) {
    // An index past the points leaves the record ordinary instead of reading outside the list.
    if (index >= frame.points.size()) return false;
  }
  const bool unscaled = frame.unscaled(bytes[0]);
  // Scaled and unscaled points are multiplied by different factors later, so their raw coordinates
  // cannot show whether a mixed triple lies on one line.
  if (frame.unscaled(bytes[1]) != unscaled || frame.unscaled(bytes[2]) != unscaled) return false;
  const assets::Vec3i& p0 = frame.points[bytes[0]];
  const assets::Vec3i& p1 = frame.points[bytes[1]];
  const assets::Vec3i& p2 = frame.points[bytes[2]];
  for (const assets::Vec3i* p : {&p0, &p1, &p2}) {
    if (!fits16(p->x) || !fits16(p->y) || !fits16(p->z)) return false;
  }
  // Differences of 16-bit values reach 65535 and their products pass 32 bits, hence the 64-bit
  // arithmetic.
  const int64_t ux = int64_t{p1.x} - p0.x, uy = int64_t{p1.y} - p0.y, uz = int64_t{p1.z} - p0.z;
  const int64_t vx = int64_t{p2.x} - p0.x, vy = int64_t{p2.y} - p0.y, vz = int64_t{p2.z} - p0.z;
  // The cross product of the two edges is zero when the points share a line or coincide. For
  // (0,0,0), (1,2,3) and (2,4,6), the terms are 12 - 12, 6 - 6 and 4 - 4.
  return uy * vz - uz * vy == 0 && uz * vx - ux * vz == 0 && ux * vy - uy * vx == 0;
}

std::vector<VisibilityFace> visibility_faces(const assets::Shape& shape, const FramePoints& frame,
                                             bool continuous) {
  std::vector<VisibilityFace> faces;
  faces.reserve(shape.visibility.size() + 1);
  for (const assets::Visibility& record : shape.visibility) {
    // Kind 2 marks a degenerate record. The native policy does not look for them and gives each
    // record kind 0.
    const uint32_t kind = continuous && collinear_record(frame, record) ? 2 : 0;
    faces.push_back({record.bytes[0], record.bytes[1], record.bytes[2], kind});
  }
  // The extra entry sits at the index equal to the record count, which is the sentinel pack_faces
  // writes for faces without a usable record.
  faces.push_back(kAlwaysVisibleFace);
  return faces;
}

FloatParts checked_parts(double value) {
  if (!fits_float_parts(value)) refuse("Nonfinite GPU projection pose");
  return split_double(value);
}

using Rotation = std::array<std::array<double, 3>, 3>;  // m[row][column]

// The rotation of a continuous pose: the Q15 matrix, or the Euler angles' matrix in doubles.
Rotation continuous_rotation(const RenderPose& pose) {
  Rotation m{};
  if (pose.matrix) {
    // Element 5 lands in row 1, column 2, and a stored 16384 becomes 0.5.
    for (size_t i = 0; i < 9; ++i) m[i / 3][i % 3] = pose.rotation[i] / 32768.0;
    return m;
  }
  // A full turn is 65536 units, so an angle of 16384 is a quarter turn.
  const double turn = 2 * std::numbers::pi / 65536;
  std::array<double, 3> c{}, s{};
  for (size_t i = 0; i < 3; ++i) {
    c[i] = std::cos(pose.angles[i] * turn);
    s[i] = std::sin(pose.angles[i] * turn);
  }
  // With all angles zero, the cosines are 1 and the sines 0, and the three rows give the identity.
  m[0] = {c[1] * c[2], c[1] * s[2], -s[1]};
  m[1] = {s[0] * s[1] * c[2] - c[0] * s[2], s[0] * s[1] * s[2] + c[0] * c[2], s[0] * c[1]};
  m[2] = {c[0] * s[1] * c[2] + s[0] * s[2], c[0] * s[1] * s[2] - s[0] * c[2], c[0] * c[1]};
  return m;
}

// Poses `high` and `high` + 2: the rotation times `factor`, the pose's origin, focal length and
// vanishing point, and the low parts.
void split_pose(const Rotation& m, double factor, const RenderPose& pose,
                const RenderSettings& settings, ContinuousTransformPose& high,
                ContinuousTransformPose& low) {
  // The row pointers let the loop address matching elements of both poses by number.
  Float4* high_rows[3] = {&high.row0, &high.row1, &high.row2};
  Float4* low_rows[3] = {&low.row0, &low.row1, &low.row2};
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      const FloatParts parts = checked_parts(m[r][c] * factor);
      (*high_rows[r])[c] = parts.high;
      (*low_rows[r])[c] = parts.low;
    }
  }
  // The origin is split into three floats where the rotation keeps two. The third part has no slot
  // of its own and travels in the low pose's vanish.
  const double origin[3] = {pose.x, pose.y, pose.z};
  for (size_t i = 0; i < 3; ++i) {
    const FloatParts parts = checked_parts(origin[i]);
    high.translation[i] = parts.high;
    low.translation[i] = parts.low;
    low.vanish[i] = parts.second_low;
  }
  // The focal length and the vanishing point keep only their high part, so they are no finer than
  // a float.
  high.translation[3] = checked_parts(settings.focal_length).high;
  high.vanish = {checked_parts(pose.vanish[0]).high, checked_parts(pose.vanish[1]).high, 0, 1};
}

// Poses 4 and 5 of an Euler pose: the angles' cosines and sines and the source scale, from
// which the GPU rebuilds the rotation in double precision.
void split_angles(const RenderPose& pose, double scale, ContinuousTransformPose& high,
                  ContinuousTransformPose& low) {
  const double turn = 2 * std::numbers::pi / 65536;
  // Each cosine and sine keeps three parts. The rows take the first two, and the third goes to
  // translation: the high pose's for cosines, the low pose's for sines.
  for (size_t i = 0; i < 3; ++i) {
    const FloatParts c = checked_parts(std::cos(pose.angles[i] * turn));
    const FloatParts s = checked_parts(std::sin(pose.angles[i] * turn));
    high.row0[i] = c.high;
    low.row0[i] = c.low;
    high.translation[i] = c.second_low;
    high.row1[i] = s.high;
    low.row1[i] = s.low;
    low.translation[i] = s.second_low;
  }
  // The scale keeps two parts, one in each pose.
  const FloatParts s = checked_parts(scale);
  high.row2 = {s.high, 1, 0, 0};
  low.row2 = {s.low, 0, 0, 0};
}

// Half away from zero as the coprocessor path rounds (adding the largest double below one
// half), then the low 16 bits, sign-extended.
int32_t rounded_word(double value) {
  // The range is checked before the conversion to an integer, which would be undefined for a value
  // that does not fit. Not-a-number and infinity stop here as well.
  if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) {
    refuse("GPU source prescale exceeds rounding range");
  }
  // 2.5 becomes 3 and -2.5 becomes -3. Adding a plain 0.5 would push 0.49999999999999994 up to 1,
  // while this constant leaves it at 0. A result of 40000 then wraps to -25536.
  const double rounded = std::trunc(value + std::copysign(0.49999999999999994, value));
  return simulation::wrap16(static_cast<int64_t>(rounded));
}

NativeTransformPose native_pose(const RenderPose& pose) {
  NativeTransformPose packed;
  Int4* rows[3] = {&packed.row0, &packed.row1, &packed.row2};
  // The matrix goes in as its stored integers without the scale, which the native vertices already
  // carry.
  for (size_t i = 0; i < 9; ++i) (*rows[i / 3])[i % 3] = pose.rotation[i];
  packed.translation = {rounded_word(pose.x), rounded_word(pose.y), rounded_word(pose.z), 0};
  packed.vanish = {rounded_word(pose.vanish[0]), rounded_word(pose.vanish[1]), 0, 0};
  return packed;
}

}  // namespace

bool continuous_projection_policy(const RenderPose& pose, const RenderSettings& settings) {
  // The choice fixes which pose and vertex arrays are filled, so a prepared source is only usable
  // under the policy it was built with.
  return settings.scale >= 2 || pose.continuous;
}

std::span<const NativeTransformVertex> PackedProjection::native_input() const {
  // The span points into the source or into this object, so it must not be kept after either is
  // destroyed or own_source is called.
  if (source != nullptr) return source->native_vertices();
  return native_vertices;
}

std::span<const ContinuousTransformVertex> PackedProjection::continuous_input() const {
  if (source != nullptr) return source->continuous_vertices();
  return continuous_vertices;
}

std::span<const VisibilityFace> PackedProjection::visibility_input() const {
  if (source != nullptr) return source->visibility_faces();
  return visibility_faces;
}

// Afterwards the input accessors read this object's own arrays. The pointer is cleared last
// because the three assignments still read through it; without a source there is nothing to do.
void PackedProjection::own_source() {
  if (source == nullptr) return;
  native_vertices = source->native_vertices();
  continuous_vertices = source->continuous_vertices();
  visibility_faces = source->visibility_faces();
  source = nullptr;
}

PackedProjection pack_projection(const assets::Shape& shape, const RenderPose& pose,
                                 const RenderSettings& settings,
                                 const PreparedProjectionSource* source) {
  PackedProjection packed;
  const bool continuous = continuous_projection_policy(pose, settings);
  packed.continuous = continuous ? 1 : 0;
  check_policy(continuous, pose, settings);
  // The check comes before the source is stored, so a packing never pairs a pose with the points
  // of another frame or policy.
  if (source != nullptr && !source->matches(shape, pose, settings)) {
    refuse("Prepared projection belongs to a different source/frame/policy");
  }
  packed.source = source;

  const FramePoints frame = frame_points(shape, pose.frame);
  // The source remembers this answer, which saves a scan over the points on each reuse.
  const bool scale_sensitive =
      source != nullptr ? source->scale_sensitive() : has_scaled_point(frame);
  // Computed even with a source, because the continuous poses below depend on the current scale.
  const double scale = source_scale(shape, pose, scale_sensitive);
  if (frame.points.size() > kPackedProjectionPointLimit) {
    refuse("GPU projection vertex limit exceeded");
  }
  if (source == nullptr) packed.visibility_faces = visibility_faces(shape, frame, continuous);

  if (continuous) {
    const Rotation m = continuous_rotation(pose);
    auto& poses = packed.continuous_poses;
    // Poses 0 and 2 are the high and low parts with the scale, 1 and 3 the same without it. Both
    // pairs are needed because one frame may mix scaled and unscaled points.
    split_pose(m, scale, pose, settings, poses[0], poses[2]);
    split_pose(m, 1, pose, settings, poses[1], poses[3]);
    // A matrix pose has no angles to send, so poses 4 and 5 keep their default values.
    if (!pose.matrix) split_angles(pose, scale, poses[4], poses[5]);
    if (source == nullptr) {
      packed.continuous_vertices.reserve(frame.points.size());
      for (size_t i = 0; i < frame.points.size(); ++i) {
        const assets::Vec3i& p = frame.points[i];
        // A float holds whole numbers exactly up to 16777216 in magnitude, and the last field
        // marks the unscaled points.
        packed.continuous_vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                                              static_cast<float>(p.z),
                                              frame.unscaled(i) ? 1u : 0u});
      }
    }
    return packed;
  }

  packed.native_pose = native_pose(pose);
  if (source == nullptr) {
    packed.native_vertices.reserve(frame.points.size());
    for (size_t i = 0; i < frame.points.size(); ++i) {
      const assets::Vec3i& p = frame.points[i];
      // With a scale of 6, a coordinate of 100 is stored as 600, while an unscaled point keeps
      // 100.
      const double factor = frame.unscaled(i) ? 1 : scale;
      packed.native_vertices.push_back(
          {rounded_word(p.x * factor), rounded_word(p.y * factor), rounded_word(p.z * factor), 0});
    }
  }
  return packed;
}

PreparedProjectionSource::PreparedProjectionSource(const assets::Shape& shape,
                                                   const RenderPose& pose,
                                                   const RenderSettings& settings)
    : shape_(&shape), frame_index_(frame_index_of(shape, pose.frame)), pose_scale_(pose.scale) {
  // Passing no source makes the call fill its own arrays, which are then moved into the members.
  // Its checks run here too, so a pose it refuses never yields a source.
  PackedProjection packed = pack_projection(shape, pose, settings, nullptr);
  continuous_ = packed.continuous;
  native_vertices_ = std::move(packed.native_vertices);
  continuous_vertices_ = std::move(packed.continuous_vertices);
  visibility_faces_ = std::move(packed.visibility_faces);
  scale_sensitive_ = has_scaled_point(frame_points(shape, pose.frame)) ? 1 : 0;
}

bool PreparedProjectionSource::matches(const assets::Shape& shape, const RenderPose& pose,
                                       const RenderSettings& settings) const {
  // The shape is compared by address, so an equal copy does not match. Frames are compared after
  // the modulo: with 5 frames, 2 and 12 are the same.
  if (&shape != shape_ || frame_index_of(shape, pose.frame) != frame_index_) return false;
  if (continuous_projection_policy(pose, settings) != continuous()) return false;
  // Only native vertices have the scale worked in, so a new pose scale spoils them alone, and only
  // if some point is scaled. Continuous vertices are raw and stay usable at any scale.
  return continuous() || !scale_sensitive() || pose.scale == pose_scale_;
}

size_t PreparedProjectionSource::storage_bytes() const {
  // Capacity is counted instead of size, since reserved but unused slots take memory too.
  return native_vertices_.capacity() * sizeof(NativeTransformVertex) +
         continuous_vertices_.capacity() * sizeof(ContinuousTransformVertex) +
         visibility_faces_.capacity() * sizeof(VisibilityFace);
}

std::array<std::vector<uint32_t>, 2> pack_axis_groups(const assets::Shape& shape, uint32_t frame) {
  const FramePoints points = frame_points(shape, frame);
  if (points.points.size() > kAxisGroupPointLimit) refuse("GPU axis vertex limit exceeded");
  std::array<std::vector<uint32_t>, 2> groups;
  // On an empty list the search below would return the end iterator, which must not be
  // dereferenced.
  if (points.points.empty()) return groups;
  const auto [nearest, farthest] =
      std::minmax_element(points.points.begin(), points.points.end(),
                          [](const assets::Vec3i& a, const assets::Vec3i& b) { return a.z < b.z; });
  const int32_t near_z = nearest->z, far_z = farthest->z;
  for (size_t i = 0; i < points.points.size(); ++i) {
    const int32_t z = points.points[i].z;
    // Group 0 takes the points at the largest z and group 1 those at the smallest. Depths -10, 0,
    // 30, 30 give {2, 3} and {0}, with point 1 in neither. If all depths are equal, every point is
    // in both groups.
    if (z == far_z) groups[0].push_back(static_cast<uint32_t>(i));
    if (z == near_z) groups[1].push_back(static_cast<uint32_t>(i));
  }
  return groups;
}

}  // namespace zorvane::render
