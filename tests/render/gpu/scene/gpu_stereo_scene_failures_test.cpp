// The stereo scene's refusals and failures on the software Vulkan device: inputs that give no
// eye lists leave both statuses alone; an oversized frame fails the left eye and never renders
// the right; the injected failures of the joined and parallel ways clear both eyes and submit
// nothing, and the worker survives them; the MSAA sample count and palette re-resolve need a
// valid frame with equal counts; waiting always reaches the right eye; the submission-way, cost
// and upload lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_stereo_scene.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/gpu/scene/stereo_policy_report.h"
#include "render/gpu/scene/stereo_scene_impl.h"
#include "tests/render/gpu/scene/stereo_scene_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using testing::StereoKitFrame;
using zorvane::testing::GpuDeviceTest;
using zorvane::testing::ScopedEnvironment;

// Texts that no scene writes by itself. Finding one later proves that a call left that eye's
// status alone.
constexpr const char* kStereoLeftMarker = "left marker";
constexpr const char* kStereoRightMarker = "right marker";

// The tests share the kit's one stereo scene, so each clears the switches in SetUp, and those that
// check what a call writes begin with mark_idle.
class GpuStereoSceneFailures : public GpuDeviceTest {
 protected:
  void SetUp() override {
    // The base class goes first because it provides the device.
    GpuDeviceTest::SetUp();
    for (const char* name :
         {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS", "ZORVANE_TEST_SPLIT_STEREO_SUBMISSIONS",
          "ZORVANE_TEST_PARALLEL_STEREO_ENCODING", "ZORVANE_TEST_SERIAL_STEREO_ENCODING",
          "ZORVANE_TEST_FAIL_STEREO_ENCODING_AFTER_LEFT", "ZORVANE_TEST_FAIL_STEREO_ENCODING_RIGHT",
          "ZORVANE_TEST_FAIL_STEREO_MSAA_RESOLVE_RIGHT", "ZORVANE_TEST_STEREO_RESULT",
          "ZORVANE_TRACE_STEREO_INPUT_UPLOADS"}) {
      // Switches set outside the process could pick another submission way or inject a failure.
      // They stay unset for the whole test unless a test sets them.
      environment_.unset(name);
    }
  }

  GpuStereoScene& stereo() { return testing::stereo_kit_scene(); }

  // Draws both eyes from one recording with the kit's separation and convergence. A null `msaa`
  // asks for a frame without MSAA output.
  bool render(const StereoKitFrame& frame, const GpuScene::MsaaSettings* msaa = nullptr) {
    return stereo().render_resident(device(), frame.recording.width, frame.recording.height,
                                    frame.recording.draws, testing::kStereoKitSeparation,
                                    testing::kStereoKitConvergence, msaa);
  }

  // Both eyes idle with a marker status, so that what a call writes shows.
  void mark_idle() {
    // Waiting comes before the markers since it can write a status of its own. Its result is
    // ignored: with nothing to wait for it is false, which is fine here.
    stereo().wait_for_completion();
    stereo().left_eye().impl().status.set(kStereoLeftMarker);
    stereo().right_eye().impl().status.set(kStereoRightMarker);
  }

  // Call it after mark_idle and one failed render. Only then does "not outstanding" mean that this
  // frame submitted nothing, and not that older work is still running.
  void expect_both_cleared(const std::string& message) {
    for (GpuScene* eye : {&stereo().left_eye(), &stereo().right_eye()}) {
      // Both eyes carry the same message, whichever of them failed, so a caller can read the cause
      // from either one.
      EXPECT_EQ(eye->status(), message);
      EXPECT_EQ(eye->resident_output(), GpuRasterOutput{});
      EXPECT_EQ(eye->msaa_output(), nullptr);
      EXPECT_FALSE(eye->impl().submissions.outstanding()) << "nothing was submitted";
      EXPECT_FALSE(eye->impl().managed_submission);
    }
    EXPECT_FALSE(stereo().frame_valid());
  }

  // Undoes its changes when the fixture is destroyed. Tests add shorter-lived objects of this type
  // for switches that should hold for one block only.
  ScopedEnvironment environment_;
};

