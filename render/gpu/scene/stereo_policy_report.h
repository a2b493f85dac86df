// The lines ZORVANE_TEST_STEREO_RESULT writes after a successful stereo frame: how the eyes
// shared their model sources (trees, projections, faces, ray topologies, the pool's upload) and,
// with ZORVANE_TRACE_STEREO_INPUT_UPLOADS, what the frame uploaded. The policy lines are written
// only when they change (per thread) and only for frames with models.
#pragma once

#include <cstdint>
#include <ostream>

#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/gpu/scene/stereo_source_topologies.h"

namespace zorvane::render {

// What one frame's report is made of.
struct StereoPolicyFrame {
  const StereoSourceTopologies* topologies = nullptr;  // null when none were built
  bool share_projection = true;  // the switches the topologies were built under
  bool share_faces = true;
  bool share_rays = true;
  bool input_uploads = false;  // ZORVANE_TRACE_STEREO_INPUT_UPLOADS
  // Both eyes' batch counters, summed.
  uint64_t models = 0;
  uint64_t prepared_bsp = 0;
  uint64_t prepared_projection = 0;
  GpuUploadInfo uploads{};  // the stereo scene's model_upload_info
};

void write_stereo_policy_report(std::ostream& out, const StereoPolicyFrame& frame);

// Forgets the values this thread last wrote, so the next frame writes every policy line again.
void reset_stereo_policy_report();

}  // namespace zorvane::render
