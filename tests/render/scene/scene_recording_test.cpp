// The recording's order and drop rules: where raster batches are cut, which appends are refused
// (before anything changes) and which are dropped without splitting a batch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/scene/scene_recording.h"
#include "tests/render/scene/scene_kit.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Both sides divide evenly by 1, 2 and 8, the scales that the accepted model and dust records use,
// and not by 3, which the rejection table uses.
constexpr uint32_t kRecordingWidth = 512;
constexpr uint32_t kRecordingHeight = 448;

// Pairs a recording with a recorder of the same size, which a flush insists on. Nothing is
// attached to a framebuffer, so the tests put commands into the recorder by hand.
struct Recording {
  Recording() { recording.reset(kRecordingWidth, kRecordingHeight); }

  // One solid command, as any software drawing leaves in the recorder.
  void write(int32_t x) {
    // Covers the single pixel (x, 0). The column doubles as a label, so a test can tell later
    // which write a batch holds.
    RasterCommand c;
    c.left = x, c.top = 0, c.right = x + 1, c.bottom = 1, c.even = c.odd = 9;
    recorder.add(c);
  }

  std::vector<size_t> kinds() const {
    std::vector<size_t> kinds;
    // index() is the position of the alternative in the record's variant: 0 model, 1 raster, 2
    // grid, 3 dust, 5 text, 7 indexed layer. Reordering the variant changes the expected lists in
    // these tests.
    for (const GpuDrawRecord& draw : recording.draws) kinds.push_back(draw.index());
    return kinds;
  }

  const RasterCommands& batch(size_t draw) const {
    // Throws when the position is past the end or holds another kind, so a wrong list fails the
    // test instead of reading a wrong record.
    return *std::get<GpuRasterDraw>(recording.draws.at(draw)).commands;
  }

  GpuSceneRecording recording;
  RasterCommands recorder{kRecordingWidth, kRecordingHeight};
};

GpuModelDraw model(uint32_t scale) {
  GpuModelDraw draw{.shape = &testing::square_shape()};
  draw.settings.scale = scale;
  return draw;
}

GpuDustDraw dust(size_t points, uint32_t scale = 1) {
  GpuDustDraw draw{.scale = scale};
  // Only the number of points matters to the limit checks; their contents stay at the defaults.
  draw.frame.points.resize(points);
  return draw;
}

GpuTextDraw text(size_t glyphs) {
  GpuTextDraw draw;
  // A glyph is 16 rows of 16 bits, so 32 bytes. The text limit is counted in these bytes.
  draw.frame.cells.resize(glyphs);
  return draw;
}

GpuBackgroundDraw background(uint32_t mode) {
  // Always carries a snapshot, so a refusal can only come from the mode or from a scale that the
  // caller sets.
  return {.ppu = std::make_shared<const simulation::TaviPpuState>(), .settings = {.mode = mode}};
}

RasterCommands layer_commands(size_t count) {
  RasterCommands layer(64, 48);
  for (size_t i = 0; i < count; ++i) {
    RasterCommand c;
    c.right = c.bottom = 1;
    layer.add(c);
  }
  return layer;
}

TEST(SceneRecording, TypedAppendsCutRasterBatchesInDrawingOrder) {
  Recording r;
  r.write(1), r.write(2);
  r.recording.append_model(r.recorder, model(1));
  r.recording.append_grid(r.recorder, {});  // no writes between: no raster record
  r.write(3);
  r.recording.append_dust(r.recorder, dust(4));
  r.write(4), r.write(5);
  // The two first writes become the raster record ahead of the model, the grid finds the recorder
  // empty and adds only itself, and the third write is cut by the dust. Writes 4 and 5 are still
  // pending.
  EXPECT_THAT(r.kinds(), ElementsAre(1, 0, 2, 1, 3));
  EXPECT_EQ(r.batch(0).commands.size(), 2U);
  EXPECT_EQ(r.batch(3).commands.size(), 1U);
  // The last writes appear only after finish; the recorder is left empty at the frame size.
  r.recording.finish(r.recorder);
  EXPECT_THAT(r.kinds(), ElementsAre(1, 0, 2, 1, 3, 1));
  EXPECT_EQ(r.batch(5).commands.size(), 2U);
  EXPECT_TRUE(r.recorder.commands.empty());
  EXPECT_TRUE(r.recorder.texels.empty());
  // The size must survive the cut: a recorder left at another size would make the next flush
  // throw.
  EXPECT_EQ(r.recorder.width, kRecordingWidth);
  EXPECT_EQ(r.recorder.height, kRecordingHeight);
  const auto& raster = std::get<GpuRasterDraw>(r.recording.draws[0]);
  EXPECT_TRUE(raster.surfaces && raster.gpu_bins);
  EXPECT_FALSE(raster.resized || raster.prepared_bins);
  // finish on an empty recorder appends nothing.
  r.recording.finish(r.recorder);
  EXPECT_EQ(r.recording.draws.size(), 6U);
}

