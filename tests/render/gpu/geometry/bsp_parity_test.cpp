// The GPU painter order against the software renderer's (render/software/face_order.cpp:
// ordered_faces): every demo shape of both editions at a table of word and continuous poses, its
// visibility flags from the software facing test; and hand-built trees for each status of the
// walk, the limits of a call and its refusals. Tolerance: none (integer walk).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/gpu/geometry/gpu_bsp.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/model_draw.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;
using zorvane::testing::read_gpu_words;

// One walker serves the whole file and is built on first use. Its status text describes the latest
// call, so a test reads it before making another, and the aliasing tests rely on the walker
// keeping its output buffers between calls.
GpuBsp& shared_bsp() {
  static GpuBsp bsp;
  return bsp;
}

// The ordered list covers the slots of all trees in the call, including slots no tree wrote, so it
// can be read only together with the face count and status in the matching result.
struct WalkReadBack {
  std::vector<uint32_t> ordered;
  std::vector<GpuBspResult> results;
};

// One plain walk on a fresh command buffer, submitted and read back; empty when the call
// failed.
WalkReadBack walk(SDL_GPUDevice* device, const std::vector<PackedBspNode>& nodes,
                  const std::vector<uint32_t>& visibility, const std::vector<uint32_t>& faces,
                  const std::vector<GpuBspTree>& trees, GpuBspSettings settings) {
  // The uploaded inputs are locals of this function and stay alive until the submitted commands
  // have finished, which the wait below ensures.
  const UploadedBuffer node_buffer(device, nodes.data(), nodes.size() * sizeof(PackedBspNode));
  const UploadedBuffer visibility_buffer(device, visibility.data(), visibility.size() * 4);
  const UploadedBuffer face_buffer(device, faces.data(), faces.size() * 4);
  const UploadedBuffer tree_buffer(device, trees.data(), trees.size() * sizeof(GpuBspTree));
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  const GpuBspOutput output =
      shared_bsp().enqueue(device, commands, node_buffer.get(), visibility_buffer.get(),
                           face_buffer.get(), tree_buffer.get(), settings);
  // The commands are submitted before the output is checked, so a refused call does not leave an
  // acquired command buffer behind.
  testing::submit_and_wait_commands(device, commands);
  if (output.ordered == nullptr) {
    ADD_FAILURE() << shared_bsp().status();
    return {};
  }
  EXPECT_EQ(shared_bsp().status(), "BSP painter order GPU resident");
  return {read_gpu_words<uint32_t>(device, output.ordered, settings.output_count),
          read_gpu_words<GpuBspResult>(device, output.results, settings.tree_count)};
}

// Sizes are counted in elements, not bytes. The output count comes from the caller because it is a
// number of slots, which the input lists do not determine.
GpuBspSettings settings_for(const std::vector<PackedBspNode>& nodes,
                            const std::vector<uint32_t>& visibility,
                            const std::vector<uint32_t>& faces, size_t trees, uint32_t outputs) {
  GpuBspSettings settings;
  settings.tree_count = static_cast<uint32_t>(trees);
  settings.node_count = static_cast<uint32_t>(nodes.size());
  settings.visibility_count = static_cast<uint32_t>(visibility.size());
  settings.face_count = static_cast<uint32_t>(faces.size());
  settings.output_count = outputs;
  return settings;
}

// ---- demo shapes -------------------------------------------------------------------------

struct BspPoseCase {
  std::string name;
  RenderPose pose;
};

// Five word poses (0 to 4) and three continuous ones (5 to 7). The generator has a fixed seed, so
// with one standard library a failing case keeps its name and its numbers from run to run.
std::vector<BspPoseCase> bsp_pose_cases() {
  std::vector<BspPoseCase> cases;
  std::mt19937 random(77);
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_real_distribution<double> offset(-3000, 3000);
  for (int n = 0; n < 8; ++n) {
    RenderPose pose;
    pose.x = offset(random) / 4;
    pose.y = offset(random) / 4;
    // The random depths run from -3000 / 2 + 1800 = 300 to just under 3300. Pose 3 takes no random
    // depth, so changing that condition would also shift the numbers drawn for the poses after it.
    pose.z = n == 3 ? 20 : offset(random) / 2 + 1800;  // one pose straddles the eye
    pose.scale = 1 + 0.25 * (n % 4);
    pose.vanish = {128, 112};
    pose.matrix = true;
    // The entries are independent draws over the full 16-bit range, so the matrices are generally
    // not true rotations; both walks must agree on them all the same.
    for (int16_t& value : pose.rotation) value = static_cast<int16_t>(entry(random));
    pose.continuous = n >= 5;
    cases.push_back({(pose.continuous ? "continuous " : "words ") + std::to_string(n), pose});
  }
  return cases;
}

