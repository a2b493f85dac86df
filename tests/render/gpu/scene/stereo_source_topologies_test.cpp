// The sources both stereo eyes share: one tree, projection, faces source and ray topology per
// distinct key, within the byte budget; mismatched lists throw and leave no shared pointer.
#include "render/gpu/scene/stereo_source_topologies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/gpu/scene/stereo_scene_eye.h"
#include "tests/render/gpu/packing/packing_shapes.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Two eye lists made from one mono list of `shapes` models (each at its own depth band when
// `spread` is set) with a raster batch between them; the first model casts rays.
struct TopologyTestEyes {
  // Every raster record in both lists points at this member, so the struct must stay where it was
  // built while the lists are in use.
  RasterCommands commands{};
  std::vector<GpuDrawRecord> left;
  std::vector<GpuDrawRecord> right;

  // The mono list alternates model and raster, so model i is record 2 * i. All models get the same
  // pose, which leaves the shape as the thing that can tell their sources apart.
  explicit TopologyTestEyes(const std::vector<const assets::Shape*>& shapes) {
    std::vector<GpuDrawRecord> mono;
    for (const assets::Shape* shape : shapes) {
      GpuModelDraw model;
      model.shape = shape;
      model.pose = testing::native_pose();
      // The list is empty only before the first model is added, so just that one casts rays.
      model.ray_caster = mono.empty();
      mono.emplace_back(model);
      mono.emplace_back(GpuRasterDraw{.commands = &commands});
    }
    // The optional is read unchecked, which relies on stereo_scene_eye accepting separation 16,
    // convergence 1024 and the pose; a refused value here would be undefined behaviour, not a test
    // failure.
    left = *stereo_scene_eye(mono, 0, 16, 1024);
    right = *stereo_scene_eye(mono, 1, 16, 1024);
  }

  // The index counts models, not records: index 1 is record 2. Changing the alternation in the
  // constructor breaks this.
  GpuModelDraw& model(std::vector<GpuDrawRecord>& list, size_t index) {
    return std::get<GpuModelDraw>(list[2 * index]);
  }
};

// Two calls give shapes with equal contents at different addresses, which the mismatch tests use
// to show that shapes are matched by address.
assets::Shape topology_test_shape() {
  assets::Shape shape = testing::diamond_tree(1, 2);
  shape.colours = {0xC001};
  return shape;
}

// True when no model record of the lists holds a shared source.
bool no_shared_slot(const std::vector<GpuDrawRecord>& left,
                    const std::vector<GpuDrawRecord>& right) {
  // Checks all five source slots of a model; other record kinds have none and are skipped.
  for (const auto* list : {&left, &right}) {
    for (const GpuDrawRecord& record : *list) {
      const auto* model = std::get_if<GpuModelDraw>(&record);
      if (model != nullptr &&
          (model->bsp_source != nullptr || model->projection_source != nullptr ||
           model->prepared_source != nullptr || model->faces_source != nullptr ||
           model->ray_topology != nullptr)) {
        return false;
      }
    }
  }
  return true;
}

// 8 x 2^20 = 8388608 bytes, enough for every kind of source of the test shape, so the budget plays
// no part where this is used.
constexpr uint64_t kTopologyTestBudget = 8u << 20;

TEST(StereoSourceTopologies, TheSameShapeInBothEyesSharesOneSourceOfEachKind) {
  const assets::Shape shape = topology_test_shape();
  TopologyTestEyes eyes({&shape, &shape});
  // The constructor writes into the records of both lists: it fills their slots with pointers to
  // sources that this object owns. The object therefore has to outlive any use of those slots.
  const StereoSourceTopologies shared(eyes.left, eyes.right, kTopologyTestBudget, true, true, true);
  ASSERT_EQ(shared.topologies().size(), 1u);
  ASSERT_EQ(shared.projections().size(), 1u);
  ASSERT_EQ(shared.faces().size(), 1u);
  ASSERT_EQ(shared.ray_topologies().size(), 1u);
  for (auto* list : {&eyes.left, &eyes.right}) {
    for (size_t i = 0; i < 2; ++i) {
      const GpuModelDraw& model = eyes.model(*list, i);
      // Compares addresses, so it also shows that the stored sources did not move after the slots
      // were filled.
      EXPECT_EQ(model.bsp_source, &shared.topologies()[0]);
      EXPECT_EQ(model.projection_source, &shared.projections()[0]);
      EXPECT_EQ(model.faces_source, &shared.faces()[0]);
      EXPECT_EQ(model.prepared_source, nullptr);
    }
    // Only the first model casts rays.
    EXPECT_EQ(eyes.model(*list, 0).ray_topology, &shared.ray_topologies()[0]);
    EXPECT_EQ(eyes.model(*list, 1).ray_topology, nullptr);
  }
  // Users count model records, not sources: two models in two eyes make 4. Rays count 2, since one
  // model per eye casts them.
  EXPECT_EQ(shared.topology_users(), 4u);
  EXPECT_EQ(shared.projection_users(), 4u);
  EXPECT_EQ(shared.faces_users(), 4u);
  EXPECT_EQ(shared.ray_users(), 2u);
  // Each source is charged to the budget once, however many records use it.
  EXPECT_EQ(shared.used_bytes(),
            shared.topologies()[0].storage_bytes() + shared.projections()[0].storage_bytes() +
                shared.faces()[0].storage_bytes() + shared.ray_topologies()[0].storage_bytes());
}