TEST(SceneRecording, StoredBatchesStayWhereTheRecordsPointWhileTheListGrows) {
  Recording r;
  // Each round adds a raster record and a grid record, so the batch of round i is at position 2 *
  // i. Records point into the stored batches, and a container that moved its elements while
  // growing would leave the early pointers dangling.
  for (int32_t i = 0; i < 200; ++i) {
    r.write(i);
    r.recording.append_grid(r.recorder, {});
  }
  ASSERT_EQ(r.recording.draws.size(), 400U);
  for (int32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(r.batch(2 * static_cast<size_t>(i)).commands.at(0).left, i);
  }
}

TEST(SceneRecording, FlushNeedsTheRecordingsSizeOnTheRecorder) {
  const std::string message = "Invalid recorded scene raster dimensions";
  Recording r;
  // Two rows taller and otherwise equal, so a check of the width alone would let it pass.
  RasterCommands other(kRecordingWidth, kRecordingHeight + 2);
  EXPECT_THAT([&] { r.recording.finish(other); },
              ThrowsMessage<SceneRecordingError>(StrEq(message)));
  // A recording that was never reset refuses every typed append that reaches its flush.
  GpuSceneRecording unset;
  RasterCommands empty;
  EXPECT_THAT([&] { unset.append_grid(empty, {}); },
              ThrowsMessage<SceneRecordingError>(StrEq(message)));
}

// One refused append. The function receives the recording and the recorder, because an append may
// change either of them and the test looks at both.
struct Rejection {
  const char* name;
  std::function<void(GpuSceneRecording&, RasterCommands&)> append{};
  const char* message;
};

// Apart from the named fault, entries stay within the limits. Empty dust at scale 0 shows that the
// scale is checked before an empty record is dropped, and 257 glyphs make 257 * 32 = 8224 bytes,
// one glyph over the limit.
const Rejection kRejections[] = {
    {"model scale 3 on 512 x 448", [](auto& s, auto& r) { s.append_model(r, model(3)); },
     "Invalid recorded scene model"},
    {"model scale 0", [](auto& s, auto& r) { s.append_model(r, model(0)); },
     "Invalid recorded scene model"},
    {"model scale 11", [](auto& s, auto& r) { s.append_model(r, model(11)); },
     "Invalid recorded scene model"},
    {"model without a shape", [](auto& s, auto& r) { s.append_model(r, {}); },
     "Invalid recorded scene model"},
    {"grid scale 3", [](auto& s, auto& r) { s.append_grid(r, {.scale = 3}); },
     "Invalid recorded grid scale"},
    {"dust of 512 points", [](auto& s, auto& r) { s.append_dust(r, dust(512)); },
     "Invalid recorded dust"},
    {"empty dust at scale 0", [](auto& s, auto& r) { s.append_dust(r, dust(0, 0)); },
     "Invalid recorded dust"},
    {"301 particles, all dead",
     [](auto& s, auto& r) {
       GpuParticleDraw draw;
       // Dead particles would be filtered out, so only a count taken before the filter can refuse
       // this list.
       draw.frame.particles.resize(301);
       s.append_particles(r, draw);
     },
     "Invalid recorded particles"},
    {"8224 glyph bytes", [](auto& s, auto& r) { s.append_text(r, text(257)); },
     "Invalid recorded text"},
    {"background mode 0", [](auto& s, auto& r) { s.append_background(r, background(0)); },
     "Invalid recorded background"},
    {"background mode 4", [](auto& s, auto& r) { s.append_background(r, background(4)); },
     "Invalid recorded background"},
    {"background without a snapshot",
     [](auto& s, auto& r) { s.append_background(r, {.settings = {.mode = 1}}); },
     "Invalid recorded background"},
    {"background scale 3",
     [](auto& s, auto& r) {
       auto draw = background(2);
       draw.scale = 3;
       s.append_background(r, draw);
     },
     "Invalid recorded background"},
    {"indexed layer scale 11",
     [](auto& s, auto& r) { s.append_indexed_layer(r, layer_commands(1), {}, 11, 1); },
     "Invalid indexed layer scales"},
    {"indexed target scale 0",
     [](auto& s, auto& r) { s.append_indexed_layer(r, layer_commands(1), {}, 1, 0); },
     "Invalid indexed layer scales"},
};

TEST(SceneRecording, RejectedAppendsThrowBeforeAnythingChanges) {
  for (const Rejection& c : kRejections) {
    SCOPED_TRACE(c.name);
    Recording r;
    // One stored record and one pending command give both sides something to lose. An append that
    // flushed before checking would add a raster record and empty the recorder.
    r.recording.append_grid(r.recorder, {});
    r.write(7);
    // Of their own kind, so the driver can tell them from a frame's other failures.
    EXPECT_THAT([&] { c.append(r.recording, r.recorder); },
                ThrowsMessage<SceneRecordingError>(StrEq(c.message)));
    EXPECT_THAT(r.kinds(), ElementsAre(2));
    EXPECT_EQ(r.recorder.commands.size(), 1U) << "the pending commands stay in the recorder";
    EXPECT_TRUE(r.recording.batches.empty());
  }
}

