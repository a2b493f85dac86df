// The stereo frame's requests to the shared model source pool: one packet per pair of records
// sharing sources, both records pointing at it, unhooked and ended with the frame; nothing to
// share leaves the pool alone; a pool that cannot prepare is no error.
#include "render/gpu/scene/stereo_model_source_recording.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/scene/stereo_scene_eye.h"
#include "render/gpu/scene/stereo_source_topologies.h"
#include "tests/render/gpu/packing/demo_prepared_sources.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

// A shape whose colour 0 names a 4 x 4 texture of `texels` bytes (16 is complete).
assets::Shape recording_sprite_shape(size_t texels) {
  assets::Shape shape;
  shape.name = "RECORDING_SPRITE";
  // The same value as the texture's id below, which is how the colour leads to the texture.
  shape.colours = {0x4001};
  assets::TextureImage texture;
  texture.id = 0x4001;
  // Masks are the size less one, so 3 stands for 4 texels each way. At one byte a texel the
  // texture needs 4 x 4 = 16 bytes, and 15 leaves it one short.
  texture.mask_x = 3;
  texture.mask_y = 3;
  texture.pixels.assign(texels, 7);
  shape.textures.push_back(texture);
  return shape;
}

RenderPose recording_sprite_pose() {
  RenderPose pose = testing::native_pose();
  pose.sprite_model = true;
  // Any size above zero would do to make a drawable sprite. A size of 0 is one of the cases
  // refused further down.
  pose.sprite_size = 40;
  return pose;
}

// Two eye lists of `count` model records (a raster batch after each), every one pointing at the
// hand-made demo sources as the shared-source step leaves them.
struct RecordingEyes {
  // The raster draws keep the address of this member, so a copied or moved RecordingEyes would
  // hold records that point into the old one.
  RasterCommands commands{};
  std::vector<GpuDrawRecord> left;
  std::vector<GpuDrawRecord> right;

  explicit RecordingEyes(size_t count) {
    // The model only borrows these sources as raw pointers. Both eyes get the same addresses, and
    // that equality is what makes a pair shareable.
    const testing::DemoPreparedSources& demo = testing::demo_prepared_sources();
    GpuModelDraw model;
    model.shape = demo.shape.get();
    model.pose = testing::native_pose();
    model.bsp_source = demo.bsp.get();
    model.projection_source = demo.projection.get();
    model.faces_source = demo.faces.get();
    model.ray_topology = demo.rays.get();
    for (auto* list : {&left, &right}) {
      list->reserve(2 * count);
      // Each round appends a model and then a raster batch, so model i sits at record 2 * i and
      // the odd records are batches.
      for (size_t i = 0; i < count; ++i) {
        list->emplace_back(model);
        list->emplace_back(GpuRasterDraw{.commands = &commands});
      }
    }
  }

  GpuModelDraw& model(std::vector<GpuDrawRecord>& list, size_t index) {
    // Throws std::bad_variant_access if the record is no model, so it must not be asked for a
    // record that has been replaced by a raster batch.
    return std::get<GpuModelDraw>(list[2 * index]);
  }

  // Turns the first model of both eyes into a sprite of `shape`, sharing nothing else.
  void first_as_sprite(const assets::Shape& shape) {
    for (auto* list : {&left, &right}) {
      // Assigning a whole new model also puts the four source pointers back to their defaults,
      // leaving the texture as the only thing to share.
      model(*list, 0) = GpuModelDraw{.shape = &shape, .pose = recording_sprite_pose()};
    }
  }
};

// Records the pool's upload on a command buffer of its own and waits; returns what enqueue said.
bool recording_upload(SDL_GPUDevice* device, GpuModelSourcePool& pool) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  // A non-fatal check with a plain return, because the ASSERT macros cannot be used in a function
  // that returns a value.
  EXPECT_NE(commands, nullptr) << SDL_GetError();
  if (commands == nullptr) return false;
  const bool recorded = pool.enqueue(commands);
  // Submitted whatever enqueue said, since SDL wants every acquired command buffer submitted or
  // cancelled.
  zorvane::testing::submit_and_wait(device, commands);
  return recorded;
}

