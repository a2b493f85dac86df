#include <stdexcept>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/float_parts.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kPosesPerFragment = 6;

double explosion_phase(const RenderPose& pose) {
  return pose.explosion_fraction.value_or(pose.explosion);
}

void check_fragment_inputs(const PackedProjection& projection, const PackedFaces& faces,
                           const PackedBsp& bsp, const RenderPose& pose) {
  const size_t count = bsp.faces.size();
  // A phase the fragment pose cannot carry as a float is refused with the other inputs.
  if (projection.continuous != 1 || pose.explosion == 0 || pose.line_model ||
      !fits_float_parts(explosion_phase(pose)) || faces.polygons.size() != count ||
      faces.materials.size() != count) {
    throw std::runtime_error("Invalid continuous fragment inputs");
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t first = faces.polygons[i].first_corner;
    if (first > faces.corners.size() ||
        bsp.faces[i].vertices.size() > faces.corners.size() - first) {
      throw std::runtime_error("Fragment corners exceed source storage");
    }
  }
}

// The fragment pose's rotation rows and their low parts: the pose turned about its own origin
// at scale 1, or the raw Q15 integers for a coprocessor pose (the GPU then turns each normal in
// the coprocessor's arithmetic).
struct FragmentRotation {
  ContinuousTransformPose rows;  // row0-2 only
  ContinuousTransformPose low;   // row0-2 only
  float mode = 0;                // 1: the rows are Q15 integers
};

FragmentRotation fragment_rotation(const RenderPose& pose, const RenderSettings& settings) {
  RenderPose turned = pose;
  turned.x = turned.y = turned.z = 0;
  turned.scale = 1.0;
  const PackedProjection packed = pack_projection(assets::Shape{}, turned, settings, nullptr);
  FragmentRotation rotation;
  // The software renderer turns an exploding face's normal by the pose as given: in the
  // coprocessor's words only when the pose itself is neither subpixel nor continuous (a draw
  // that is continuous for its render scale alone).
  if (pose.matrix && !pose.subpixel && !pose.continuous) {
    Float4* rows[3] = {&rotation.rows.row0, &rotation.rows.row1, &rotation.rows.row2};
    for (size_t i = 0; i < 9; ++i) (*rows[i / 3])[i % 3] = static_cast<float>(pose.rotation[i]);
    rotation.mode = 1;
    return rotation;
  }
  rotation.rows = packed.continuous_poses[1];
  rotation.low = packed.continuous_poses[3];
  return rotation;
}

}  // namespace

std::vector<ContinuousTransformPose> pack_continuous_fragments(
    PackedProjection& projection, PackedFaces& faces, const PackedBsp& bsp, const RenderPose& pose,
    const RenderSettings& settings, bool all_points) {
  check_fragment_inputs(projection, faces, bsp, pose);
  const FragmentRotation rotation = fragment_rotation(pose, settings);
  projection.own_source();

  const auto phase = static_cast<float>(explosion_phase(pose));
  const std::array<ContinuousTransformPose, 6>& model = projection.continuous_poses;
  const std::vector<ContinuousTransformVertex> old = std::move(projection.continuous_vertices);
  std::vector<ContinuousTransformVertex>& vertices = projection.continuous_vertices;
  vertices.clear();
  std::vector<VisibilityFace>& visibility = projection.visibility_faces;
  visibility.assign(1, kAlwaysVisibleFace);

  const auto count = static_cast<uint32_t>(bsp.faces.size());
  const uint32_t unexploded = kPosesPerFragment * count;  // the model's poses after the last face
  std::vector<ContinuousTransformPose> poses;
  poses.reserve(size_t{unexploded} + 4);
  const auto copy_vertex = [&](uint32_t index, uint32_t first_pose) {
    ContinuousTransformVertex vertex = old[index];
    vertex.pose += first_pose;
    vertices.push_back(vertex);
    return static_cast<uint32_t>(vertices.size() - 1);
  };

  for (uint32_t i = 0; i < count; ++i) {
    const assets::Face& face = bsp.faces[i];
    PackedPolygon& polygon = faces.polygons[i];
    polygon.visibility = 0;
    const uint32_t g = kPosesPerFragment * i;
    for (int k = 0; k < 2; ++k) {
      ContinuousTransformPose moved = model[k];
      moved.vanish[2] = static_cast<float>(g + 5);
      poses.push_back(moved);
    }
    poses.push_back(model[2]);
    poses.push_back(model[3]);
    ContinuousTransformPose fragment;
    fragment.row0 = {rotation.rows.row0[0], rotation.rows.row0[1], rotation.rows.row0[2],
                     static_cast<float>(face.normal_x)};
    fragment.row1 = {rotation.rows.row1[0], rotation.rows.row1[1], rotation.rows.row1[2],
                     static_cast<float>(face.normal_y)};
    fragment.row2 = {rotation.rows.row2[0], rotation.rows.row2[1], rotation.rows.row2[2],
                     static_cast<float>(face.normal_z)};
    fragment.translation = {0, 0, 0, phase};
    fragment.vanish = {model[0].vanish[0], model[0].vanish[1], 0, rotation.mode};
    poses.push_back(fragment);
    ContinuousTransformPose low;
    low.row0 = rotation.low.row0;
    low.row1 = rotation.low.row1;
    low.row2 = rotation.low.row2;
    poses.push_back(low);

    // A lone point keeps its unexploded place for its visibility test.
    const bool lone_point = face.is_point != 0 && face.vertices.size() == 1;
    if (lone_point && (all_points || faces.materials[i].textured != 0)) {
      const uint32_t vertex = faces.corners[polygon.first_corner].vertex;
      if (vertex < old.size()) {
        visibility.push_back({copy_vertex(vertex, unexploded), 0, 0, 3});
      } else {
        visibility.push_back({kPackedNone, 0, 0, 3});
      }
      polygon.visibility = static_cast<uint32_t>(visibility.size() - 1);
    }
    for (size_t c = 0; c < face.vertices.size(); ++c) {
      PackedCorner& corner = faces.corners[polygon.first_corner + c];
      if (corner.vertex < old.size()) {
        corner.vertex = copy_vertex(corner.vertex, g);
      } else {
        corner.vertex = kPackedNone;
        polygon.corner_count = 0;
      }
    }
  }
  for (int k = 0; k < 4; ++k) poses.push_back(model[k]);
  return poses;
}

}  // namespace zorvane::render