// The packed face index of every face the software walk can return.
std::unordered_map<const assets::Face*, uint32_t> packed_face_indices(const assets::Shape& shape,
                                                                      bool flat) {
  // The numbering has to match the order in which the packer lists faces, or equal orders would
  // compare as different. The keys are addresses inside the given shape, so the map is of no use
  // with a copy of it.
  std::unordered_map<const assets::Face*, uint32_t> indices;
  uint32_t next = 0;
  if (flat) {
    for (const assets::Face& face : shape.faces) indices.emplace(&face, next++);
    return indices;
  }
  std::unordered_map<uint32_t, bool> seen;
  for (const assets::FaceBatch& batch : shape.face_batches) {
    // A batch address met before is skipped without advancing the number. With batches A of 3
    // faces, A again and B of 2, A gets 0 to 2 and B gets 3 and 4.
    if (!seen.emplace(batch.address, true).second) continue;
    for (const assets::Face& face : batch.faces) indices.emplace(&face, next++);
  }
  return indices;
}

// The software draw's facing tests of the shape's records and its painter order, as packed face
// indices.
struct SoftwareOrder {
  std::vector<uint32_t> visibility;
  std::vector<uint32_t> order;
};

// The software result is made in the order a draw needs: points first, then one facing flag per
// record, then the painter order, whose face pointers are turned into packed indices for
// comparison with the GPU words.
SoftwareOrder software_order(const assets::Shape& shape, const RenderPose& pose, bool flat) {
  const RenderSettings settings;
  // Nothing is painted here, so a one-pixel target is enough to construct the draw.
  Framebuffer target(1, 1, 1);
  ModelDraw draw(shape, pose, settings, target);
  testing::SoftwarePoints points = testing::software_points(shape, pose, settings);
  // The points have to be in the draw before the facing tests and the ordering are asked for,
  // since both work from this draw.
  draw.rotated = std::move(points.rotated);
  draw.projected = std::move(points.projected);
  SoftwareOrder out;
  for (const assets::Visibility& record : shape.visibility) {
    out.visibility.push_back(faces_viewer(draw, record) ? 1 : 0);
  }
  if (out.visibility.empty()) out.visibility.push_back(0);  // a binding needs bytes
  const std::unordered_map<const assets::Face*, uint32_t> indices =
      packed_face_indices(shape, flat);
  // A face missing from the map makes at() throw, which fails the test instead of comparing a
  // made-up index.
  for (const assets::Face* face : ordered_faces(draw)) out.order.push_back(indices.at(face));
  return out;
}

// This reads the first tree alone and relies on its slots starting at 0. Slots past the reported
// face count are left out, because their contents mean nothing, and a failed walk gives an empty
// order.
std::vector<uint32_t> written_order(const WalkReadBack& got) {
  if (got.results.empty() || got.results[0].status != 0) return {};
  return {got.ordered.begin(), got.ordered.begin() + got.results[0].faces};
}

// The visibility flags come from the software facing test, so a difference found here lies in the
// packed tree or the walk and not in the projection.
void expect_demo_order(SDL_GPUDevice* device, const assets::Shape& shape, const RenderPose& pose) {
  const bool flat = shape.bsp_root == 0;
  const PackedBsp packed = pack_bsp(shape, flat);
  // A shape without faces to paint has no order to compare, and a call needs at least one output
  // slot to read back.
  if (packed.output_faces == 0) return;
  const SoftwareOrder want = software_order(shape, pose, flat);
  // The tree gets exactly as many slots and steps as the packer computed, so a bound that is too
  // small shows up as a nonzero status.
  const std::vector<GpuBspTree> trees = {{packed.root, 0, packed.output_faces, packed.step_bound}};
  const WalkReadBack got = walk(
      device, packed.nodes, want.visibility, packed.face_indices, trees,
      settings_for(packed.nodes, want.visibility, packed.face_indices, 1, packed.output_faces));
  ASSERT_EQ(got.results.size(), 1u);
  ASSERT_EQ(got.results[0].status, 0u);
  EXPECT_EQ(written_order(got), want.order);
}