// Raster records are passed over, so a list without models counts as unprepared.
bool recording_unprepared(const std::vector<GpuDrawRecord>& list) {
  for (const GpuDrawRecord& record : list) {
    const auto* model = std::get_if<GpuModelDraw>(&record);
    if (model != nullptr && model->prepared_source != nullptr) return false;
  }
  return true;
}

class StereoModelSourceRecordingTest : public zorvane::testing::GpuDeviceTest {};

TEST_F(StereoModelSourceRecordingTest, SharedSourcesGetOnePacketPerPairUploadedOnce) {
  // Two demo models of one shape and a sprite, the first model casting rays, derived for both
  // eyes and given their shared CPU sources.
  const testing::DemoPreparedSources& demo = testing::demo_prepared_sources();
  const assets::Shape sprite = recording_sprite_shape(16);
  RasterCommands commands;
  std::vector<GpuDrawRecord> mono;
  for (int i = 0; i < 2; ++i) {
    GpuModelDraw model{.shape = demo.shape.get(), .pose = testing::native_pose()};
    // The models stand at x = 0 and x = 40. They differ in pose, yet their common streams are
    // expected to be shared because the shape is the same.
    model.pose.x = 40.0 * i;
    // Only the first model asks for rays, which gives one packet with a ray topology and one
    // without.
    model.ray_caster = i == 0;
    mono.emplace_back(model);
    mono.emplace_back(GpuRasterDraw{.commands = &commands});
  }
  mono.emplace_back(GpuModelDraw{.shape = &sprite, .pose = recording_sprite_pose()});
  // Five records come out per eye: model, batch, model, batch, sprite. The models are therefore at
  // 0, 2 and 4.
  std::vector<GpuDrawRecord> left = *stereo_scene_eye(mono, 0, 16, 1024);
  std::vector<GpuDrawRecord> right = *stereo_scene_eye(mono, 1, 16, 1024);
  // Fills in the source pointers of both lists and owns at least the ray topology they lead to, so
  // it has to outlive every use of the lists.
  const StereoSourceTopologies shared(left, right, kStereoSourcePoolBudget, true, true, true);
  // Two models of one shape need one faces source between them, and the single ray caster needs
  // one ray topology.
  ASSERT_EQ(shared.faces().size(), 1u);
  ASSERT_EQ(shared.ray_topologies().size(), 1u);

  std::unique_ptr<GpuModelSourcePool> owner;
  // These point into the pool's own packets, which go away when the recording ends. They are read
  // only inside the block below.
  std::vector<const GpuPreparedModelSource*> packets;
  {
    // The constructor does the whole work: it creates the pool through `owner`, prepares the
    // packets and hooks them into the records. The destructor undoes the hooking at the end of the
    // block.
    const StereoModelSourceRecording recording(owner, device(), left, right);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(recording.pool(), owner.get()) << owner->status();
    EXPECT_EQ(owner->status(), "Immutable stereo model sources prepared");
    ASSERT_EQ(owner->packets().size(), 3u);
    // Three pairs with two eyes each make six draws.
    ASSERT_EQ(recording.draws().size(), 6u);
    // Packets are numbered by pair and draws alternate left and right. Record 4 is thus packet 2,
    // with draws 4 and 5.
    for (const size_t index : {0, 2, 4}) {
      SCOPED_TRACE("record " + std::to_string(index));
      const GpuModelDraw& l = std::get<GpuModelDraw>(left[index]);
      const GpuModelDraw& r = std::get<GpuModelDraw>(right[index]);
      ASSERT_NE(l.prepared_source, nullptr);
      EXPECT_EQ(l.prepared_source, r.prepared_source);
      EXPECT_EQ(l.prepared_source, &owner->packets()[index / 2]);
      EXPECT_EQ(recording.draws()[index], &l);
      EXPECT_EQ(recording.draws()[index + 1], &r);
      packets.push_back(l.prepared_source);
    }
    const GpuPreparedModelSource& first = *packets[0];
    const GpuModelDraw& first_left = std::get<GpuModelDraw>(left[0]);
    EXPECT_EQ(first.topology_source, first_left.bsp_source);
    EXPECT_EQ(first.projection_source, first_left.projection_source);
    EXPECT_EQ(first.faces_source, first_left.faces_source);
    EXPECT_EQ(first.ray_topology, &shared.ray_topologies()[0]);
    EXPECT_EQ(packets[1]->ray_topology, nullptr);  // the second model casts no rays
    // The second packet refers to the first one's buffer instead of holding a copy of its own.
    EXPECT_EQ(packets[1]->buffers[0], first.buffers[0]);
    EXPECT_EQ(packets[2]->billboard_texture, &sprite.textures[0]);
    EXPECT_EQ(packets[2]->topology_source, nullptr);

    // Both models read one copy of their common streams: each is uploaded once.
    EXPECT_TRUE(recording_upload(device(), *owner)) << owner->status();
    EXPECT_EQ(*first.uploaded, 1);
    // The ray topology adds a second stream only when it has corner triangles.
    const size_t ray_streams = shared.ray_topologies()[0].corner_triangles().empty() ? 1 : 2;
    // The total is 10 copies without corner triangles and 11 with them. The second demo model adds
    // nothing to it, which is the point of sharing.
    EXPECT_EQ(owner->upload_info().copies(), 2 + 2 + 4 + ray_streams + 1);
  }
  EXPECT_TRUE(recording_unprepared(left));
  EXPECT_TRUE(recording_unprepared(right));
  // The pool itself outlives the recording, as the caller owns it. Only its packets and pending
  // uploads end with the frame.
  EXPECT_TRUE(owner->packets().empty()) << "the recording ended";
  EXPECT_FALSE(recording_upload(device(), *owner)) << "nothing pending after the frame";
}