TEST(StereoSourceTopologies, SharesOnlyTheKindsAskedFor) {
  const assets::Shape shape = topology_test_shape();
  TopologyTestEyes eyes({&shape});
  // Trees have no flag of their own and are shared even here. The last flag asks for rays, but
  // without faces it has no effect.
  const StereoSourceTopologies shared(eyes.left, eyes.right, kTopologyTestBudget, false, false,
                                      true);
  EXPECT_EQ(shared.topologies().size(), 1u);
  EXPECT_TRUE(shared.projections().empty());
  EXPECT_TRUE(shared.faces().empty());
  EXPECT_TRUE(shared.ray_topologies().empty());  // rays need shared faces
  EXPECT_EQ(eyes.model(eyes.left, 0).bsp_source, &shared.topologies()[0]);
  EXPECT_EQ(eyes.model(eyes.right, 0).projection_source, nullptr);
}

TEST(StereoSourceTopologies, ASourceOverTheBudgetIsNotKept) {
  const assets::Shape shape = topology_test_shape();
  // Measured from a source built separately, so the budgets below sit one byte either side of the
  // tree's size even if the shape changes.
  const uint64_t tree_bytes = PreparedBspSource(shape, false).storage_bytes();
  {
    // Nothing fits one byte.
    TopologyTestEyes eyes({&shape, &shape});
    const StereoSourceTopologies shared(eyes.left, eyes.right, 1, true, true, true);
    EXPECT_TRUE(shared.topologies().empty());
    EXPECT_TRUE(shared.projections().empty());
    EXPECT_EQ(shared.used_bytes(), 0u);
    EXPECT_EQ(shared.topology_users(), 0u);
    EXPECT_TRUE(no_shared_slot(eyes.left, eyes.right));
  }
  {
    // The tree does not fit, the smaller projection does (tried once per key: one copy).
    TopologyTestEyes eyes({&shape, &shape});
    // One byte short for the tree. A refused source does not end the sharing: the projection is
    // still tried against the budget.
    const StereoSourceTopologies shared(eyes.left, eyes.right, tree_bytes - 1, true, true, true);
    EXPECT_TRUE(shared.topologies().empty());
    ASSERT_EQ(shared.projections().size(), 1u);
    // The refused tree costs nothing, so the projection's bytes are all that is used.
    EXPECT_EQ(shared.used_bytes(), shared.projections()[0].storage_bytes());
    EXPECT_EQ(shared.projection_users(), 4u);
    EXPECT_EQ(eyes.model(eyes.left, 1).bsp_source, nullptr);
    EXPECT_EQ(eyes.model(eyes.left, 1).projection_source, &shared.projections()[0]);
    EXPECT_TRUE(shared.faces().empty());  // faces need a shared tree
  }
  {
    // The tree fits with one byte to spare, which the projection does not fit into.
    TopologyTestEyes eyes({&shape, &shape});
    // The tree is taken first and leaves tree_bytes + 1 - tree_bytes = 1 byte for everything after
    // it.
    const StereoSourceTopologies shared(eyes.left, eyes.right, tree_bytes + 1, true, true, true);
    ASSERT_EQ(shared.topologies().size(), 1u);
    EXPECT_TRUE(shared.projections().empty());
    EXPECT_TRUE(shared.faces().empty());
    EXPECT_EQ(shared.used_bytes(), tree_bytes);
    // Users are counted per kind, so the tree keeps its 4 while the refused projection has none.
    EXPECT_EQ(shared.topology_users(), 4u);
    EXPECT_EQ(shared.projection_users(), 0u);
    EXPECT_EQ(eyes.model(eyes.right, 1).bsp_source, &shared.topologies()[0]);
    EXPECT_EQ(eyes.model(eyes.right, 1).projection_source, nullptr);
    EXPECT_EQ(eyes.model(eyes.left, 0).faces_source, nullptr);
  }
}