// The same through the fused pass, over the points the GPU projection makes of the shape, and,
// with `bounded`, for a small continuous model through the bounded pass.
void expect_fused_order(SDL_GPUDevice* device, const assets::Shape& shape, const RenderPose& pose,
                        bool bounded_too) {
  // The fused pass makes its own visibility flags from GPU points, so this check covers the
  // projection, the facing tests and the walk together, against an order made wholly in software.
  const bool flat = shape.bsp_root == 0;
  const PackedBsp packed = pack_bsp(shape, flat);
  const PackedProjection projection = pack_projection(shape, pose, RenderSettings{}, nullptr);
  const std::span<const VisibilityFace> records = projection.visibility_input();
  const bool continuous = projection.continuous != 0;
  const auto native = projection.native_input();
  const auto smooth = projection.continuous_input();
  const auto point_count = static_cast<uint32_t>(continuous ? smooth.size() : native.size());
  // The fused call refuses an empty record list, so shapes without records, points or paintable
  // faces are passed over.
  if (packed.output_faces == 0 || records.empty() || point_count == 0) return;
  const SoftwareOrder want = software_order(shape, pose, flat);

  // Continuous and word draws use different vertex and pose layouts. The same flag must pick the
  // vertices, the poses, the projection call and the last argument of the fused call, or the GPU
  // would read one layout as the other.
  const UploadedBuffer vertices(device,
                                continuous ? static_cast<const void*>(smooth.data())
                                           : static_cast<const void*>(native.data()),
                                continuous ? smooth.size_bytes() : native.size_bytes());
  const std::vector<ContinuousTransformPose> poses(projection.continuous_poses.begin(),
                                                   projection.continuous_poses.end());
  const UploadedBuffer pose_buffer(
      device,
      continuous ? static_cast<const void*>(poses.data())
                 : static_cast<const void*>(&projection.native_pose),
      continuous ? poses.size() * sizeof(poses[0]) : sizeof(projection.native_pose));
  const UploadedBuffer record_buffer(device, records.data(), records.size_bytes());
  const UploadedBuffer nodes(device, packed.nodes.data(),
                             packed.nodes.size() * sizeof(PackedBspNode));
  const UploadedBuffer faces(device, packed.face_indices.data(), packed.face_indices.size() * 4);
  const GpuBspTree tree{packed.root, 0, packed.output_faces, packed.step_bound};
  const UploadedBuffer trees(device, &tree, sizeof(tree));
  GpuBspSettings settings =
      settings_for(packed.nodes, want.visibility, packed.face_indices, 1, packed.output_faces);
  // The software flag list holds a dummy entry when there are no records, so the count is taken
  // from the records the pass really reads.
  settings.visibility_count = static_cast<uint32_t>(records.size());

  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  GpuProjection& projector = testing::model_projection();
  SDL_GPUBuffer* points =
      continuous ? projector.enqueue_continuous(device, commands, vertices.get(), point_count,
                                                pose_buffer.get(),
                                                static_cast<uint32_t>(poses.size()), nullptr, false)
                 : projector.enqueue_transformed(device, commands, vertices.get(), point_count,
                                                 pose_buffer.get(), 1, nullptr);
  GpuBspOutput output;
  // A failed projection leaves no points to bind. The walk is skipped, the commands are still
  // submitted, and the assertions after the wait report the projector's status.
  if (points != nullptr) {
    output =
        shared_bsp().enqueue_projected(device, commands, nodes.get(), points, record_buffer.get(),
                                       faces.get(), trees.get(), settings, point_count, continuous);
  }
  testing::submit_and_wait_commands(device, commands);
  ASSERT_NE(points, nullptr) << projector.status();
  ASSERT_NE(output.ordered, nullptr) << shared_bsp().status();
  EXPECT_EQ(shared_bsp().status(), "Visibility and BSP painter order fused GPU resident");
  const WalkReadBack got{read_gpu_words<uint32_t>(device, output.ordered, settings.output_count),
                         read_gpu_words<GpuBspResult>(device, output.results, 1)};
  ASSERT_EQ(got.results.size(), 1u);
  ASSERT_EQ(got.results[0].status, 0u);
  EXPECT_EQ(written_order(got), want.order);
  // The bounded pass takes continuous models within one limit for both points and records, so
  // larger ones end here with the fused result already checked.
  if (!bounded_too || !continuous || point_count > kGpuBspBoundedLimit ||
      records.size() > kGpuBspBoundedLimit) {
    return;
  }

  // A small continuous model once more through the bounded pass, which projects it itself: its
  // points are the projection stage's, bit for bit, and its order the software one.
  const std::vector<uint8_t> projected = read_gpu_words<uint8_t>(device, points, point_count * 32);
  commands = SDL_AcquireGPUCommandBuffer(device);
  const GpuBspOutput bounded = shared_bsp().enqueue_continuous_model(
      device, commands, vertices.get(), pose_buffer.get(), static_cast<uint32_t>(poses.size()),
      nodes.get(), record_buffer.get(), faces.get(), trees.get(), settings, point_count, false);
  testing::submit_and_wait_commands(device, commands);
  ASSERT_NE(bounded.ordered, nullptr) << shared_bsp().status();
  EXPECT_EQ(shared_bsp().status(), "Bounded projection, visibility and BSP painter GPU resident");
  // Comparing bytes rather than floats catches differences a float comparison would hide, such as
  // the sign of a zero.
  EXPECT_EQ(read_gpu_words<uint8_t>(device, bounded.points, point_count * 32), projected);
  const WalkReadBack small{read_gpu_words<uint32_t>(device, bounded.ordered, settings.output_count),
                           read_gpu_words<GpuBspResult>(device, bounded.results, 1)};
  ASSERT_EQ(small.results.size(), 1u);
  ASSERT_EQ(small.results[0].status, 0u);
  EXPECT_EQ(written_order(small), want.order);
}

