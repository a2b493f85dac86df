/*
 * Turns a draw request and a pose into the arrays, counts and flags of a GPU model draw, then
 * describes them as upload streams. Packing runs in a fixed order: projection, axis groups, tree,
 * faces, rewrites for the axis line or an explosion, counts, and last the form in which poses
 * travel. The tree and the faces are either borrowed from prepared sources or built into the
 * packing, and pointers select between the two. Those pointers can aim into the packing itself, so
 * a copied or moved packing would still refer to the old one. The streams point into it as well,
 * so it has to stay alive and unchanged while they are in use.
 */
#include "render/gpu/geometry/model_packing_step.h"

#include <algorithm>
#include <stdexcept>

#include "render/gpu/geometry/model_draw_checks.h"
#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {
namespace {

// The axis road's topology: the shape's first face as a line between the two reduced points,
// always visible, with no tree of its own. The reduction puts the farthest end first; the line
// runs from the nearest end (point 1) to the farthest (point 0), as the software line model
// walks it: Bresenham's steps on ties and the screen clip depend on which end comes first.
assets::Shape axis_line_shape(const assets::Shape& shape) {
  // The colour, texture and shade tables come along so that the line's material is packed from the
  // same data as the model's. The shape must have a face; the caller ensures this by building the
  // line only when packing.axis is set.
  assets::Shape line;
  line.name = shape.name;
  line.header = shape.header;
  line.colours = shape.colours;
  line.colour_materials = shape.colour_materials;
  line.textures = shape.textures;
  line.shade_tables = shape.shade_tables;
  line.has_shade_tables = shape.has_shade_tables;
  assets::Face face = shape.faces.front();
  face.vertices = {1, 0};
  face.id = -1;
  face.is_point = 0;
  line.faces.push_back(face);
  return line;
}

// Sets packing.axis only when the first group has indices and the shape has a face. A line-model
// pose that fails this test goes on as an ordinary draw with its own topology.
void pack_axis_groups_into(const assets::Shape& shape, const RenderPose& pose,
                           ModelPacking& packing) {
  const std::array<std::vector<uint32_t>, 2> groups = pack_axis_groups(shape, pose.frame);
  packing.axis = !groups[0].empty() && !shape.faces.empty();
  if (!packing.axis) return;
  // The limit holds for each group by itself, so the joined list may be up to twice as long.
  for (const std::vector<uint32_t>& group : groups) {
    if (group.size() > kAxisGroupIndexLimit) {
      throw std::runtime_error("Axis group exceeds reduction budget");
    }
  }
  packing.axis_indices = groups[0];
  packing.axis_indices.insert(packing.axis_indices.end(), groups[1].begin(), groups[1].end());
  // The second group starts where the first ends: groups of 3 and 2 indices give {0, 3, 3, 2}.
  packing.axis_ranges = {0, static_cast<uint32_t>(groups[0].size()),
                         static_cast<uint32_t>(groups[0].size()),
                         static_cast<uint32_t>(groups[1].size())};
}

// The prepared sources form a chain: faces need the tree they were built on, and ray topology
// needs those faces. A mismatch throws instead of falling back to local packing, since indices
// from one topology would pick wrong entries in another.
void check_prepared_sources(const GpuModelRequest& draw, const RenderPose& pose, bool explodes) {
  const assets::Shape& shape = *draw.shape;
  // The shape is compared by address, so an equal copy of it is rejected too. The flat setting has
  // to equal the explosion state, which is also what pack_bsp is given for a local tree.
  if (draw.bsp_source != nullptr &&
      (draw.bsp_source->shape() != &shape || draw.bsp_source->flat() != explodes)) {
    throw std::runtime_error("Prepared model topology belongs to a different source/policy");
  }
  if (draw.faces_source != nullptr &&
      (draw.bsp_source == nullptr ||
       !draw.faces_source->matches(shape, *draw.bsp_source, pose, draw.settings))) {
    throw std::runtime_error("Prepared faces belong to a different source/material state");
  }
  if (draw.ray_topology != nullptr && draw.ray_source != nullptr &&
      (draw.faces_source == nullptr || draw.ray_topology->source() != draw.faces_source ||
       (draw.ray_source->want_materials && !draw.ray_topology->with_corners()))) {
    throw std::runtime_error("Prepared ray topology belongs to a different source/material policy");
  }
}

// Every part of a native explosion moves along its own normal: a pose per part, fresh vertex
// copies under it, and the part's polygon always visible (or tested as one point).
void explode_native(ModelPacking& packing) {
  // Polygon, tree face, material and pose share one index here, the part number. Vertices are read
  // from the projection's input and written to native_vertices, so the source stays intact while
  // corners are redirected to the copies.
  PackedFaces& faces = packing.local_faces;
  const std::span<const NativeTransformVertex> source = packing.projection.native_input();
  const NativeTransformPose base = packing.projection.native_pose;
  const auto part_count = static_cast<uint32_t>(faces.polygons.size());
  const int32_t phase = native_explosion_phase(packing.pose);
  packing.native_vertices.clear();
  packing.native_poses.clear();
  // Entry 0 is the always-visible face that polygons refer to by default; entries for tested
  // points are appended behind it.
  packing.visibility.assign(1, kAlwaysVisibleFace);
  for (uint32_t part = 0; part < part_count; ++part) {
    const assets::Face& face = packing.bsp->faces[part];
    packing.native_poses.push_back(native_explosion_pose(base, face, phase));
    PackedPolygon& polygon = faces.polygons[part];
    polygon.visibility = 0;
    for (uint32_t k = 0; k < polygon.corner_count; ++k) {
      PackedCorner& corner = faces.corners[polygon.first_corner + k];
      // A corner outside the input empties the whole part, so it has nothing to draw. Copies
      // already made for its earlier corners stay in the list without being referenced by it.
      if (corner.vertex >= source.size()) {
        corner.vertex = kPackedNone;
        polygon.corner_count = 0;
        break;
      }
      // A vertex shared by three parts is copied three times, because each copy names the pose of
      // its own part and must move with that part alone.
      NativeTransformVertex copy = source[corner.vertex];
      copy.pose = static_cast<int32_t>(part);
      corner.vertex = static_cast<uint32_t>(packing.native_vertices.size());
      packing.native_vertices.push_back(copy);
    }
    const bool textured = faces.materials[part].textured != 0;
    // A warped or textured single point gets a visibility entry of its own in place of entry 0.
    // The corner count is tested first, so a part emptied above never reaches the vertex lookup.
    if (polygon.corner_count == 1 && face.vertices.size() == 1 && face.is_point != 0 &&
        (packing.warp || textured)) {
      NativeTransformVertex copy =
          packing.native_vertices[faces.corners[polygon.first_corner].vertex];
      // This second copy uses the base pose, so the test sees the point without the part's own
      // motion. The base pose is appended after the loop and therefore has index part_count: with
      // 5 parts, poses 0 to 4 belong to the parts and 5 is the base.
      copy.pose = static_cast<int32_t>(part_count);
      polygon.visibility = static_cast<uint32_t>(packing.visibility.size());
      // The entry records the index the copy is about to receive, so it has to be added before the
      // vertex is pushed.
      packing.visibility.push_back(
          {static_cast<uint32_t>(packing.native_vertices.size()), 0, 0, 3});
      packing.native_vertices.push_back(copy);
    }
  }
  packing.native_poses.push_back(base);
  // From here on the counts and the upload take native_vertices and visibility instead of the
  // projection's input.
  packing.own_vertices = true;
}

// Has to run after the explosion and axis rewrites, because it measures the lists they leave.
// Without own vertices it also overwrites the visibility list with the projection's.
void fill_counts(const GpuModelRequest& draw, ModelPacking& packing) {
  const PackedProjection& projection = packing.projection;
  if (packing.continuous) {
    packing.vertex_count = static_cast<uint32_t>(projection.continuous_input().size());
  } else {
    packing.vertex_count = static_cast<uint32_t>(
        packing.own_vertices ? packing.native_vertices.size() : projection.native_input().size());
  }
  if (!packing.own_vertices)
    packing.visibility.assign(projection.visibility_input().begin(),
                              projection.visibility_input().end());
  packing.visibility_count = static_cast<uint32_t>(packing.visibility.size());
  packing.polygon_count = static_cast<uint32_t>(packing.faces->polygons.size());
  // At least one slot is kept even when the tree outputs no faces, so the tree record and the warp
  // parameters are never sized zero.
  packing.slot_count = std::max<uint32_t>(packing.bsp->output_faces, 1);
  packing.node_count = static_cast<uint32_t>(packing.bsp->nodes.size());
  packing.tree = {packing.bsp->root, 0, packing.slot_count, packing.bsp->step_bound};

  const RenderPose& pose = packing.pose;
  // Native input has mode 0 and continuous input mode 2, except that an exploding matrix pose with
  // neither subpixel nor continuous set gets 1.
  float mode = 0;
  if (packing.continuous) {
    mode = packing.explodes && pose.matrix && !(pose.subpixel || pose.continuous) ? 1.0F : 2.0F;
  }
  const Float4 parameters{static_cast<float>(pose.vanish[0]), static_cast<float>(pose.vanish[1]),
                          static_cast<float>(draw.settings.focal_length), mode};
  // The same parameters are repeated per output slot under the colour warp and per polygon
  // otherwise: 12 polygons and 20 slots give 20 or 12 entries.
  packing.projection_parameters.assign(packing.warp ? packing.slot_count : packing.polygon_count,
                                       parameters);
  // Normals must follow the order of the tree in use, so a local tree supplies them from its own
  // faces and a prepared one hands over its list.
  if (packing.local_bsp_used) {
    packing.normals.clear();
    for (const assets::Face& face : packing.bsp->faces) {
      packing.normals.push_back({face.normal_x, face.normal_y, face.normal_z, 0});
    }
  } else {
    packing.normals = draw.bsp_source->face_normals();
  }
  packing.largest_corner_count = 0;
  for (const PackedPolygon& polygon : packing.faces->polygons) {
    packing.largest_corner_count = std::max(packing.largest_corner_count, polygon.corner_count);
  }
}

// Both forms are opt-in by a switch, and the opposing switch wins when both are set. The fused
// form is decided first because it rules out inline poses.
void choose_pose_forms(ModelPacking& packing) {
  packing.fused_small = packing.continuous && packing.vertex_count <= kFusedSmallModelLimit &&
                        packing.visibility_count <= kFusedSmallModelLimit && !packing.axis &&
                        !packing.explodes && model_switch_set("ZORVANE_TEST_FUSED_SMALL_MODEL") &&
                        !model_switch_set("ZORVANE_TEST_SEPARATE_SMALL_MODEL");
  // Six continuous poses still fit inline, but native poses only when there is exactly one.
  const bool few_poses = packing.continuous
                             ? packing.continuous_poses.size() <= kInlineContinuousPoseLimit
                             : packing.native_poses.size() == 1;
  packing.inline_poses = model_switch_set("ZORVANE_TEST_INLINE_MODEL_POSES") &&
                         !packing.fused_small && !packing.explodes && !packing.pose.line_model &&
                         !model_switch_set("ZORVANE_TEST_BUFFERED_MODEL_POSES") && few_poses;
}

}  // namespace

