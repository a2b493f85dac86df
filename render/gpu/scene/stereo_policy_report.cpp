/*
 * Writes a stereo frame's sharing report to a stream, one line per subject. Policy lines pass
 * through stereo_policy_changed, which compares a shared-or-not flag with the one this thread last
 * wrote and remembers the new one. The upload, pose and ray source lines depend on input_uploads
 * alone and are repeated on each such frame. Missing topologies are reported as duplicated
 * sources.
 */
#include "render/gpu/scene/stereo_policy_report.h"

#include <array>
#include <optional>

namespace zorvane::render {

namespace {

// The last value is the number of remembered lines and sizes the array below, so a new line goes
// before it.
enum StereoPolicyLine : size_t { kTopology, kProjection, kFaces, kSourceUpload, kPolicyLines };

// The value each policy line last wrote on this thread; none at first.
thread_local std::array<std::optional<bool>, kPolicyLines> stereo_last_policy;

const char* stereo_policy_name(bool shared) {
  return shared ? "pair-shared" : "duplicated";
}

// True when line `line` is due: a frame with models whose policy differs from the last written.
bool stereo_policy_changed(StereoPolicyLine line, bool value, uint64_t models) {
  // An empty optional equals neither true nor false, so the first frame with models is written.
  // Only the flag is compared: shared, shared, duplicated writes the first and third frames, and a
  // change in the counts alone writes nothing. Frames without models leave the remembered value as
  // it was.
  if (models == 0 || stereo_last_policy[line] == value) return false;
  stereo_last_policy[line] = value;
  return true;
}

// Writes neither a prefix nor a line end, because two different lines share these fields.
void stereo_upload_fields(std::ostream& out, const GpuUploadInfo& uploads) {
  out << "input=" << uploads.input_bytes << " uploaded=" << uploads.uploaded_bytes
      << " shared=" << uploads.prepared_bytes << " copies=" << uploads.copies()
      << " storage=" << uploads.staging_bytes;
}

uint64_t stereo_ray_topology_bytes(const StereoSourceTopologies& topologies) {
  uint64_t bytes = 0;
  for (const PreparedRayTopology& topology : topologies.ray_topologies()) {
    bytes += topology.storage_bytes();
  }
  return bytes;
}

}  // namespace

void reset_stereo_policy_report() {
  stereo_last_policy = {};
}

void write_stereo_policy_report(std::ostream& out, const StereoPolicyFrame& frame) {
  const StereoSourceTopologies* built = frame.topologies;
  // Without topologies nothing counts as shared, whatever the switches say. A true flag therefore
  // also proves that built can be read.
  const bool projections_shared = built != nullptr && frame.share_projection;
  const bool faces_shared = built != nullptr && frame.share_faces;
  const bool rays_shared = built != nullptr && frame.share_rays;

  // When duplicated, each model counts as its own source, so sources equals models.
  if (stereo_policy_changed(kTopology, built != nullptr, frame.models)) {
    out << "stereo-topology-policy: " << stereo_policy_name(built != nullptr)
        << " sources=" << (built != nullptr ? built->topologies().size() : frame.models)
        << " models=" << frame.models << " prepared=" << frame.prepared_bsp << '\n';
  }
  if (stereo_policy_changed(kProjection, projections_shared, frame.models)) {
    out << "stereo-projection-policy: " << stereo_policy_name(projections_shared)
        << " sources=" << (projections_shared ? built->projections().size() : frame.models)
        << " models=" << frame.models << " prepared=" << frame.prepared_projection << '\n';
  }
  if (frame.input_uploads) {
    out << "stereo-model-uploads: ";
    stereo_upload_fields(out, frame.uploads);
    out << '\n';
    out << "stereo-ray-uploads: shared="
        << (built != nullptr ? stereo_ray_topology_bytes(*built) : 0)
        << " buffers=" << (built != nullptr ? built->ray_topologies().size() : 0) << '\n';
    out << "stereo-pose-uniforms: bytes=" << frame.uploads.inline_pose_bytes
        << " pushes=" << frame.uploads.inline_draws << '\n';
  }
  if (stereo_policy_changed(kFaces, faces_shared, frame.models)) {
    out << "stereo-face-policy: " << stereo_policy_name(faces_shared)
        << " sources=" << (built != nullptr ? built->faces().size() : 0)
        << " prepared=" << (built != nullptr ? built->faces_users() : 0) << '\n';
  }
  if (frame.input_uploads) {
    out << "stereo-ray-source-policy: " << stereo_policy_name(rays_shared)
        << " sources=" << (built != nullptr ? built->ray_topologies().size() : 0)
        << " prepared=" << (built != nullptr ? built->ray_users() : 0) << '\n';
  }
  // Any prepared bytes in the summed uploads make the frame count as shared.
  const bool upload_shared = frame.uploads.prepared_bytes != 0;
  if (stereo_policy_changed(kSourceUpload, upload_shared, frame.models)) {
    out << "stereo-source-upload-policy: " << stereo_policy_name(upload_shared) << ' ';
    stereo_upload_fields(out, frame.uploads);
    out << '\n';
  }
}

}  // namespace zorvane::render