// The demo shapes carry no trees: each gets one built over its own faces (lists of up to three
// faces, a balanced tree whose nodes test records of the faces' own corners, every seventh
// record unusable), so the walk is checked against the software walk at real poses.
class TreeBuilder {
 public:
  // The builder keeps a reference and changes the shape in place, so the shape must outlive it and
  // must not move while it works.
  explicit TreeBuilder(assets::Shape& shape) : shape_(shape) {}

  // The steps depend on each other: nodes pick a record by the size of the record list, and leaves
  // and nodes name batches by address, so records and batches must both be complete before the
  // first subtree is made.
  void build() {
    const std::vector<assets::Face>& faces = shape_.faces;
    // The demo shapes carry no records either: one per face, over its first three corners.
    if (shape_.visibility.empty()) {
      for (const assets::Face& face : faces) {
        // A record needs three corners, so faces with fewer get none and the record list can be
        // shorter than the face list.
        if (face.vertices.size() < 3) continue;
        shape_.visibility.push_back({{face.vertices[0], face.vertices[1], face.vertices[2]}});
      }
    }
    // Faces are cut into runs of three with the rest in the last batch, so 8 faces give batches of
    // 3, 3 and 2. Addresses differ between batches, because a repeated one would be taken for the
    // same batch.
    for (size_t first = 0; first < faces.size(); first += 3) {
      assets::FaceBatch batch;
      batch.address = 0x8000 + 0x10 * static_cast<uint32_t>(shape_.face_batches.size());
      batch.faces.assign(faces.begin() + static_cast<ptrdiff_t>(first),
                         faces.begin() + static_cast<ptrdiff_t>(std::min(first + 3, faces.size())));
      shape_.face_batches.push_back(std::move(batch));
    }
    // Without faces the root stays 0, and the shape goes on being treated as flat.
    if (shape_.face_batches.empty()) return;
    shape_.bsp_root = subtree(0, static_cast<uint32_t>(shape_.face_batches.size()));
  }

 private:
  // Builds the tree for batches first up to but not including end, which must hold at least one.
  // The middle batch stays with the node and the two sides go to its children. Four batches give a
  // root holding batch 2, a front child holding batch 1 with batch 0 as its leaf, and batch 3 as
  // the back leaf.
  uint32_t subtree(uint32_t first, uint32_t end) {
    const uint32_t key = 0x1000 + 0x10 * next_key_++;
    if (end - first == 1) {
      shape_.bsp_leaves.push_back({key, shape_.face_batches[first].address});
      return key;
    }
    const uint32_t middle = (first + end) / 2;
    const auto records = static_cast<uint32_t>(shape_.visibility.size());
    // The counter is read before the recursive calls move it on. The root sees 1 and tests record
    // 1 if there are at least two; a node that sees 7 gets parameter 255 instead. Leaves use up
    // numbers too.
    const uint32_t n = next_key_;
    const uint8_t parameter =
        records == 0 || n % 7 == 0 ? uint8_t{255} : static_cast<uint8_t>(n % records);
    const uint32_t front = subtree(first, middle);
    // A range of two batches has nothing after its middle, and key 0 then stands for no child. The
    // front side cannot be empty, since a range of two or more puts the middle past the first
    // batch.
    const uint32_t back = middle + 1 < end ? subtree(middle + 1, end) : 0;
    // Children are added before their parent, so the order of this list says nothing about the
    // tree; links go by key.
    shape_.bsp_nodes.push_back({key, parameter, shape_.face_batches[middle].address, front, back});
    return key;
  }

  assets::Shape& shape_;
  // Leaves and nodes draw from the same counter, so a key names one entry across both lists. The
  // first key is 0x1000, which keeps the root apart from the 0 that means no tree.
  uint32_t next_key_ = 0;
};

class BspDemoOrder : public zorvane::testing::GpuDeviceTest,
                     public ::testing::WithParamInterface<bool> {};

