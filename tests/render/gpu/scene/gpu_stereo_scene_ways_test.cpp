// The stereo scene's three submission ways on the software Vulkan device. Screen-space records
// read back in each eye exactly as the software replay of that eye's list; a frame with the
// projected overlays (which move per eye) reads back in each eye exactly as a mono scene drawing
// that eye's list. The switches pick the way, the statuses and submissions show which ran, and
// the parallel way bins the caller's shared raster batches once, only when it is given them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_stereo_scene.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/gpu/scene/stereo_scene_impl.h"
#include "tests/render/gpu/scene/stereo_scene_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using testing::StereoKitFrame;
using testing::StereoKitPicture;
using zorvane::testing::GpuDeviceTest;
using zorvane::testing::ScopedEnvironment;

// SetUp unsets each of these before it sets a case's own, so a switch inherited from the shell
// cannot push a case onto another way. A new switch that picks the way or the binning belongs here
// too.
constexpr const char* kStereoWaySwitches[] = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS",
                                              "ZORVANE_TEST_SPLIT_STEREO_SUBMISSIONS",
                                              "ZORVANE_TEST_PARALLEL_STEREO_ENCODING",
                                              "ZORVANE_TEST_SERIAL_STEREO_ENCODING",
                                              "ZORVANE_TEST_GPU_BINS",
                                              "ZORVANE_TEST_SERIAL_SCENE"};

// Picks the branch of render() that checks a frame: which statuses the eyes must report and
// whether they share a fence.
enum class ExpectedWay { kSplit, kJoined, kParallel };

// One row of switches and what they must lead to. The defaults describe the split way with nothing
// binned, so a row names only what differs from that.
struct StereoWayCase {
  const char* name;
  // Each is set to "1" for the length of the test; an empty list runs the scene with its defaults.
  std::vector<const char*> switches{};
  ExpectedWay way = ExpectedWay::kSplit;
  bool cpu_bins = false;        // the recording's raster records ask for CPU bins
  bool give_batches = false;    // the scene is given the recording's batches
  bool batches_binned = false;  // and bins them
};

// The overlay suite picks rows 0, 1, 5 and 7 by index, so insert new rows after those or adjust
// its list. Each name also becomes a test name and must stay unique once its punctuation is
// replaced. Together the rows fix the precedence: joined wins over parallel, a split switch vetoes
// joined, and a vetoed joined still lets parallel run if that is asked for.
const StereoWayCase kStereoWayCases[] = {
    {.name = "split by default"},
    {.name = "joined",
     .switches = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS"},
     .way = ExpectedWay::kJoined},
    {.name = "joined before parallel",
     .switches = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS",
                  "ZORVANE_TEST_PARALLEL_STEREO_ENCODING"},
     .way = ExpectedWay::kJoined},
    {.name = "joined vetoed by split",
     .switches = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS",
                  "ZORVANE_TEST_SPLIT_STEREO_SUBMISSIONS"}},
    {.name = "joined vetoed falls through to parallel",
     .switches = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS", "ZORVANE_TEST_SPLIT_STEREO_SUBMISSIONS",
                  "ZORVANE_TEST_PARALLEL_STEREO_ENCODING"},
     .way = ExpectedWay::kParallel},
    {.name = "parallel",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING"},
     .way = ExpectedWay::kParallel},
    {.name = "parallel vetoed by serial",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING", "ZORVANE_TEST_SERIAL_STEREO_ENCODING"}},
    {.name = "parallel binning the given batches",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING"},
     .way = ExpectedWay::kParallel,
     .cpu_bins = true,
     .give_batches = true,
     .batches_binned = true},
    {.name = "parallel without batches leaves the recording alone",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING"},
     .way = ExpectedWay::kParallel,
     .cpu_bins = true},
    {.name = "parallel with GPU bins bins nothing",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING", "ZORVANE_TEST_GPU_BINS"},
     .way = ExpectedWay::kParallel,
     .cpu_bins = true,
     .give_batches = true},
    {.name = "joined on a serial scene",
     .switches = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS", "ZORVANE_TEST_SERIAL_SCENE"},
     .way = ExpectedWay::kJoined},
    {.name = "split, each eye its own sources",
     .switches = {"ZORVANE_TEST_DUPLICATE_STEREO_TOPOLOGY"}},
    {.name = "joined, projections faces and rays per eye",
     .switches = {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS",
                  "ZORVANE_TEST_DUPLICATE_STEREO_PROJECTION", "ZORVANE_TEST_DUPLICATE_STEREO_FACES",
                  "ZORVANE_TEST_DUPLICATE_STEREO_RAYS"},
     .way = ExpectedWay::kJoined},
    {.name = "parallel, each eye its own uploads",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING",
                  "ZORVANE_TEST_DUPLICATE_STEREO_SOURCE_UPLOADS"},
     .way = ExpectedWay::kParallel},
    {.name = "parallel on a serial scene",
     .switches = {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING", "ZORVANE_TEST_SERIAL_SCENE"},
     .way = ExpectedWay::kParallel},
};

