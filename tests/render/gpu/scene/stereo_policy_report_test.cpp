// The stereo policy lines: each written when its value changes on frames with models, the upload
// lines on every frame with the input-upload trace, and the shared counts of the topologies.
#include "render/gpu/scene/stereo_policy_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zorvane::render {
namespace {

// Each call writes into its own stream, so the returned text holds just the lines due for this
// frame. What was last written is remembered outside the stream and carries over between calls.
std::string stereo_report(const StereoPolicyFrame& frame) {
  std::ostringstream out;
  write_stereo_policy_report(out, frame);
  return out.str();
}

TEST(StereoPolicyReport, WritesEachPolicyLineOnChangeOnly) {
  // The remembered values outlive a test, so without this reset the first report would depend on
  // which tests ran before.
  reset_stereo_policy_report();
  StereoPolicyFrame duplicated{
      .models = 4, .prepared_bsp = 2, .prepared_projection = 1, .uploads = {}};
  EXPECT_EQ(stereo_report(duplicated),
            "stereo-topology-policy: duplicated sources=4 models=4 prepared=2\n"
            "stereo-projection-policy: duplicated sources=4 models=4 prepared=1\n"
            "stereo-face-policy: duplicated sources=0 prepared=0\n"
            "stereo-source-upload-policy: duplicated input=0 uploaded=0 shared=0 copies=0 "
            "storage=0\n");
  EXPECT_EQ(stereo_report(duplicated), "") << "nothing changed";

  // Just the uploads differ from the frame reported before, so the topology, projection and face
  // lines must stay silent.
  StereoPolicyFrame shared_upload = duplicated;
  shared_upload.uploads.input_bytes = 900;
  shared_upload.uploads.uploaded_bytes = 300;
  // Comes out as shared=600: of the 900 input bytes, 300 are uploaded and 600 are not.
  shared_upload.uploads.prepared_bytes = 600;
  shared_upload.uploads.set_copies(3, 0);
  shared_upload.uploads.staging_bytes = 4096;
  EXPECT_EQ(stereo_report(shared_upload),
            "stereo-source-upload-policy: pair-shared input=900 uploaded=300 shared=600 copies=3 "
            "storage=4096\n");

  // These values differ from the last ones written, so the empty text comes from the missing
  // models and not from an unchanged value.
  StereoPolicyFrame no_models = duplicated;
  no_models.models = 0;
  no_models.uploads = {};
  EXPECT_EQ(stereo_report(no_models), "") << "a frame without models writes no policy";

  reset_stereo_policy_report();
  EXPECT_NE(stereo_report(duplicated), "") << "after a reset every line is due again";
}

TEST(StereoPolicyReport, TheUploadTraceWritesEveryFrame) {
  reset_stereo_policy_report();
  StereoPolicyFrame frame{.input_uploads = true};
  frame.uploads.input_bytes = 10;
  frame.uploads.inline_pose_bytes = 192;
  frame.uploads.inline_draws = 2;
  const std::string expected =
      "stereo-model-uploads: input=10 uploaded=0 shared=0 copies=0 storage=0\n"
      "stereo-ray-uploads: shared=0 buffers=0\n"
      "stereo-pose-uniforms: bytes=192 pushes=2\n"
      "stereo-ray-source-policy: duplicated sources=0 prepared=0\n";
  EXPECT_EQ(stereo_report(frame), expected);
  // The same frame again must give the same text, unlike the policy lines, which fall silent on a
  // repeat.
  EXPECT_EQ(stereo_report(frame), expected);
}

}  // namespace
}  // namespace zorvane::render