TEST_P(BspDemoOrder, EveryDemoShapeIsPaintedInTheSoftwareOrderByBothWalks) {
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(GetParam());
  // Guards against a short or empty demo list, with which the loops below would pass while
  // checking little or nothing.
  ASSERT_GE(shapes.size(), 8u);
  std::vector<assets::Shape> treed;
  for (const assets::Shape& shape : shapes) {
    treed.push_back(shape);
    // Shapes that already have a root keep their own tree. The trees are built once, before the
    // pose loop, and the copies stay at the same positions as the originals.
    if (treed.back().bsp_root == 0) TreeBuilder(treed.back()).build();
  }
  for (const BspPoseCase& pose_case : bsp_pose_cases()) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      SCOPED_TRACE(shapes[i].name + " at " + pose_case.name);
      // An assertion inside a helper returns from that helper alone; this wrapper makes it stop
      // the test too.
      ASSERT_NO_FATAL_FAILURE(expect_demo_order(device(), shapes[i], pose_case.pose));
      ASSERT_NO_FATAL_FAILURE(expect_fused_order(device(), shapes[i], pose_case.pose, false));
      SCOPED_TRACE("with a tree over its faces");
      ASSERT_NO_FATAL_FAILURE(expect_demo_order(device(), treed[i], pose_case.pose));
      ASSERT_NO_FATAL_FAILURE(expect_fused_order(device(), treed[i], pose_case.pose, true));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, BspDemoOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ov" : "retail"; });

// ---- hand-built trees --------------------------------------------------------------------

PackedBspNode leaf(uint32_t first, uint32_t count) {
  // A leaf has no flag and no children, names a run of the face list by first index and count, and
  // is marked by the 1 after the count. Its faces are painted without a visibility test.
  return {{kPackedNone, kPackedNone, kPackedNone, first}, {count, 1, 0, 0}};
}

// A split names the visibility flag to test, its two children and its own run of faces, which are
// painted only when the flag is set.
PackedBspNode split(uint32_t flag, uint32_t first_child, uint32_t second_child, uint32_t first,
                    uint32_t count) {
  return {{flag, first_child, second_child, first}, {count, 0, 0, 0}};
}

// Nodes: 0, 1 leaves; 2 a split seen from its visible side; 3 one seen from behind; 4 a split
// whose first child is itself; 5 a leaf past the face list; 6..70 a chain of 65 splits ending
// in a leaf.
std::vector<PackedBspNode> hand_nodes() {
  // Nodes 6 to 69 are splits on flag 1 with a first child alone, and node 70 is the leaf. Starting
  // at node 7 therefore nests 64 nodes, and starting at node 6 nests 65, one on each side of the
  // depth limit.
  std::vector<PackedBspNode> nodes = {leaf(0, 2),           leaf(2, 1),
                                      split(0, 0, 1, 3, 1), split(1, 0, 1, 3, 1),
                                      split(0, 4, 1, 3, 1), leaf(6, 5)};
  for (uint32_t n = 6; n < 70; ++n) nodes.push_back(split(1, n + 1, kPackedNone, 0, 0));
  nodes.push_back(leaf(4, 1));
  return nodes;
}

class HandBuiltBsp : public zorvane::testing::GpuDeviceTest {};

struct HandTreeCase {
  std::string name;
  GpuBspTree tree;  // first slot and slot count are filled in below when slot_count is 0
  GpuBspResult want;
  std::vector<uint32_t> faces;
};

// The trees run in one call, so a tree that fails must not disturb its neighbours. Traced for root
// 2: flag 0 is set, so the second child paints face entry 2 (12), the split its own entry 3 (13),
// and the first child entries 0 and 1 (10, 11). In the results the face count comes first and the
// status second.
TEST_F(HandBuiltBsp, HandBuiltTreesEndWithTheirStatus) {
  constexpr uint32_t kSlots = 16;
  const std::vector<HandTreeCase> cases = {
      {"visible side: second child, own faces, first child",
       {2, 0, 0, 100},
       {4, 0},
       {12, 13, 10, 11}},
      {"seen from behind: first then second, no own faces", {3, 0, 0, 100}, {3, 0}, {10, 11, 12}},
      {"a link back to the stack is skipped", {4, 0, 0, 100}, {2, 0}, {12, 13}},
      {"root none writes nothing", {kPackedNone, 0, 0, 100}, {0, 0}, {}},
      {"root past the nodes is dropped", {999, 0, 0, 100}, {0, 0}, {}},
      {"face range past the list", {5, 0, 0, 100}, {0, 1}, {}},
      {"64 nested nodes", {7, 0, 0, 1000}, {1, 0}, {14}},
      {"65 nested nodes", {6, 0, 0, 1000}, {0, 2}, {}},
      {"slots exhausted", {2, 0, 3, 100}, {0, 3}, {}},
      {"step budget exactly enough", {2, 0, 0, 5}, {4, 0}, {12, 13, 10, 11}},
      {"step budget exhausted", {2, 0, 0, 4}, {0, 4}, {}},
      {"output range past the buffer", {0, 0, 0, 100}, {0, 1}, {}},
  };
  const std::vector<PackedBspNode> nodes = hand_nodes();
  const std::vector<uint32_t> visibility = {1, 0};
  const std::vector<uint32_t> faces = {10, 11, 12, 13, 14, 15, 16, 17};
  const auto output_count = static_cast<uint32_t>(cases.size() * kSlots);
  std::vector<GpuBspTree> trees;
  for (size_t i = 0; i < cases.size(); ++i) {
    GpuBspTree tree = cases[i].tree;
    tree.first_slot = static_cast<uint32_t>(i * kSlots);
    if (tree.slot_count == 0) tree.slot_count = kSlots;
    trees.push_back(tree);
  }
  // With 12 cases of 16 slots the buffer has 192, so this tree asks for 191 to 206 and must end
  // with status 1 and no faces.
  trees.back().first_slot = output_count - 1;  // one slot left, sixteen asked
  const WalkReadBack got = walk(device(), nodes, visibility, faces, trees,
                                settings_for(nodes, visibility, faces, trees.size(), output_count));
  ASSERT_EQ(got.results.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(got.results[i].faces, cases[i].want.faces);
    EXPECT_EQ(got.results[i].status, cases[i].want.status);
    // Each tree is compared within its own 16 slots. A tree with a nonzero status reports zero
    // faces, so the range is empty whatever the walk had written before it stopped.
    const auto first = got.ordered.begin() + static_cast<ptrdiff_t>(i * kSlots);
    EXPECT_EQ(std::vector<uint32_t>(first, first + got.results[i].faces), cases[i].faces);
  }
}

TEST_F(HandBuiltBsp, CallLimitsAndAliasingAreRefused) {
  const std::vector<PackedBspNode> nodes = {leaf(0, 1)};
  const std::vector<uint32_t> visibility = {0};
  const std::vector<uint32_t> faces = {7};
  // 65,536 trees, each a leaf of its own slot.
  std::vector<GpuBspTree> trees(kGpuBspTreeLimit);
  // Trees share the one leaf but have a slot each, so a tree writing outside its slot would leave
  // another slot without the 7.
  for (uint32_t i = 0; i < kGpuBspTreeLimit; ++i) trees[i] = {0, i, 1, 4};
  const WalkReadBack got =
      walk(device(), nodes, visibility, faces, trees,
           settings_for(nodes, visibility, faces, trees.size(), kGpuBspTreeLimit));
  ASSERT_EQ(got.results.size(), kGpuBspTreeLimit);
  // Mismatches are counted so that a general failure gives one message instead of 65,536.
  int wrong = 0;
  for (uint32_t i = 0; i < kGpuBspTreeLimit; ++i) {
    if (got.results[i].faces != 1 || got.results[i].status != 0 || got.ordered[i] != 7) ++wrong;
  }
  EXPECT_EQ(wrong, 0);

  const UploadedBuffer node_buffer(device(), nodes.data(), sizeof(PackedBspNode));
  const UploadedBuffer flag_buffer(device(), visibility.data(), 4);
  const UploadedBuffer face_buffer(device(), faces.data(), 4);
  const UploadedBuffer tree_buffer(device(), trees.data(), sizeof(GpuBspTree));
  GpuBsp& bsp = shared_bsp();
  // A refusal has to hand back null for both outputs and set its message. The buffers behind these
  // calls hold one element each, so excessive counts must be rejected from the settings alone,
  // before the GPU reads with them.
  const auto expect_refused = [&](GpuBspSettings settings, SDL_GPUBuffer* flags,
                                  const char* message) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuBspOutput output = bsp.enqueue(device(), commands, node_buffer.get(), flags,
                                            face_buffer.get(), tree_buffer.get(), settings);
    testing::submit_and_wait_commands(device(), commands);
    EXPECT_EQ(output.ordered, nullptr);
    EXPECT_EQ(output.results, nullptr);
    EXPECT_EQ(bsp.status(), message);
  };
  // This setup is valid, and each copy below changes one field, so a refusal can be traced to that
  // field.
  const GpuBspSettings one = settings_for(nodes, visibility, faces, 1, 1);
  GpuBspSettings too_many_trees = one;
  too_many_trees.tree_count = kGpuBspTreeLimit + 1;
  GpuBspSettings no_trees = one;
  no_trees.tree_count = 0;
  GpuBspSettings too_many_slots = one;
  too_many_slots.output_count = kGpuBspOutputLimit + 1;
  expect_refused(too_many_trees, flag_buffer.get(), "Invalid GPU BSP input");
  expect_refused(no_trees, flag_buffer.get(), "Invalid GPU BSP input");
  expect_refused(too_many_slots, flag_buffer.get(), "Invalid GPU BSP input");

  // The previous call's output handed back as an input.
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const GpuBspOutput first = bsp.enqueue(device(), commands, node_buffer.get(), flag_buffer.get(),
                                         face_buffer.get(), tree_buffer.get(), one);
  testing::submit_and_wait_commands(device(), commands);
  ASSERT_NE(first.ordered, nullptr) << bsp.status();
  // Both outputs of the accepted call are tried as the flag input. The first refusal must leave
  // the walker's buffers in place, or the second would no longer be an alias.
  expect_refused(one, first.ordered, "GPU BSP input aliases output");
  expect_refused(one, first.results, "GPU BSP input aliases output");
}