TEST(SceneRecording, LimitsAcceptTheirLastValue) {
  Recording r;
  // Each value is the neighbour of a refused one where the table has it: 511 points against 512,
  // 256 glyphs against 257, layer scale 10 against 11. No raster record appears, since nothing was
  // written to the recorder.
  r.recording.append_model(r.recorder, model(2));
  r.recording.append_model(r.recorder, model(1));
  r.recording.append_dust(r.recorder, dust(511, 8));
  r.recording.append_text(r.recorder, text(256));  // exactly 8192 bytes
  r.recording.append_indexed_layer(r.recorder, layer_commands(2), {}, 10, 10);
  EXPECT_THAT(r.kinds(), ElementsAre(0, 0, 3, 5, 7));
}

TEST(SceneRecording, AppendsThatWouldDrawNothingAreDroppedWithoutSplittingTheBatch) {
  Recording r;
  // A pending command is what makes the rule visible: an append that flushed first and dropped
  // itself afterwards would leave a batch behind.
  r.write(1);
  r.recording.append_dust(r.recorder, dust(0));
  r.recording.append_text(r.recorder, text(0));
  r.recording.append_indexed_layer(r.recorder, layer_commands(0), {}, 1, 1);
  // 300 entries, none both alive and the frame's owner.
  GpuParticleDraw particles;
  particles.frame.owner = 7;
  particles.frame.particles.resize(300);
  // Each of these two meets one half of the condition, alive or owned by 7, so a filter that tests
  // just one of them would keep a particle and add a record.
  particles.frame.particles[10] = {.life = 3, .owner = 8};
  particles.frame.particles[11] = {.life = 0, .owner = 7};
  r.recording.append_particles(r.recorder, particles);
  EXPECT_TRUE(r.recording.draws.empty());
  EXPECT_TRUE(r.recording.batches.empty());
  EXPECT_EQ(r.recorder.commands.size(), 1U);
}

TEST(SceneRecording, ParticleRecordsKeepTheLiveParticlesOfTheirOwnerInOrder) {
  Recording r;
  GpuParticleDraw draw;
  draw.frame.owner = 7;
  // Colours serve as labels. Colour 2 is dead and colour 3 belongs to owner 6, which leaves 1, 4
  // and 5 in their original order.
  draw.frame.particles = {{.life = 1, .colour = 1, .owner = 7},
                          {.life = 0, .colour = 2, .owner = 7},
                          {.life = 1, .colour = 3, .owner = 6},
                          {.life = 5, .colour = 4, .owner = 7},
                          {.life = 2, .colour = 5, .owner = 7}};
  r.recording.append_particles(r.recorder, draw);
  const auto& kept = std::get<GpuParticleDraw>(r.recording.draws.at(0)).frame.particles;
  std::vector<uint8_t> colours;
  for (const auto& p : kept) colours.push_back(p.colour);
  EXPECT_THAT(colours, ElementsAre(1, 4, 5));
}

TEST(SceneRecording, IndexedLayersAreStoredWithTheirPlacementAndTheFrameSize) {
  Recording r;
  r.write(1);
  const LayerCompositeSettings placement{.offset_x = 3, .clip_right = 40, .mosaic = 0x31};
  // The layer and target scales differ so that swapping them would be noticed.
  r.recording.append_indexed_layer(r.recorder, layer_commands(3), placement, 2, 4);
  ASSERT_THAT(r.kinds(), ElementsAre(1, 7));
  ASSERT_EQ(r.recording.batches.size(), 2U);
  const auto& layer = std::get<GpuIndexedLayerDraw>(r.recording.draws[1]);
  // The pending write is cut first and takes batch 0, so the layer's own commands are batch 1.
  EXPECT_EQ(layer.commands, &r.recording.batches[1]);
  EXPECT_EQ(layer.commands->commands.size(), 3U);
  EXPECT_EQ(layer.placement.offset_x, 3);
  EXPECT_EQ(layer.placement.clip_right, 40);
  EXPECT_EQ(layer.placement.mosaic, 0x31);
  EXPECT_EQ(layer.layer_scale, 2U);
  EXPECT_EQ(layer.target_scale, 4U);
  // The frame size comes from the recording; the layer's commands were made at 64 x 48.
  EXPECT_EQ(layer.frame_width, kRecordingWidth);
  EXPECT_EQ(layer.frame_height, kRecordingHeight);
}

TEST(SceneRecording, ResetDropsTheFrameAndKeepsTheRecorder) {
  Recording r;
  r.write(1);
  r.recording.append_grid(r.recorder, {});
  // Stays pending through the reset, which empties the recording and leaves the recorder to its
  // owner. The first write is already gone, cut by the grid, so one command remains.
  r.write(2);
  r.recording.reset(256, 224);
  EXPECT_TRUE(r.recording.draws.empty());
  EXPECT_TRUE(r.recording.batches.empty());
  EXPECT_EQ(r.recording.width, 256U);
  EXPECT_EQ(r.recording.height, 224U);
  EXPECT_EQ(r.recorder.commands.size(), 1U);
  // The recorder keeps its old size and no longer matches the recording, so a flush of this pair
  // would be refused.
  EXPECT_EQ(r.recorder.width, kRecordingWidth);
}

}  // namespace
}  // namespace zorvane::render