// Each case replaces one of these defaults, so a refusal can be traced to that one value.
struct StereoRefusalCase {
  const char* name;
  bool null_device = false;
  uint32_t width = 128;
  uint32_t height = 96;
  double separation = testing::kStereoKitSeparation;
  double convergence = testing::kStereoKitConvergence;
};

TEST_F(GpuStereoSceneFailures, InputsWithoutEyeListsWriteNothing) {
  const StereoKitFrame frame = testing::stereo_screen_frame();
  // 1.0 / 0.0 is positive infinity in IEEE arithmetic. It passes a "greater than zero" test, so it
  // covers a different condition from the zero and negative cases.
  const StereoRefusalCase cases[] = {
      {.name = "null device", .null_device = true},
      {.name = "zero width", .width = 0},
      {.name = "zero height", .height = 0},
      {.name = "zero separation", .separation = 0.0},
      {.name = "negative convergence", .convergence = -512.0},
      {.name = "infinite separation", .separation = 1.0 / 0.0},
  };
  for (const StereoRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Marked again for each case, so a status written during one case cannot be mistaken for the
    // next one's.
    mark_idle();
    EXPECT_FALSE(stereo().render_resident(c.null_device ? nullptr : device(), c.width, c.height,
                                          frame.recording.draws, c.separation, c.convergence,
                                          nullptr));
    EXPECT_FALSE(stereo().frame_valid());
    EXPECT_EQ(stereo().left_eye().status(), kStereoLeftMarker);
    EXPECT_EQ(stereo().right_eye().status(), kStereoRightMarker);
  }
}

// The frame's pixel count is formed in 64 bits: 65537 x 65537 does not wrap into a small frame.
TEST_F(GpuStereoSceneFailures, AnOversizedFrameFailsTheLeftEyeAndNeverRendersTheRight) {
  // 65537 x 65537 is 4295098369, which is 2^32 + 131073; in 32 bits it would shrink to 131073
  // pixels and look acceptable. The other two sizes are 2^28 pixels each, once wide and once tall.
  const uint32_t sizes[][2] = {{65536, 4096}, {65537, 65537}, {4096, 65536}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    mark_idle();
    // Separation and convergence are valid here, so the call gets past the input checks of the
    // test above and the left eye itself has to refuse the size.
    EXPECT_FALSE(stereo().render_resident(device(), size[0], size[1], {}, 8.0, 512.0, nullptr));
    EXPECT_EQ(stereo().left_eye().status(), "Invalid GPU scene batch dimensions");
    // The marker is still there, so the right eye was not even started after the left one failed.
    EXPECT_EQ(stereo().right_eye().status(), kStereoRightMarker);
    EXPECT_FALSE(stereo().frame_valid());
  }
}

// `way` and `failure` name environment switches, the first choosing how the eyes are submitted and
// the second where encoding breaks. The cases fill the fields by position, so their order here
// matters.
struct StereoInjectedCase {
  const char* name;
  const char* way;
  const char* failure;
  const char* message;
};

TEST_F(GpuStereoSceneFailures, InjectedFailuresClearBothEyesAndSubmitNothing) {
  const StereoKitFrame frame = testing::stereo_screen_frame();
  const StereoInjectedCase cases[] = {
      {"joined, after the left eye", "ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS",
       "ZORVANE_TEST_FAIL_STEREO_ENCODING_AFTER_LEFT", "Injected failure after left eye encoding"},
      {"parallel, after the left eye", "ZORVANE_TEST_PARALLEL_STEREO_ENCODING",
       "ZORVANE_TEST_FAIL_STEREO_ENCODING_AFTER_LEFT", "Injected failure after left eye encoding"},
      {"parallel, the right eye", "ZORVANE_TEST_PARALLEL_STEREO_ENCODING",
       "ZORVANE_TEST_FAIL_STEREO_ENCODING_RIGHT", "Injected right eye encoding failure"},
  };
  for (const StereoInjectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment;
    // Stays set for the whole pass through the loop, so the frame after the failure goes the same
    // way as the failed one.
    environment.set(c.way, "1");
    mark_idle();
    {
      // The inner block limits the injected failure to one render; when it ends, the switch is
      // gone and the next frame can succeed.
      ScopedEnvironment failing;
      failing.set(c.failure, "1");
      EXPECT_FALSE(render(frame));
      expect_both_cleared(c.message);
    }
    // The worker survives a failed job: the next frame runs on it.
    const GpuStereoScene::Parallel* worker = stereo().impl().parallel.get();
    // Renders with no reset or release in between: a failed frame must leave the scene ready for
    // use.
    ASSERT_TRUE(render(frame)) << stereo().left_eye().status() << " / "
                               << stereo().right_eye().status();
    EXPECT_TRUE(stereo().frame_valid());
    // The same pointer means that the worker was not replaced to recover. In the joined case it
    // merely has to stay what it was, null or not.
    EXPECT_EQ(stereo().impl().parallel.get(), worker);
    EXPECT_NE(stereo().right_eye().resident_output().pixels, nullptr);
  }
}