TEST_F(HandBuiltBsp, FusedCallLimitsAndAliasingAreRefused) {
  // 4,096 records, every one always visible, over one word point; a tree of one split node whose
  // record 4,095 puts its own face between its children.
  const std::vector<VisibilityFace> records(kGpuBspFusedVisibilityLimit,
                                            VisibilityFace{0, 0, 0, 1});
  // The split tests the last permitted record. If that flag is set, the second child paints 7, the
  // split 5 and the first child 6; if the last record were left out, the split's own 5 would be
  // missing.
  const std::vector<PackedBspNode> nodes = {split(kGpuBspFusedVisibilityLimit - 1, 1, 2, 0, 1),
                                            leaf(1, 1), leaf(2, 1)};
  const std::vector<uint32_t> faces = {5, 6, 7};
  const std::array<int32_t, 4> point = {1, 2, 300, 1};
  const GpuBspTree tree{0, 0, 3, 20};
  const UploadedBuffer record_buffer(device(), records.data(), records.size() * sizeof(records[0]));
  const UploadedBuffer node_buffer(device(), nodes.data(), nodes.size() * sizeof(PackedBspNode));
  const UploadedBuffer face_buffer(device(), faces.data(), faces.size() * 4);
  const UploadedBuffer point_buffer(device(), point.data(), sizeof(point));
  const UploadedBuffer tree_buffer(device(), &tree, sizeof(tree));
  GpuBspSettings settings{.tree_count = 1,
                          .node_count = 3,
                          .visibility_count = kGpuBspFusedVisibilityLimit,
                          .face_count = 3,
                          .output_count = 3};
  GpuBsp& bsp = shared_bsp();
  // Settings, points and point count vary between calls while the other inputs stay fixed, and the
  // wait lets the caller read the outputs at once.
  const auto fused = [&](const GpuBspSettings& chosen, SDL_GPUBuffer* points, uint32_t count) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuBspOutput output =
        bsp.enqueue_projected(device(), commands, node_buffer.get(), points, record_buffer.get(),
                              face_buffer.get(), tree_buffer.get(), chosen, count, false);
    testing::submit_and_wait_commands(device(), commands);
    return output;
  };
  const GpuBspOutput accepted = fused(settings, point_buffer.get(), 1);
  ASSERT_NE(accepted.ordered, nullptr) << bsp.status();
  EXPECT_EQ(read_gpu_words<uint32_t>(device(), accepted.ordered, 3),
            (std::vector<uint32_t>{7, 5, 6}));
  const std::vector<GpuBspResult> result =
      read_gpu_words<GpuBspResult>(device(), accepted.results, 1);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].faces, 3u);
  EXPECT_EQ(result[0].status, 0u);

  // Each copy breaks one rule of the fused pass: too many records, more than the single tree it
  // takes, no records, and too many slots.
  std::vector<GpuBspSettings> refused(4, settings);
  refused[0].visibility_count = kGpuBspFusedVisibilityLimit + 1;
  refused[1].tree_count = 2;
  refused[2].visibility_count = 0;
  refused[3].output_count = kGpuBspOutputLimit + 1;
  for (const GpuBspSettings& bad : refused) {
    EXPECT_EQ(fused(bad, point_buffer.get(), 1).ordered, nullptr);
    EXPECT_EQ(bsp.status(), "Invalid single-model projected BSP input");
  }
  EXPECT_EQ(fused(settings, point_buffer.get(), kGpuBspPointLimit + 1).ordered, nullptr);
  EXPECT_EQ(bsp.status(), "Invalid single-model projected BSP input");
  // A fresh accepted call supplies the visibility buffer, an output of the fused pass, which is
  // then passed back as the point input.
  const GpuBspOutput again = fused(settings, point_buffer.get(), 1);
  ASSERT_NE(again.visibility, nullptr) << bsp.status();
  EXPECT_EQ(fused(settings, again.visibility, 1).ordered, nullptr);
  EXPECT_EQ(bsp.status(), "Projected BSP input aliases output");
}