// Tests call render() first and compare afterwards: both steps reach the scene through
// stereo_kit_scene(), so the comparison reads whatever frame was drawn last.
class GpuStereoSceneWays : public GpuDeviceTest,
                           public ::testing::WithParamInterface<StereoWayCase> {
 protected:
  // Clearing comes before setting; the other way round would wipe out the case's own switches.
  void SetUp() override {
    GpuDeviceTest::SetUp();
    for (const char* name : kStereoWaySwitches) environment_.unset(name);
    for (const char* name : GetParam().switches) environment_.set(name, "1");
  }

  // Draws `frame` in stereo and checks the way by the statuses and submissions it left.
  void render(StereoKitFrame& frame) {
    const StereoWayCase& c = GetParam();
    if (c.cpu_bins) {
      // Edits the frame's own records before they are submitted. get_if gives null for the other
      // record kinds, which stay as they are.
      for (GpuDrawRecord& record : frame.recording.draws) {
        if (auto* raster = std::get_if<GpuRasterDraw>(&record)) raster->gpu_bins = false;
      }
    }
    GpuStereoScene& stereo = testing::stereo_kit_scene();
    // A failed ASSERT only returns from this helper, so callers wrap render() in
    // ASSERT_NO_FATAL_FAILURE to keep from comparing a frame that was never drawn. The last
    // argument is null unless the case gives the batches; that alone separates the binning row
    // from the one that leaves the recording alone.
    ASSERT_TRUE(stereo.render_resident(device(), frame.recording.width, frame.recording.height,
                                       frame.recording.draws, testing::kStereoKitSeparation,
                                       testing::kStereoKitConvergence, nullptr,
                                       c.give_batches ? &frame.recording.batches : nullptr))
        << stereo.left_eye().status() << " / " << stereo.right_eye().status();
    EXPECT_TRUE(stereo.frame_valid());
    const SceneSubmissions& left = stereo.left_eye().impl().submissions;
    const SceneSubmissions& right = stereo.right_eye().impl().submissions;
    // The status texts are matched whole, so rewording one in the scene means changing it here as
    // well.
    switch (c.way) {
      case ExpectedWay::kSplit:
        EXPECT_EQ(stereo.left_eye().status(), "Ordered GPU scene submitted resident");
        EXPECT_EQ(stereo.right_eye().status(), "Ordered GPU scene submitted resident");
        break;
      case ExpectedWay::kJoined:
        EXPECT_EQ(stereo.left_eye().status(), "Stereo GPU scene submitted jointly resident");
        EXPECT_EQ(stereo.right_eye().status(), "Stereo GPU scene submitted jointly resident");
        EXPECT_EQ(left.shared(), 1U) << "one fence serves both eyes";
        EXPECT_EQ(right.shared(), 1U);
        break;
      case ExpectedWay::kParallel:
        EXPECT_EQ(stereo.left_eye().status(), "Parallel left GPU scene submitted resident");
        EXPECT_EQ(stereo.right_eye().status(), "Parallel right GPU scene submitted resident");
        // The split way has statuses of its own, but this also shows that the state for parallel
        // encoding was really created.
        EXPECT_NE(stereo.impl().parallel, nullptr);
        break;
    }
    // Outside the joined way nothing is shared and each eye must have at least one submission of
    // its own in flight.
    if (c.way != ExpectedWay::kJoined) {
      EXPECT_EQ(left.shared(), 0U);
      EXPECT_GE(left.in_flight(), 1U);
      EXPECT_GE(right.in_flight(), 1U);
    }
    // Looks at the batches after the draw, through the pointers the records hold, to see whether
    // the scene wrote bins into the caller's recording.
    for (const GpuDrawRecord& record : frame.recording.draws) {
      const auto* raster = std::get_if<GpuRasterDraw>(&record);
      if (raster == nullptr) continue;
      const RasterCommands& batch = *raster->commands;
      // A binned batch holds one offset more than its tiles per row times its height: 10 tiles per
      // row and a height of 480 would give 4801. In the other cases the expected count is 0, which
      // proves the batch was left alone. The size_t on the first factor makes the product a size_t
      // too.
      const size_t bins = c.batches_binned ? size_t{batch.tiles_per_row()} * batch.height + 1 : 0;
      EXPECT_EQ(batch.bin_offsets.size(), bins);
    }
  }

  // Each eye's read-back against the software replay of its list.
  void expect_eyes_replayed(const StereoKitFrame& frame) {
    // Valid only after render() has succeeded for the same frame, since nothing is drawn here.
    GpuStereoScene& stereo = testing::stereo_kit_scene();
    for (uint32_t eye = 0; eye < 2; ++eye) {
      SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
      StereoKitPicture actual;
      // A failed read-back leaves no picture worth comparing, so the check stops at that eye.
      ASSERT_NO_FATAL_FAILURE(testing::read_stereo_kit_eye(
          eye == 0 ? stereo.left_eye() : stereo.right_eye(), frame.scale, actual));
      // The expected picture is built from this eye's own list, so swapped eyes show up as a
      // difference wherever the two lists draw differently.
      const StereoKitPicture expected =
          testing::replay_stereo_kit_list(frame, testing::stereo_kit_eye(frame, eye));
      EXPECT_EQ(testing::stereo_kit_difference(expected, actual), "");
    }
  }

  // gtest builds a new fixture for each test, so this object carries the switches of one case
  // only.
  ScopedEnvironment environment_;
};