TEST_F(StereoModelSourceRecordingTest, RequestsOnlyWhatBothEyesReadAlike) {
  const testing::DemoPreparedSources& demo = testing::demo_prepared_sources();
  struct Case {
    std::string name;
    // Edits the two models of the pair before the recording sees them. The flags below say which
    // sources the packet should still carry, so a case lists only what it loses.
    std::function<void(GpuModelDraw& left, GpuModelDraw& right)> change;
    const char* variable = nullptr;
    bool projection = true;
    bool faces = true;
    bool rays = true;
  };
  // With the right eye's faces gone the rays go too, although both ray topology pointers still
  // match. Losing the rays alone costs nothing else.
  const Case cases[] = {
      {.name = "everything shared", .change = [](GpuModelDraw&, GpuModelDraw&) {}},
      {.name = "right faces of its own",
       .change = [](GpuModelDraw&, GpuModelDraw& r) { r.faces_source = nullptr; },
       .faces = false,
       .rays = false},
      {.name = "right ray topology of its own",
       .change = [](GpuModelDraw&, GpuModelDraw& r) { r.ray_topology = nullptr; },
       .rays = false},
      {.name = "ray uploads duplicated",
       .change = [](GpuModelDraw&, GpuModelDraw&) {},
       .variable = "ZORVANE_TEST_DUPLICATE_STEREO_RAY_UPLOADS",
       .rays = false},
      {.name = "exploding: the tree alone",
       .change =
           [](GpuModelDraw& l, GpuModelDraw& r) {
             // The projection source is left in place and equal in both eyes, yet an exploding
             // pair must not share it. Only the topology source survives.
             l.pose.explosion = r.pose.explosion = 3;
             l.faces_source = r.faces_source = nullptr;
             l.ray_topology = r.ray_topology = nullptr;
           },
       .projection = false,
       .faces = false,
       .rays = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zorvane::testing::ScopedEnvironment environment;
    // Set before the recording is built, because the requests are made in its constructor.
    if (c.variable != nullptr) environment.set(c.variable, "1");
    RecordingEyes eyes(1);
    c.change(eyes.model(eyes.left, 0), eyes.model(eyes.right, 0));
    std::unique_ptr<GpuModelSourcePool> owner;
    const StereoModelSourceRecording recording(owner, device(), eyes.left, eyes.right);
    ASSERT_NE(recording.pool(), nullptr);
    // Read while the recording is alive, since its end sets the pointer back to null.
    const GpuPreparedModelSource* packet = eyes.model(eyes.left, 0).prepared_source;
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(eyes.model(eyes.right, 0).prepared_source, packet);
    // Expected in every case: none of the changes touches the tree, so there is always one source
    // left to make a packet for.
    EXPECT_EQ(packet->topology_source, demo.bsp.get());
    EXPECT_EQ(packet->projection_source, c.projection ? demo.projection.get() : nullptr);
    EXPECT_EQ(packet->faces_source, c.faces ? demo.faces.get() : nullptr);
    EXPECT_EQ(packet->ray_topology, c.rays ? demo.rays.get() : nullptr);
  }
}

TEST_F(StereoModelSourceRecordingTest, NothingToShareLeavesThePoolOut) {
  const assets::Shape sprite_shape = recording_sprite_shape(16);
  struct Case {
    std::string name;
    std::function<void(GpuModelDraw& left, GpuModelDraw& right)> change;
    const char* variable = nullptr;
    bool right_raster = false;
    bool sprites = false;  // both records become sprites of a textured shape first
  };
  // Clears all four sources the packet could carry. The pose and the shape stay usable, so the
  // lack of sources alone is what leaves the pair out.
  const auto no_sources = [](GpuModelDraw& model) {
    model.bsp_source = nullptr;
    model.projection_source = nullptr;
    model.faces_source = nullptr;
    model.ray_topology = nullptr;
  };
  // Several cases change one eye only, as a pair is shared only if both records qualify. The shape
  // has a single colour, so sprite colour 1 in the right eye cannot pick the left eye's texture.
  const Case cases[] = {
      {.name = "no shared sources",
       .change =
           [&](GpuModelDraw& l, GpuModelDraw& r) {
             no_sources(l);
             no_sources(r);
           }},
      {.name = "axis collapse",
       .change = [](GpuModelDraw& l, GpuModelDraw&) { l.pose.line_model = true; }},
      {.name = "no shape", .change = [](GpuModelDraw& l, GpuModelDraw&) { l.shape = nullptr; }},
      {.name = "exploding without a tree",
       .change =
           [](GpuModelDraw& l, GpuModelDraw&) {
             // The test above shows that an exploding pair still shares its tree. Taking the tree
             // from one eye therefore leaves nothing to request.
             l.pose.explosion = 1;
             l.bsp_source = nullptr;
           }},
      {.name = "right eye not a model",
       .change = [](GpuModelDraw&, GpuModelDraw&) {},
       .right_raster = true},
      {.name = "sprites of different textures",
       .change = [](GpuModelDraw&, GpuModelDraw& r) { r.pose.sprite_colour = 1; },
       .sprites = true},
      {.name = "right eye no sprite",
       .change = [](GpuModelDraw&, GpuModelDraw& r) { r.pose.sprite_model = false; },
       .sprites = true},
      {.name = "sprite too near",
       .change = [](GpuModelDraw&, GpuModelDraw& r) { r.pose.z = 127.5; },
       .sprites = true},
      {.name = "sprite of no size",
       .change = [](GpuModelDraw& l, GpuModelDraw&) { l.pose.sprite_size = 0; },
       .sprites = true},
      {.name = "source uploads duplicated",
       .change = [](GpuModelDraw&, GpuModelDraw&) {},
       .variable = "ZORVANE_TEST_DUPLICATE_STEREO_SOURCE_UPLOADS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zorvane::testing::ScopedEnvironment environment;
    if (c.variable != nullptr) environment.set(c.variable, "1");
    RecordingEyes eyes(1);
    // Must come before the change, which edits the sprite's pose. The other way round the new
    // sprite would overwrite the edit.
    if (c.sprites) eyes.first_as_sprite(sprite_shape);
    c.change(eyes.model(eyes.left, 0), eyes.model(eyes.right, 0));
    // Must come after the change, which is handed the right record as a model.
    if (c.right_raster) eyes.right[0] = GpuRasterDraw{.commands = &eyes.commands};
    // A stale packet from an earlier frame is cleared.
    const GpuPreparedModelSource stale;
    // Only the left record is stale, so the check below shows that clearing does not depend on the
    // pair being shared.
    eyes.model(eyes.left, 0).prepared_source = &stale;
    {
      std::unique_ptr<GpuModelSourcePool> owner;
      const StereoModelSourceRecording recording(owner, device(), eyes.left, eyes.right);
      // With nothing to request the pool is not even created, so such a frame costs no GPU
      // resources here.
      EXPECT_EQ(owner, nullptr);
      EXPECT_EQ(recording.pool(), nullptr);
      EXPECT_TRUE(recording.draws().empty());
      EXPECT_TRUE(recording_unprepared(eyes.left));
      EXPECT_TRUE(recording_unprepared(eyes.right));
    }
  }

  // A pool kept from an earlier frame loses that frame's packets and takes no part in this one.
  RecordingEyes earlier(1);
  std::unique_ptr<GpuModelSourcePool> owner;
  { const StereoModelSourceRecording first(owner, device(), earlier.left, earlier.right); }
  ASSERT_NE(owner, nullptr);
  const testing::DemoPreparedSources& demo = testing::demo_prepared_sources();
  const GpuModelSourceRequest request{.topology = demo.bsp.get()};
  // The recording above has already emptied the pool. Preparing a packet by hand gives the next
  // recording something to clear, as the last check would otherwise pass without proving anything.
  ASSERT_TRUE(owner->prepare(device(), {&request, 1}, kStereoSourcePoolBudget));
  RecordingEyes plain(1);
  // One eye without sources is enough to leave the pair out.
  no_sources(plain.model(plain.left, 0));
  const StereoModelSourceRecording recording(owner, device(), plain.left, plain.right);
  // The owner still holds its pool, but the recording reports none, so callers must ask the
  // recording and not the owner whether this frame uses it.
  EXPECT_EQ(recording.pool(), nullptr);
  EXPECT_TRUE(owner->packets().empty());
}

TEST_F(StereoModelSourceRecordingTest, APoolThatCannotPrepareLeavesTheRecordsUnprepared) {
  const assets::Shape short_texture = recording_sprite_shape(15);
  struct Case {
    std::string name;
    size_t pairs = 1;
    // False hands the recording a null device in place of the test's own.
    bool device = true;
    const assets::Shape* sprite = nullptr;
    std::string status = "GPU model source pool unavailable";
  };
  // 16,385 is 2^14 + 1. All these pairs point at the same demo sources, so it is the number of
  // requests that is refused, not the number of different sources.
  const Case cases[] = {
      {.name = "no device", .device = false},
      {.name = "16,385 requests", .pairs = 16385},
      {.name = "an incomplete billboard texture",
       .sprite = &short_texture,
       .status = "Incomplete immutable billboard texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the largest case this makes 2 * 16,385 = 32,770 records per eye, half of them raster
    // batches.
    RecordingEyes eyes(c.pairs);
    if (c.sprite != nullptr) eyes.first_as_sprite(*c.sprite);
    std::unique_ptr<GpuModelSourcePool> owner;
    {
      const StereoModelSourceRecording recording(owner, c.device ? device() : nullptr, eyes.left,
                                                 eyes.right);
      // Unlike a frame with nothing to share, a failed one does create the pool, because its
      // status has to carry the reason.
      ASSERT_NE(owner, nullptr);
      EXPECT_EQ(owner->status(), c.status);
      EXPECT_EQ(recording.pool(), nullptr);
      // Failure is all or nothing: no draws, no packets and no record left pointing at a
      // half-prepared pool.
      EXPECT_TRUE(recording.draws().empty());
      EXPECT_TRUE(owner->packets().empty());
      EXPECT_TRUE(recording_unprepared(eyes.left));
      EXPECT_TRUE(recording_unprepared(eyes.right));
    }
  }
}

}  // namespace
}  // namespace zorvane::render