TEST_F(GpuStereoSceneFailures, MsaaNeedsAValidFrameWithEqualCounts) {
  const StereoKitFrame frame = testing::stereo_screen_frame();
  const std::vector<Rgba8> black(256, Rgba8{0, 0, 0, 255});
  const std::vector<Rgba8> palette(256, Rgba8{40, 80, 120, 255});
  // Samples are retained because the palette re-resolve works from them without drawing the
  // geometry again. The two settings differ only in their sample count.
  const GpuScene::MsaaSettings four{.samples = 4, .palette = black, .retain_samples = true};
  const GpuScene::MsaaSettings two{.samples = 2, .palette = black, .retain_samples = true};

  ASSERT_TRUE(render(frame, nullptr));
  // Zero stands for "no common sample count": it is the answer without MSAA output, without a
  // valid frame and, further down, when the eyes disagree.
  EXPECT_EQ(stereo().msaa_samples(), 0U) << "no MSAA output";
  EXPECT_FALSE(stereo().resolve_msaa_palette(palette));
  EXPECT_TRUE(stereo().frame_valid()) << "a refused resolve keeps the frame";

  ASSERT_TRUE(render(frame, &four));
  EXPECT_EQ(stereo().msaa_samples(), 4U);
  // Succeeds with a different palette from the one the frame was drawn with, and sets the baseline
  // for the injected failure that follows.
  EXPECT_TRUE(stereo().resolve_msaa_palette(palette)) << stereo().left_eye().status();
  {
    ScopedEnvironment failing;
    failing.set("ZORVANE_TEST_FAIL_STEREO_MSAA_RESOLVE_RIGHT", "1");
    // A failure during the resolve costs the frame its validity, unlike a refusal up front, which
    // leaves the frame as it was.
    EXPECT_FALSE(stereo().resolve_msaa_palette(palette));
    EXPECT_FALSE(stereo().frame_valid());
  }
  // The switch is no longer set, so this refusal comes from the lost frame and not from the
  // injected failure.
  EXPECT_FALSE(stereo().resolve_msaa_palette(palette)) << "no valid frame any more";
  EXPECT_EQ(stereo().msaa_samples(), 0U);

  // The right eye drawn again with two samples: the eyes no longer agree.
  ASSERT_TRUE(render(frame, &four));
  const std::vector<GpuDrawRecord> right = testing::stereo_kit_eye(frame, 1);
  // Goes to the right eye directly, past the stereo scene, which therefore still holds its frame
  // valid while the counts are now 4 and 2.
  ASSERT_TRUE(stereo().right_eye().render_resident(
      device(), frame.recording.width, frame.recording.height, right, {0, 0}, &two, nullptr))
      << stereo().right_eye().status();
  EXPECT_EQ(stereo().msaa_samples(), 0U);
  EXPECT_FALSE(stereo().resolve_msaa_palette(palette));
  EXPECT_TRUE(stereo().frame_valid()) << "a refused resolve keeps the frame";
}

TEST_F(GpuStereoSceneFailures, WaitingReachesTheRightEyeWhenTheLeftFails) {
  const StereoKitFrame frame = testing::stereo_screen_frame();
  ASSERT_TRUE(render(frame));
  // The ordinary case first: with both eyes submitted, the wait succeeds, so the false result
  // below is due to the released left eye.
  EXPECT_TRUE(stereo().wait_for_completion());
  ASSERT_TRUE(render(frame));
  stereo().left_eye().release_device();  // nothing left to wait for: the left wait fails
  // A precondition of the test: if the right eye had already finished, the last check would hold
  // without any waiting.
  ASSERT_TRUE(stereo().right_eye().impl().submissions.outstanding());
  // The result is false because of the left eye, yet the right eye's work must be finished too;
  // stopping at the first failure would leave it outstanding.
  EXPECT_FALSE(stereo().wait_for_completion());
  EXPECT_FALSE(stereo().right_eye().impl().submissions.outstanding());
}