// Runs for every row of the table, so each way has to produce the same pixels as the replay,
// whatever its submissions look like.
TEST_P(GpuStereoSceneWays, EachEyeOfScreenRecordsEqualsTheReplayOfItsList) {
  StereoKitFrame frame = testing::stereo_screen_frame();
  ASSERT_NO_FATAL_FAILURE(render(frame));
  expect_eyes_replayed(frame);
}

// The same comparison with models in place of screen-space records, again for every row.
TEST_P(GpuStereoSceneWays, EachEyeOfModelsEqualsTheReplayOfItsList) {
  StereoKitFrame frame = testing::stereo_model_frame();
  ASSERT_NO_FATAL_FAILURE(render(frame));
  expect_eyes_replayed(frame);
}

// The overlay frame costs a mono scene per eye besides: only the main ways draw it.
using GpuStereoSceneOverlayWays = GpuStereoSceneWays;

// The alias gives the same fixture a second suite name, which lets this test have a shorter list
// of cases than the others.
TEST_P(GpuStereoSceneOverlayWays, EachEyeOfOverlaysEqualsAMonoSceneOfItsList) {
  StereoKitFrame frame = testing::stereo_overlay_frame();
  ASSERT_NO_FATAL_FAILURE(render(frame));
  GpuStereoScene& stereo = testing::stereo_kit_scene();
  // Both eyes are kept, because they are compared with each other after each has been matched with
  // its mono picture.
  StereoKitPicture eyes[2];
  for (uint32_t eye = 0; eye < 2; ++eye) {
    ASSERT_NO_FATAL_FAILURE(testing::read_stereo_kit_eye(
        eye == 0 ? stereo.left_eye() : stereo.right_eye(), frame.scale, eyes[eye]));
  }
  // One mono scene draws the two lists in turn, so each picture has to be read back before the
  // next list is drawn.
  GpuScene& mono = testing::stereo_kit_mono_scene();
  for (uint32_t eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
    const std::vector<GpuDrawRecord> list = testing::stereo_kit_eye(frame, eye);
    ASSERT_TRUE(mono.render_resident(device(), frame.recording.width, frame.recording.height, list,
                                     {0, 0}, nullptr, nullptr))
        << mono.status();
    StereoKitPicture expected;
    ASSERT_NO_FATAL_FAILURE(testing::read_stereo_kit_eye(mono, frame.scale, expected));
    EXPECT_EQ(testing::stereo_kit_difference(expected, eyes[eye]), "");
  }
  // Without this, a scene that ignored the separation could pass if the lists did not differ
  // either.
  EXPECT_NE(testing::stereo_kit_difference(eyes[0], eyes[1]), "")
      << "the overlays move apart between the eyes";
}

// gtest accepts only letters, digits and underscores in a parameter name. "split, each eye its own
// sources" becomes "split__each_eye_its_own_sources", the comma and the space each giving one
// underscore.
std::string stereo_way_case_name(const ::testing::TestParamInfo<StereoWayCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // isalnum is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// Runs the screen and model tests over the whole table; the overlay suite is instantiated apart
// from it.
INSTANTIATE_TEST_SUITE_P(Ways, GpuStereoSceneWays, ::testing::ValuesIn(kStereoWayCases),
                         stereo_way_case_name);
// Split, joined, parallel and parallel with the batches binned.
INSTANTIATE_TEST_SUITE_P(Ways, GpuStereoSceneOverlayWays,
                         ::testing::Values(kStereoWayCases[0], kStereoWayCases[1],
                                           kStereoWayCases[5], kStereoWayCases[7]),
                         stereo_way_case_name);

}  // namespace
}  // namespace zorvane::render