// Fills the packing in steps that depend on each other. The axis decision comes before the tree,
// the tree before the faces, and the counts before the choice of pose form.
void pack_model_draw(const GpuModelRequest& draw, const RenderPose& pose, ModelPacking& packing) {
  const assets::Shape& shape = *draw.shape;
  const RenderSettings& settings = draw.settings;
  packing.pose = pose;
  packing.explodes = model_explodes(pose);
  packing.warp = model_warps(pose);
  packing.projection = pack_projection(shape, pose, settings, draw.projection_source);
  packing.continuous = packing.projection.continuous != 0;
  if (packing.explodes || pose.line_model) packing.projection.own_source();
  packing.input_vertex_count =
      static_cast<uint32_t>(packing.continuous ? packing.projection.continuous_input().size()
                                               : packing.projection.native_input().size());
  if (pose.line_model) pack_axis_groups_into(shape, pose, packing);
  check_prepared_sources(draw, pose, packing.explodes);

  // Topology and faces; the axis road packs a line of its own.
  const assets::Shape line = packing.axis ? axis_line_shape(shape) : assets::Shape{};
  const assets::Shape& topology = packing.axis ? line : shape;
  // A prepared tree describes the full shape, so the axis line builds its own even when one is
  // supplied.
  packing.local_bsp_used = draw.bsp_source == nullptr || packing.axis;
  if (packing.local_bsp_used) {
    packing.local_bsp = pack_bsp(topology, packing.explodes);
    packing.bsp = &packing.local_bsp;
  } else {
    packing.bsp = &draw.bsp_source->bsp();
  }
  if (packing.axis) packing.visibility.assign(1, kAlwaysVisibleFace), packing.own_vertices = false;
  // Prepared faces are skipped on the axis road for the same reason: they index the model's
  // topology, not the line's.
  if (draw.faces_source != nullptr && !packing.axis) {
    packing.faces = &draw.faces_source->faces();
  } else {
    RenderPose face_pose = pose;
    face_pose.line_model = false;  // the line stands in for the collapsed model
    packing.local_faces = packing.warp
                              ? pack_warp_faces(topology, *packing.bsp, face_pose, settings)
                              : pack_faces(topology, *packing.bsp, face_pose, settings);
    packing.faces = &packing.local_faces;
  }

  if (packing.warp) {
    // The texels packed with the faces are replaced by those of the warp textures, since the
    // lookup and texture records uploaded beside them are built together with these.
    packing.warp_textures = pack_warp_textures(shape);
    packing.local_faces.texels = packing.warp_textures.texels;
    packing.shading = pack_warp_shading(shape, pose, settings, packing.axis);
  }
  if (packing.axis && !packing.local_faces.polygons.empty()) {
    PackedPolygon& polygon = packing.local_faces.polygons.front();
    // Entry 0 is the single always-visible face of the axis road.
    polygon.visibility = 0;
    // An untextured line, cut at the eye plane: continuous ends reach the clip uncut.
    polygon.flags = kPolygonLine | kPolygonNearClip;
    RasterCommand& material = packing.local_faces.materials.front();
    material.textured = 0;
    material.tag = 0;
  }

  if (packing.explodes && !packing.axis) {
    if (packing.continuous) {
      packing.continuous_poses = pack_continuous_fragments(
          packing.projection, packing.local_faces, *packing.bsp, pose, settings, packing.warp);
    } else {
      explode_native(packing);
    }
  } else if (packing.continuous) {
    // A matrix pose uses the first four poses. Otherwise the whole set is taken and the first two
    // are marked, in the packing's copy so that the projection's own poses keep their values.
    const auto& poses = packing.projection.continuous_poses;
    if (pose.matrix) {
      packing.continuous_poses.assign(poses.begin(), poses.begin() + 4);
    } else {
      packing.continuous_poses.assign(poses.begin(), poses.end());
      packing.continuous_poses[0].vanish[3] = 2.0F;
      packing.continuous_poses[1].vanish[3] = 2.0F;
    }
  } else {
    packing.native_poses.assign(1, packing.projection.native_pose);
  }
  fill_counts(draw, packing);
  // The counting step has just replaced the visibility list with the projection's, because the
  // axis road does not own its vertices. The single entry and its count are therefore restored
  // before the pose forms are chosen.
  if (packing.axis) {
    packing.visibility.assign(1, kAlwaysVisibleFace);
    packing.visibility_count = 1;
  }
  choose_pose_forms(packing);
}