TEST(StereoSourceTopologies, BudgetZeroSharesNothingButStillChecksThePairs) {
  const assets::Shape shape = topology_test_shape();
  // Equal in content to the first shape but a different object, so pairing the two has to fail.
  const assets::Shape other = topology_test_shape();
  TopologyTestEyes eyes({&shape, &shape});
  {
    const StereoSourceTopologies shared(eyes.left, eyes.right, 0, true, true, true);
    EXPECT_TRUE(shared.topologies().empty());
    EXPECT_TRUE(no_shared_slot(eyes.left, eyes.right));
  }
  // Only the second pair is broken, so the check must go past the first pair even though a zero
  // budget leaves nothing to build.
  eyes.model(eyes.right, 1).shape = &other;
  EXPECT_THAT([&] { StereoSourceTopologies(eyes.left, eyes.right, 0, true, true, true); },
              ThrowsMessage<std::runtime_error>(StrEq("Stereo source topology policies differ")));
}

// Each mismatch throws its message after the earlier pairs were shared, and leaves no record
// pointing at a source (the slots held stale pointers before).
TEST(StereoSourceTopologies, MismatchedListsThrowAndLeaveEverySlotNull) {
  const assets::Shape shape = topology_test_shape();
  const assets::Shape other = topology_test_shape();
  // Lives for the whole test, so the pointers planted in the slots stay valid and a slot still
  // holding one shows up as not cleared.
  const PreparedBspSource stale(shape, false);
  using Change = std::function<void(TopologyTestEyes&)>;
  // The changes leave the first model pair intact and break a later record. Dropping the last
  // raster, for example, gives 4 records against 3, and the kinds row replaces record 2, the
  // second model. Each row alters one eye only, since the same change in both would still match.
  const struct {
    const char* name;
    Change change;
    const char* message;
  } cases[] = {
      {"lengths", [](TopologyTestEyes& e) { e.right.pop_back(); },
       "Stereo source recordings differ in length"},
      {"kinds", [](TopologyTestEyes& e) { e.right[2] = GpuRasterDraw{.commands = &e.commands}; },
       "Stereo source draw kinds differ"},
      {"shapes", [&](TopologyTestEyes& e) { e.model(e.right, 1).shape = &other; },
       "Stereo source topology policies differ"},
      {"explosion", [](TopologyTestEyes& e) { e.model(e.left, 1).pose.explosion = 2; },
       "Stereo source topology policies differ"},
      {"sprite", [](TopologyTestEyes& e) { e.model(e.right, 1).pose.sprite_model = true; },
       "Stereo source topology policies differ"},
      {"axis collapse", [](TopologyTestEyes& e) { e.model(e.right, 1).pose.line_model = true; },
       "Stereo source topology policies differ"},
      {"continuous projection",
       [](TopologyTestEyes& e) { e.model(e.right, 1).pose.continuous = false; },
       "Stereo projection source policies differ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyTestEyes eyes({&shape, &shape});
    c.change(eyes);
    // Planted after the change, so a record the row replaced by another kind is skipped and every
    // remaining model starts with filled slots.
    for (auto* list : {&eyes.left, &eyes.right}) {
      for (GpuDrawRecord& record : *list) {
        if (auto* model = std::get_if<GpuModelDraw>(&record)) {
          model->bsp_source = &stale;
          // Serves only as a non-null marker: the object is not of this type, so nothing may read
          // through the pointer.
          model->prepared_source = reinterpret_cast<const GpuPreparedModelSource*>(&stale);
        }
      }
    }
    EXPECT_THAT(
        [&] {
          StereoSourceTopologies(eyes.left, eyes.right, kTopologyTestBudget, true, true, true);
        },
        ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    // The throwing constructor leaves no object behind and its sources are gone, so any slot still
    // pointing at one would dangle. Null slots also show that the planted pointers were cleared in
    // both lists.
    EXPECT_TRUE(no_shared_slot(eyes.left, eyes.right));
  }
}

}  // namespace
}  // namespace zorvane::render
