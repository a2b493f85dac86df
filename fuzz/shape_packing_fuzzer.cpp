// Decoded shapes packed for the GPU in every form: the decoder promises nothing about a shape's
// trees, indices, textures or sizes, so every packer must either pack within its bounds or refuse
// with a std::runtime_error carrying one of its own messages, and no walk may run away.
#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzzed_shape.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/software/replacement_textures.h"

namespace {

using namespace zorvane;

// Every refusal the packers know.
bool known_refusal(std::string_view message) {
  // These are compared whole, so rewording a message in a packer means changing it here as well,
  // or the refusal counts as unknown.
  static constexpr std::string_view kMessages[] = {
      "GPU BSP model exceeds 65536 nodes",
      "GPU BSP model exceeds 65536 faces",
      "GPU BSP traversal exceeds work bound",
      "GPU BSP traversal exceeds depth 64",
      "GPU BSP traversal exceeds 65536 output faces",
      "GPU projection combination requires another projection/visibility path",
      "Prepared projection belongs to a different source/frame/policy",
      "Invalid GPU shape scale shift",
      "Nonfinite GPU projection pose",
      "GPU projection vertex limit exceeded",
      "GPU source prescale exceeds rounding range",
      "GPU axis vertex limit exceeded",
      "GPU polygon corner limit exceeded",
      "GPU model texture is shorter than its coordinate masks",
      "GPU model texture budget exceeded",
      "GPU model replacement texture budget exceeded",
      "GPU warp texture is shorter than its coordinate masks",
      "GPU warp texture budget exceeded",
      "Prepared faces require matching immutable ordinary topology",
      "Invalid continuous fragment inputs",
      "Fragment corners exceed source storage",
      "Ray topology primitive count differs from faces",
      "Ray topology exceeds source corners",
      "Ray topology exceeds source budget",
  };
  // Only the beginning of this message is compared, so any ending is accepted.
  if (message.starts_with("GPU face packing does not support ")) return true;
  return std::find(std::begin(kMessages), std::end(kMessages), message) != std::end(kMessages);
}

// Runs one packer: any refusal must be a known one; any other exception type escapes.
void pack_or_refuse(const std::function<void()>& pack) {
  try {
    pack();
  } catch (const std::runtime_error& error) {
    fuzz::require(known_refusal(error.what()), "a packer refused with an unknown message");
  }
}

// Checks the limits, which are inclusive, and then that each link can be followed without leaving
// the node or face list.
void check_tree(const render::PackedBsp& bsp) {
  fuzz::require(bsp.nodes.size() <= render::kPackedBspNodeLimit, "too many nodes");
  fuzz::require(bsp.faces.size() <= render::kPackedBspFaceLimit, "too many faces");
  fuzz::require(bsp.max_depth <= render::kPackedBspDepthLimit, "too deep");
  fuzz::require(bsp.output_faces <= render::kPackedBspFaceLimit, "too many output faces");
  fuzz::require(bsp.face_indices.size() == bsp.faces.size(), "face indices differ from faces");
  for (const render::PackedBspNode& node : bsp.nodes) {
    // Links 1 and 2 are the children, with kPackedNone for an absent one. Link 3 is the first face
    // of the node's run, and batch[0] is the run's length.
    for (size_t link = 1; link < 3; ++link) {
      const uint32_t child = node.links[link];
      fuzz::require(child == render::kPackedNone || child < bsp.nodes.size(), "a dangling child");
    }
    // The sum is taken in size_t: in 32 bits, a start of 0xFFFFFFFF with one face would wrap to 0
    // and pass.
    fuzz::require(size_t{node.links[3]} + node.batch[0] <= bsp.faces.size(),
                  "a node's faces overrun");
  }
}

// count is the face count of the tree the faces were packed from. Polygons, materials and
// primitives run parallel to it, one entry per face, even for a face that draws nothing.
void check_faces(const render::PackedFaces& faces, size_t count) {
  fuzz::require(faces.polygons.size() == count && faces.materials.size() == count &&
                    faces.primitives.size() == count,
                "one record per face");
  fuzz::require(faces.texels.size() % 4 == 0 && faces.texels.size() <= render::kPackedTexelLimit,
                "texels out of bounds");
  for (const render::PackedPolygon& polygon : faces.polygons) {
    // A polygon that starts at corner 10 with 4 corners needs at least 14 corners in the shared
    // list; ending exactly at the end is allowed.
    fuzz::require(size_t{polygon.first_corner} + polygon.corner_count <= faces.corners.size(),
                  "a polygon's corners overrun");
  }
}

struct Road {
  render::RenderPose pose;
  render::RenderSettings settings;
};

// Each road holds a pointer to replacements through its settings, so the caller must keep that
// object alive as long as the roads.
std::vector<Road> roads(const render::ReplacementTextures& replacements) {
  render::RenderPose pose;
  pose.z = 300;
  pose.scale = 1;
  pose.vanish = {32, 32};
  pose.matrix = true;
  pose.rotation = {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF};
  render::RenderSettings settings;
  settings.replacement_textures = &replacements;
  std::vector<Road> all;
  all.push_back({pose, settings});  // exact
  render::RenderPose continuous = pose;
  continuous.continuous = true;
  continuous.frame = 5;
  all.push_back({continuous, settings});
  // Copied from the continuous pose, so it is still continuous and at frame 5; only the rotation
  // source changes, from matrix to angles.
  render::RenderPose euler = continuous;
  euler.matrix = false;
  euler.angles = {1000, -20000, 7};
  // Any nonzero value here also makes pack_every_form swap in the flat tree for this road.
  euler.explosion = 3;  // exploding: the flat tree and fragments
  euler.explosion_fraction = 2.5;
  all.push_back({euler, settings});
  render::RenderSettings hi_res = settings;
  hi_res.scale = 2;
  hi_res.cull_back_faces = 1;
  // Starts again from the exact pose, so this road is not continuous. It is the one road with a
  // render scale of 2 and its own culling setting.
  render::RenderPose warped = pose;
  warped.colour_warp = true;
  warped.force = true;
  warped.wabble = true;
  all.push_back({warped, hi_res});
  render::RenderPose refused = pose;
  refused.colour_warp = true;  // refused by the plain faces packer
  refused.line_model = true;
  all.push_back({refused, settings});
  return all;
}

void pack_every_form(const assets::Shape& shape) {
  render::ReplacementTextures replacements;
  for (const assets::TextureImage& texture : shape.textures) {
    // Every texture gets a small replacement, so the replacement path is open on all roads.
    // Textures with equal keys share one entry.
    replacements.entries[render::replacement_texture_key(texture)] = {2, 2, {1, 2, 3, 4}};
  }
  pack_or_refuse([&] { render::pack_warp_textures(shape); });
  // The flat form is packed here only to be checked; the tree that the roads share is built next,
  // with false.
  pack_or_refuse([&] { check_tree(render::pack_bsp(shape, true)); });
  std::unique_ptr<render::PreparedBspSource> tree;
  // If this is refused, tree stays null and each road stops after its projection steps.
  pack_or_refuse([&] { tree = std::make_unique<render::PreparedBspSource>(shape, false); });

  for (const Road& road : roads(replacements)) {
    const render::RenderPose& pose = road.pose;
    const render::RenderSettings& settings = road.settings;
    pack_or_refuse([&] { render::pack_axis_groups(shape, pose.frame); });
    pack_or_refuse([&] { render::pack_warp_shading(shape, pose, settings, true); });
    render::PackedProjection projection;
    pack_or_refuse([&] {
      // source lives only until the callback ends, so own_source() is called on the projection
      // while source still exists.
      const render::PreparedProjectionSource source(shape, pose, settings);
      projection = render::pack_projection(shape, pose, settings, &source);
      projection.own_source();
    });
    // Packs the same projection without a prepared source. Success replaces the one above; a
    // refusal leaves that one in place, or an empty one if both were refused.
    pack_or_refuse([&] { projection = render::pack_projection(shape, pose, settings, nullptr); });
    // The same projection is passed twice, so the two ends of the motion are identical.
    pack_or_refuse([&] { render::pack_motion_surface(projection, projection, 64, 64, 2); });
    if (tree == nullptr) continue;
    check_tree(tree->bsp());
    // An exploding pose is drawn over the flat tree.
    render::PackedBsp flat = tree->bsp();
    // If the flat packing is refused, flat remains the copy of the shared tree. The face counts
    // below are therefore taken from flat, not from tree.
    if (pose.explosion != 0) pack_or_refuse([&] { flat = render::pack_bsp(shape, true); });
    pack_or_refuse([&] {
      check_faces(render::pack_warp_faces(shape, flat, pose, settings), flat.faces.size());
    });
    // Declared outside the callback because the fragment step needs it too; it stays empty if
    // pack_faces refuses before assigning.
    render::PackedFaces faces;
    pack_or_refuse([&] {
      faces = render::pack_faces(shape, flat, pose, settings);
      check_faces(faces, flat.faces.size());
    });
    pack_or_refuse([&] {
      // Works on copies, so projection and faces stay as packed whatever the fragment packer does
      // to its arguments.
      render::PackedFaces fragments = faces;
      render::PackedProjection moved = projection;
      render::pack_continuous_fragments(moved, fragments, flat, pose, settings, true);
      check_faces(fragments, flat.faces.size());
    });
    pack_or_refuse([&] {
      // Prepared faces come from the shared tree even on the exploding road, so their count is
      // checked against the tree and not against flat.
      const render::PreparedFacesSource prepared(shape, *tree, pose, settings);
      check_faces(prepared.faces(), tree->bsp().faces.size());
      const render::PreparedRayTopology rays(prepared, true);
      fuzz::require(rays.triangles().size() == rays.corner_triangles().size(),
                    "one corner triangle per triangle");
    });
  }
}

// A tree: the root splits into a leaf over one face list and an empty leaf.
std::vector<uint8_t> tree_faces_seed() {
  const uint32_t root = assets::kFaces + 1, list = assets::kFaces + 0x40;
  // Each offset is measured from the address of its own field. The root is at index 1, so root + 2
  // is index 3, where to_list is stored low byte first; root + 6 is index 7, for leaf_to_list.
  const uint16_t to_list = zorvane::testing::relative_offset(root + 2, list);
  const uint16_t leaf_to_list = zorvane::testing::relative_offset(root + 6, list);
  std::vector<uint8_t> faces = {0x3C,
                                0x28,
                                0,
                                static_cast<uint8_t>(to_list),
                                static_cast<uint8_t>(to_list >> 8),
                                4,
                                0x44,
                                static_cast<uint8_t>(leaf_to_list),
                                static_cast<uint8_t>(leaf_to_list >> 8),
                                0x00};
  // Pads the 10 bytes above to 0x40, so the next byte lands at the address held in list. The two
  // 0x40 values must change together.
  faces.resize(0x40, 0);
  faces.push_back(0x14);
  const auto record = zorvane::testing::face_record(0, 0, {0, 0, 64}, {0, 0, 0});
  faces.insert(faces.end(), record.begin(), record.end());
  faces.push_back(0xFF);
  return faces;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace zorvane::assets;
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    std::vector<zorvane::fuzz::Bytes> seeds;
    const std::vector<uint8_t> plain = {0x30, 1,    0,    0,    0,    0x14, 0x03, 0x00,
                                        0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x07, 0xFF};
    // The first kit is a bare face list with a triangle that names a vertex past the single point;
    // the second reaches its faces through a tree.
    for (const auto& kit :
         {shape_kit(one_point(), plain), shape_kit(one_point(), tree_faces_seed())}) {
      seeds.push_back(zorvane::fuzz::shape_bank(kit));
    }
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<assets::Shape> shape = fuzz::decode_fuzzed_shape(data, size);
  // Bytes that give no shape end here, without touching a packer.
  if (shape) pack_every_form(*shape);
  return 0;
}