TEST_F(HandBuiltBsp, BoundedModelLimitsAndAliasingAreRefused) {
  // 128 vertices of a demo shape's continuous draw, all its first vertex, under a one-leaf tree.
  const assets::Shape& shape = testing::demo_edition_shapes(false).front();
  RenderPose pose;
  pose.z = 600;
  pose.scale = 1;
  pose.vanish = {128, 112};
  pose.matrix = true;
  // The diagonal holds the largest 16-bit value and the rest is zero, so the model is not turned
  // and its points stay near depth 600.
  pose.rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  pose.continuous = true;
  const PackedProjection projection = pack_projection(shape, pose, RenderSettings{}, nullptr);
  ASSERT_FALSE(projection.continuous_input().empty());
  // The vertex and record lists are one longer than the limit, so the refused counts are still
  // backed by real data and the refusal must come from the limit itself.
  const std::vector<ContinuousTransformVertex> vertices(kGpuBspBoundedLimit + 1,
                                                        projection.continuous_input().front());
  const std::vector<ContinuousTransformPose> poses(projection.continuous_poses.begin(),
                                                   projection.continuous_poses.end());
  const std::vector<VisibilityFace> records(kGpuBspBoundedLimit + 1, VisibilityFace{0, 0, 0, 3});
  // This is a split without children rather than a leaf, because a leaf would paint its face
  // without a test and would not show that the record was evaluated.
  const std::vector<PackedBspNode> nodes = {split(0, kPackedNone, kPackedNone, 0, 1)};
  const uint32_t face = 9;
  const GpuBspTree tree{0, 0, 1, 10};
  const UploadedBuffer vertex_buffer(device(), vertices.data(),
                                     vertices.size() * sizeof(vertices[0]));
  const UploadedBuffer pose_buffer(device(), poses.data(), poses.size() * sizeof(poses[0]));
  const UploadedBuffer record_buffer(device(), records.data(), records.size() * sizeof(records[0]));
  const UploadedBuffer node_buffer(device(), nodes.data(), sizeof(PackedBspNode));
  const UploadedBuffer face_buffer(device(), &face, 4);
  const UploadedBuffer tree_buffer(device(), &tree, sizeof(tree));
  const GpuBspSettings settings{.tree_count = 1,
                                .node_count = 1,
                                .visibility_count = kGpuBspBoundedLimit,
                                .face_count = 1,
                                .output_count = 1};
  GpuBsp& bsp = shared_bsp();
  const auto bounded = [&](const GpuBspSettings& chosen, SDL_GPUBuffer* vertex_input,
                           uint32_t count) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuBspOutput output = bsp.enqueue_continuous_model(
        device(), commands, vertex_input, pose_buffer.get(), static_cast<uint32_t>(poses.size()),
        node_buffer.get(), record_buffer.get(), face_buffer.get(), tree_buffer.get(), chosen, count,
        true);
    testing::submit_and_wait_commands(device(), commands);
    return output;
  };
  // The accepted call uses the limit exactly for both vertices and records, which fixes the
  // boundary from the permitted side.
  const GpuBspOutput accepted = bounded(settings, vertex_buffer.get(), kGpuBspBoundedLimit);
  ASSERT_NE(accepted.points, nullptr) << bsp.status();
  // Record 0 asks whether vertex 0 lies in front: at 600 ahead it does, so the node's face is
  // painted.
  EXPECT_EQ(read_gpu_words<uint32_t>(device(), accepted.ordered, 1), std::vector<uint32_t>{9});

  GpuBspSettings too_many_records = settings;
  too_many_records.visibility_count = kGpuBspBoundedLimit + 1;
  // The two counts are exceeded one at a time: here the records are one over with a single vertex,
  // and below the vertices are one over with a permitted record count.
  EXPECT_EQ(bounded(too_many_records, vertex_buffer.get(), 1).ordered, nullptr);
  EXPECT_EQ(bsp.status(), "Invalid bounded continuous model input");
  EXPECT_EQ(bounded(settings, vertex_buffer.get(), kGpuBspBoundedLimit + 1).ordered, nullptr);
  EXPECT_EQ(bsp.status(), "Invalid bounded continuous model input");
  // The points made by the accepted call come back as vertex input, which the pass must refuse
  // because it would read and write the same buffer.
  EXPECT_EQ(bounded(settings, accepted.points, 1).ordered, nullptr);
  EXPECT_EQ(bsp.status(), "Bounded continuous model input aliases output");
}

}  // namespace
}  // namespace zorvane::render