// Builds pointer and size pairs from a finished packing, taking the vertex and visibility lists by
// the same flags that the counting step used.
ModelUploadDraw model_upload_draw(const ModelPacking& packing, const RenderPose& pose) {
  ModelUploadDraw upload;
  const PackedProjection& projection = packing.projection;
  // The element size is never evaluated at run time, so an empty list gives 0 bytes without
  // touching its first element.
  const auto bytes = [](const auto& list) {
    return static_cast<uint32_t>(list.size() * sizeof(list[0]));
  };
  if (packing.continuous) {
    const auto vertices = projection.continuous_input();
    upload.set(ModelStream::kVertices, vertices.data(),
               static_cast<uint32_t>(vertices.size_bytes()));
    // Inline poses leave the pose stream unset; the flag and byte count set further down describe
    // them instead.
    if (!packing.inline_poses) {
      upload.set(ModelStream::kPoses, packing.continuous_poses.data(),
                 bytes(packing.continuous_poses));
    }
  } else {
    const auto vertices = packing.own_vertices
                              ? std::span<const NativeTransformVertex>(packing.native_vertices)
                              : projection.native_input();
    upload.set(ModelStream::kVertices, vertices.data(),
               static_cast<uint32_t>(vertices.size_bytes()));
    if (!packing.inline_poses) {
      upload.set(ModelStream::kPoses, packing.native_poses.data(), bytes(packing.native_poses));
    }
  }
  upload.inline_poses = packing.inline_poses;
  upload.continuous = packing.continuous;
  if (packing.inline_poses) {
    upload.inline_pose_bytes = uint64_t{packing.pose_count()} * sizeof(NativeTransformPose);
  }
  // A prepared projection's visibility stays the prepared array, so the packet can stand in.
  if (packing.own_vertices || packing.axis) {
    upload.set(ModelStream::kVisibility, packing.visibility.data(), bytes(packing.visibility));
  } else {
    const auto visibility = projection.visibility_input();
    upload.set(ModelStream::kVisibility, visibility.data(),
               static_cast<uint32_t>(visibility.size_bytes()));
  }
  const PackedBsp& bsp = *packing.bsp;
  upload.set(ModelStream::kBspNodes, bsp.nodes.data(), bytes(bsp.nodes));
  upload.set(ModelStream::kBspFaceList, bsp.face_indices.data(), bytes(bsp.face_indices));
  upload.set(ModelStream::kTree, &packing.tree, sizeof(packing.tree));
  const PackedFaces& faces = *packing.faces;
  upload.set(ModelStream::kCorners, faces.corners.data(), bytes(faces.corners));
  upload.set(ModelStream::kPolygons, faces.polygons.data(), bytes(faces.polygons));
  upload.set(ModelStream::kMaterials, faces.materials.data(), bytes(faces.materials));
  // The extra size keeps room for the minimum stream even when the model has no texels.
  upload.set(ModelStream::kTexels, faces.texels.data(), bytes(faces.texels),
             std::max<uint32_t>(bytes(faces.texels), kModelMinimumStreamBytes));
  upload.set(ModelStream::kProjectionParameters, packing.projection_parameters.data(),
             bytes(packing.projection_parameters));
  // On the axis road the normals stream carries the group indices. The line's real normals move to
  // a stream of their own, and only the colour warp asks for them.
  if (packing.axis) {
    upload.set(ModelStream::kNormals, packing.axis_indices.data(), bytes(packing.axis_indices));
    if (packing.warp) {
      upload.set(ModelStream::kAxisNormals, packing.normals.data(), bytes(packing.normals));
    }
  } else {
    upload.set(ModelStream::kNormals, packing.normals.data(), bytes(packing.normals));
  }
  if (packing.warp) {
    upload.set(ModelStream::kWarpShading, packing.shading.shade_tables.data(),
               sizeof(packing.shading.shade_tables));
    // The depth tables are read from the pose argument, not from the packing, so the caller's pose
    // must also outlive the upload.
    upload.set(ModelStream::kDepthTables, pose.depth_tables.data(), sizeof(pose.depth_tables));
    upload.set(ModelStream::kWarpLookup, packing.warp_textures.lookup.data(),
               bytes(packing.warp_textures.lookup));
    upload.set(ModelStream::kWarpTextures, packing.warp_textures.textures.data(),
               bytes(packing.warp_textures.textures));
    upload.set(ModelStream::kWarpCoordinates, packing.warp_textures.coordinates.data(),
               bytes(packing.warp_textures.coordinates));
  }
  return upload;
}

// Names the sources that the packed data really came from. The tree source is passed on even when
// a local tree was built, with local_bsp telling the two cases apart.
ModelUploadSources model_upload_sources(const GpuModelRequest& draw, const ModelPacking& packing) {
  ModelUploadSources sources;
  sources.projection_source = draw.projection_source;
  sources.packed_projection_source = packing.projection.source;
  sources.bsp_source = draw.bsp_source;
  sources.local_bsp = packing.local_bsp_used;
  // Local faces report no source, so prepared face data cannot be taken for the faces packed or
  // rewritten here.
  sources.faces_source = packing.faces == &packing.local_faces ? nullptr : draw.faces_source;
  return sources;
}

}  // namespace zorvane::render