TEST_F(GpuStereoSceneFailures, TheResultLinesAndTheCostOfTheJoinedAndParallelWays) {
  const StereoKitFrame frame = testing::stereo_screen_frame();
  // Each eye draws the whole list, so the costs below expect twice this number.
  const size_t records = frame.recording.draws.size();
  environment_.set("ZORVANE_TEST_STEREO_RESULT", "1");
  environment_.set("ZORVANE_TRACE_STEREO_INPUT_UPLOADS", "1");
  environment_.set("ZORVANE_TRACE_SCENE_COST", "1");
  // Joined puts both eyes into one submission. Parallel makes two and says so in its cost line.
  const struct {
    const char* way;
    const char* line;
    const char* cost;
  } ways[] = {
      {"ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS", "stereo-scene-submission: joined\n",
       "submissions=1\n"},
      {"ZORVANE_TEST_PARALLEL_STEREO_ENCODING", "stereo-scene-submission: parallel\n",
       "submissions=2 parallel=1\n"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    ScopedEnvironment environment;
    environment.set(way.way, "1");
    ::testing::internal::CaptureStderr();
    // Two frames go the same way, and the count below wants the line naming that way once, not
    // once per frame.
    ASSERT_TRUE(render(frame));
    ASSERT_TRUE(render(frame));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    size_t written = 0;
    // Searching again from one character past the last hit counts every occurrence; a plain
    // substring check could not tell one line from two.
    for (size_t at = lines.find(way.line); at != std::string::npos;
         at = lines.find(way.line, at + 1)) {
      ++written;
    }
    EXPECT_EQ(written, 1U) << lines;
    // Times vary from run to run, so they match as any digits, while the draw count and
    // submissions are exact. With 3 records the pattern would want draws=6. The newline ending
    // `way.cost` keeps a longer line from matching.
    const std::regex cost("stereo-scene-cost-us retire=[0-9]+ encode=[0-9]+ submit=[0-9]+ draws=" +
                          std::to_string(2 * records) + " " + way.cost);
    EXPECT_TRUE(std::regex_search(lines, cost)) << lines;
    // This frame has no models, so the upload counters are all zero, but their lines are still
    // written and in this order.
    EXPECT_THAT(lines, ::testing::HasSubstr("stereo-model-uploads: input=0 uploaded=0 shared=0 "
                                            "copies=0 storage=0\nstereo-ray-uploads: shared=0 "
                                            "buffers=0\nstereo-pose-uniforms: bytes=0 pushes=0\n"
                                            "stereo-ray-source-policy: pair-shared sources=0 "
                                            "prepared=0\n"));
    EXPECT_THAT(lines, ::testing::Not(::testing::HasSubstr("-policy: duplicated")))
        << "no policy line for a frame without models";
    EXPECT_EQ(stereo().submission_cost().draws, 2 * records);
  }
}

// `lines` holds texts that must occur in the output, and `uploads_shared` picks which set of
// upload figures the test expects.
struct StereoSharingCase {
  const char* name;
  const char* duplicate = nullptr;  // the switch that stops a kind of sharing
  bool uploads_shared = true;
  std::vector<std::string> lines{};
};

// Both eyes read one upload of the shared sources, made by the pool in the left eye's command
// buffer; each duplicate switch turns a kind of sharing off and its policy line says so.
TEST_F(GpuStereoSceneFailures, TheEyesShareTheirSourcesAndOneUploadOfThem) {
  const StereoKitFrame frame = testing::stereo_model_frame();
  environment_.set("ZORVANE_TEST_STEREO_RESULT", "1");
  // Shared, 2 sources serve 6 models; duplicated, there are 6 sources and nothing is prepared.
  // Turning topologies off also ends the sharing of projections and faces, while turning
  // projections off leaves topologies shared. The upload line is matched only up to "input=", so
  // its byte count is left open.
  const StereoSharingCase cases[] = {
      {.name = "everything shared",
       .lines = {"stereo-topology-policy: pair-shared sources=2 models=6 prepared=6\n",
                 "stereo-projection-policy: pair-shared sources=2 models=6 prepared=6\n",
                 "stereo-face-policy: pair-shared sources=2 prepared=6\n",
                 "stereo-source-upload-policy: pair-shared input="}},
      // The sprite's billboard texture needs no prepared source: it is still uploaded once.
      {.name = "duplicated topologies",
       .duplicate = "ZORVANE_TEST_DUPLICATE_STEREO_TOPOLOGY",
       .lines = {"stereo-topology-policy: duplicated sources=6 models=6 prepared=0\n",
                 "stereo-projection-policy: duplicated sources=6 models=6 prepared=0\n",
                 "stereo-face-policy: duplicated sources=0 prepared=0\n",
                 "stereo-source-upload-policy: pair-shared input="}},
      {.name = "duplicated projections",
       .duplicate = "ZORVANE_TEST_DUPLICATE_STEREO_PROJECTION",
       .lines = {"stereo-topology-policy: pair-shared sources=2 models=6 prepared=6\n",
                 "stereo-projection-policy: duplicated sources=6 models=6 prepared=0\n"}},
      {.name = "duplicated faces",
       .duplicate = "ZORVANE_TEST_DUPLICATE_STEREO_FACES",
       .lines = {"stereo-face-policy: duplicated sources=0 prepared=0\n"}},
      {.name = "duplicated source uploads",
       .duplicate = "ZORVANE_TEST_DUPLICATE_STEREO_SOURCE_UPLOADS",
       .uploads_shared = false,
       .lines = {"stereo-source-upload-policy: duplicated input="}},
  };
  for (const StereoSharingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment;
    if (c.duplicate != nullptr) environment.set(c.duplicate, "1");
    // Starts the report afresh, so that the lines of each case do not depend on what an earlier
    // case or test has already written.
    reset_stereo_policy_report();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(render(frame)) << stereo().left_eye().status();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    // Only the presence of each line is checked; their order and further lines do not matter.
    for (const std::string& line : c.lines) EXPECT_THAT(lines, ::testing::HasSubstr(line));

    const GpuUploadInfo left = stereo().left_eye().model_upload_info();
    const GpuUploadInfo right = stereo().right_eye().model_upload_info();
    const GpuUploadInfo both = stereo().model_upload_info();
    if (c.uploads_shared) {
      // Asserted before the dereference below, since the pool is held by pointer.
      ASSERT_NE(stereo().impl().source_pool, nullptr);
      const GpuModelSourcePool& pool = *stereo().impl().source_pool;
      EXPECT_EQ(pool.status(), "Immutable stereo model sources uploaded once");
      EXPECT_GT(left.prepared_bytes, 0U);
      EXPECT_EQ(left.prepared_bytes, right.prepared_bytes) << "both eyes read the same packets";
      const GpuUploadInfo pooled = pool.upload_info();
      EXPECT_GT(pooled.uploaded_bytes, 0U);
      // The pool's upload belongs to neither eye, so the pair's total adds it once to what each
      // eye uploaded for itself. Copies are added up in the same way.
      EXPECT_EQ(both.uploaded_bytes,
                left.uploaded_bytes + right.uploaded_bytes + pooled.uploaded_bytes);
      EXPECT_EQ(both.copies(), left.copies() + right.copies() + pooled.copies());
      // For the pair, the staging figure is the size of the pool's buffer.
      EXPECT_EQ(both.staging_bytes, pooled.pool_buffer_bytes);
    } else {
      // With uploads duplicated neither eye reads from the pool, so no prepared bytes are counted
      // for them.
      EXPECT_EQ(left.prepared_bytes, 0U);
      EXPECT_EQ(right.prepared_bytes, 0U);
    }
    EXPECT_EQ(both.input_bytes, left.input_bytes + right.input_bytes);
    // Prepared bytes count what each eye reads, not what is uploaded: with sharing, the same
    // packets appear in both eyes and so twice in this sum. Input and prepared totals hold with
    // sharing on or off.
    EXPECT_EQ(both.prepared_bytes, left.prepared_bytes + right.prepared_bytes);
  }
}

}  // namespace
}  // namespace zorvane::render
