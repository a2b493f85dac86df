/*
 * Renders one mono draw list for two eyes through two complete GpuScene objects. A call derives a
 * left and a right list, builds the CPU sources they share, opens a recording on the source pool
 * and then encodes both eyes, either through one of three submission ways or on a caller's command
 * buffer. The lists and sources live in a StereoFrameSources on the stack, while the eyes, the
 * pool and the worker stay in Impl between frames. frame_valid ties the eyes together:
 * render_resident clears it first and sets it once both eyes are done, and the MSAA queries and
 * resolves refuse to work without it.
 */
#include "render/gpu/scene/gpu_stereo_scene.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/environment.h"
#include "render/gpu/scene/stereo_model_source_recording.h"
#include "render/gpu/scene/stereo_parallel.h"
#include "render/gpu/scene/stereo_policy_report.h"
#include "render/gpu/scene/stereo_scene_eye.h"
#include "render/gpu/scene/stereo_scene_impl.h"
#include "render/gpu/scene/stereo_source_topologies.h"

namespace zorvane::render {

namespace {

// The byte budget of the CPU-prepared sources both eyes share, 8 MiB.
constexpr uint64_t kStereoSharedSourceBudget = 8 * 1024 * 1024;

// The enumerator values 0, 1 and 2 index both arrays in stereo_way_line, so a new way or another
// order has to be matched there.
enum class StereoWay { kSplit, kJoined, kParallel };

bool stereo_switch(const char* name) {
  return diagnostics::environment_switch(name);
}

// Joined is tested before parallel, and each has its own opposing switch. With the joined, split
// and parallel switches all on, split rules out joined but not parallel, so the answer is
// kParallel; it takes the serial switch as well to reach kSplit.
StereoWay stereo_way() {
  if (stereo_switch("ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS") &&
      !stereo_switch("ZORVANE_TEST_SPLIT_STEREO_SUBMISSIONS")) {
    return StereoWay::kJoined;
  }
  if (stereo_switch("ZORVANE_TEST_PARALLEL_STEREO_ENCODING") &&
      !stereo_switch("ZORVANE_TEST_SERIAL_STEREO_ENCODING")) {
    return StereoWay::kParallel;
  }
  return StereoWay::kSplit;
}

// "stereo-scene-submission: <way>", at most once per way and process.
void stereo_way_line(StereoWay way) {
  static std::atomic<bool> written[3];
  static const char* const names[3] = {"split", "joined", "parallel"};
  const auto index = static_cast<size_t>(way);
  // exchange returns the old value in one atomic step, so of several threads reporting the same
  // way just the first one prints.
  if (written[index].exchange(true)) return;
  std::cerr << "stereo-scene-submission: " << names[index] << '\n';
}

// Both eyes get the same text because a caller may read the status of either one.
void stereo_set_status(GpuStereoScene::Impl& scene, const char* message) {
  scene.left_eye.impl().status.set(message);
  scene.right_eye.impl().status.set(message);
}

// The sample count of an eye's retained MSAA samples; 0 without an MSAA output.
uint32_t stereo_eye_samples(GpuScene& eye) {
  if (eye.msaa_output() == nullptr) return 0;
  return eye.impl().msaa[0].sample_output().sample_count;
}

// Copies and reused counts go in through one setter, so both sums are passed together: 3 and 1
// plus 4 and 2 become set_copies(7, 3). A field not listed here keeps the left operand's value, so
// a new counter must be added here to reach the stereo total.
GpuUploadInfo& operator+=(GpuUploadInfo& sum, const GpuUploadInfo& add) {
  sum.input_bytes += add.input_bytes;
  sum.uploaded_bytes += add.uploaded_bytes;
  sum.set_copies(sum.copies() + add.copies(), sum.reused() + add.reused());
  sum.staging_bytes += add.staging_bytes;
  sum.prepared_bytes += add.prepared_bytes;
  sum.prepared_streams += add.prepared_streams;
  sum.pool_buffer_bytes += add.pool_buffer_bytes;
  sum.reserved_7 += add.reserved_7;
  sum.reserved_8 += add.reserved_8;
  sum.inline_uniform_bytes += add.inline_uniform_bytes;
  sum.inline_draws += add.inline_draws;
  sum.inline_pose_bytes += add.inline_pose_bytes;
  return sum;
}

// Both eye lists with their shared CPU sources (none with ZORVANE_TEST_DUPLICATE_STEREO_TOPOLOGY)
// and the frame's pool packets; lives for one call.
struct StereoFrameSources {
  // The lists are declared ahead of the topologies and the recording built from them; members are
  // destroyed in reverse order, so the lists go last.
  std::vector<GpuDrawRecord> left;
  std::vector<GpuDrawRecord> right;
  // These three switches are read once, when the frame's sources are made, so share() and the
  // policy report see the same values.
  bool share_projection = !stereo_switch("ZORVANE_TEST_DUPLICATE_STEREO_PROJECTION");
  bool share_faces = !stereo_switch("ZORVANE_TEST_DUPLICATE_STEREO_FACES");
  bool share_rays = !stereo_switch("ZORVANE_TEST_DUPLICATE_STEREO_RAYS");
  std::optional<StereoSourceTopologies> topologies;
  std::optional<StereoModelSourceRecording> recording;  // ended before the topologies go

  // Builds the topologies; throws their exceptions.
  void share() {
    // Leaves topologies empty, which the report in render_resident passes on as a null pointer;
    // the frame itself still goes ahead.
    if (stereo_switch("ZORVANE_TEST_DUPLICATE_STEREO_TOPOLOGY")) return;
    topologies.emplace(left, right, kStereoSharedSourceBudget, share_projection, share_faces,
                       share_rays);
  }
  // Null until render_resident or enqueue has started the recording, so it has to be asked after
  // that.
  GpuModelSourcePool* pool() const { return recording ? recording->pool() : nullptr; }
};

// The eye lists of `draws`, or nothing for a separation, convergence or pose that gives none.
bool stereo_derive_eyes(StereoFrameSources& sources, std::span<const GpuDrawRecord> draws,
                        double separation, double convergence) {
  std::optional<std::vector<GpuDrawRecord>> left =
      stereo_scene_eye(draws, 0, separation, convergence);
  std::optional<std::vector<GpuDrawRecord>> right =
      stereo_scene_eye(draws, 1, separation, convergence);
  // Both lists must exist before either is stored, so a false answer leaves sources empty rather
  // than holding one eye.
  if (!left || !right) return false;
  sources.left = std::move(*left);
  sources.right = std::move(*right);
  return true;
}

}  // namespace

GpuStereoScene::Impl::Impl() = default;

GpuStereoScene::Impl::~Impl() {
  release();
}

// The worker is joined first, since it encodes the right eye and must not run while that eye is
// released. The pool goes last: releasing the eyes waits for their submitted work, which may still
// read the pool's buffers.
void GpuStereoScene::Impl::release() {
  frame_valid = false;
  parallel.reset();  // stops and joins the worker
  left_eye.release_device();
  right_eye.release_device();
  source_pool.reset();
}

GpuStereoScene::GpuStereoScene() : impl_(std::make_unique<Impl>()) {}

GpuStereoScene::~GpuStereoScene() = default;

bool GpuStereoScene::frame_valid() const {
  return impl_->frame_valid;
}

GpuScene& GpuStereoScene::left_eye() {
  return impl_->left_eye;
}

GpuScene& GpuStereoScene::right_eye() {
  return impl_->right_eye;
}

bool GpuStereoScene::render_resident(void* device, uint32_t width, uint32_t height,
                                     std::span<const GpuDrawRecord> draws, double separation,
                                     double convergence, const GpuScene::MsaaSettings* msaa,
                                     std::deque<RasterCommands>* batches) {
  Impl& impl = *impl_;
  impl.frame_valid = false;
  try {
    StereoFrameSources sources;
    if (!stereo_derive_eyes(sources, draws, separation, convergence) || device == nullptr ||
        width == 0 || height == 0) {
      return false;
    }
    // A failure here comes before either eye has started encoding, so setting the texts is enough;
    // failures thrown later go through stereo_fail_eyes.
    try {
      sources.share();
    } catch (const std::exception& error) {
      stereo_set_status(impl, error.what());
      return false;
    }
    // The pool belongs to Impl and outlasts the call, while the recording ends with sources, on
    // the early returns and throws too.
    sources.recording.emplace(impl.source_pool, device, sources.left, sources.right);
    const StereoEyeFrame frame{.device = static_cast<SDL_GPUDevice*>(device),
                               .width = width,
                               .height = height,
                               .left = sources.left,
                               .right = sources.right,
                               .msaa = msaa,
                               .pool = sources.pool(),
                               .batches = batches};
    // The joined and parallel ways throw; the catch below ends their failures.
    const StereoWay way = stereo_way();
    if (way == StereoWay::kJoined) {
      stereo_joined_way(impl, frame);
    } else if (way == StereoWay::kParallel) {
      // Unlike the other two, the split way answers false instead of throwing. frame_valid is
      // still false from the start of the call, so a plain return is enough.
      stereo_parallel_way(impl, frame);
    } else if (!stereo_split_way(impl, frame)) {
      return false;
    }
    impl.frame_valid = true;
    if (stereo_switch("ZORVANE_TEST_STEREO_RESULT")) {
      stereo_way_line(way);
      const SceneBatchCounters& left = impl.left_eye.impl().counters;
      const SceneBatchCounters& right = impl.right_eye.impl().counters;
      // Model counts are summed over both eyes, so a model drawn in each counts twice: 40 and 40
      // give 80. The left count is widened before the addition, which keeps the sum in 64 bits.
      write_stereo_policy_report(
          std::cerr,
          {.topologies = sources.topologies ? &*sources.topologies : nullptr,
           .share_projection = sources.share_projection,
           .share_faces = sources.share_faces,
           .share_rays = sources.share_rays,
           .input_uploads = stereo_switch("ZORVANE_TRACE_STEREO_INPUT_UPLOADS"),
           .models = uint64_t{left.models} + right.models,
           .prepared_bsp = uint64_t{left.prepared_bsp} + right.prepared_bsp,
           .prepared_projection = uint64_t{left.prepared_projection} + right.prepared_projection,
           .uploads = model_upload_info()});
    }
    return true;
  } catch (const std::exception& error) {
    stereo_fail_eyes(impl, error.what());
  } catch (...) {
    stereo_fail_eyes(impl, "Unexpected stereo scene failure");
  }
  // Needed again although the call began by clearing it: the policy report runs after the flag was
  // set and a throw from there ends here.
  impl.frame_valid = false;
  return false;
}

// Records the pool's uploads, then the left eye, then the right, on one command buffer, so the
// shared sources are uploaded before either eye reads them. frame_valid stays false even on
// success, so msaa_samples answers 0 and resolve_msaa_palette refuses after this call.
std::optional<std::pair<GpuRasterOutput, GpuRasterOutput>> GpuStereoScene::enqueue(
    void* device, void* command_buffer, uint32_t width, uint32_t height,
    std::span<const GpuDrawRecord> draws, double separation, double convergence,
    const GpuScene::MsaaSettings* msaa) {
  Impl& impl = *impl_;
  impl.frame_valid = false;
  try {
    StereoFrameSources sources;
    if (!stereo_derive_eyes(sources, draws, separation, convergence) || device == nullptr ||
        command_buffer == nullptr || width == 0 || height == 0) {
      return std::nullopt;
    }
    sources.share();
    sources.recording.emplace(impl.source_pool, device, sources.left, sources.right);
    auto* commands = static_cast<SDL_GPUCommandBuffer*>(command_buffer);
    if (GpuModelSourcePool* pool = sources.pool(); pool != nullptr && !pool->enqueue(commands)) {
      return std::nullopt;
    }
    const GpuRasterOutput left =
        impl.left_eye.enqueue_batch(device, commands, width, height, sources.left, {0, 0}, msaa);
    if (left.pixels == nullptr) return std::nullopt;
    const GpuRasterOutput right =
        impl.right_eye.enqueue_batch(device, commands, width, height, sources.right, {0, 0}, msaa);
    // By now the left eye's work is on the command buffer, so the caller has to cancel it rather
    // than submit half a pair.
    if (right.pixels == nullptr) return std::nullopt;
    return std::pair{left, right};
  } catch (...) {
    // A topology failure leaves no message here: the caller cancels its command buffer.
    return std::nullopt;
  }
}

// Times are added, not overlapped: in the parallel way, encodes of 800 and 700 us show as 1500
// even though they ran side by side. draws likewise counts both eye lists.
GpuScene::SubmissionCost GpuStereoScene::submission_cost() const {
  const GpuScene::SubmissionCost left = impl_->left_eye.submission_cost();
  const GpuScene::SubmissionCost right = impl_->right_eye.submission_cost();
  return {.retire_us = left.retire_us + right.retire_us,
          .encode_us = left.encode_us + right.encode_us,
          .submit_us = left.submit_us + right.submit_us,
          .draws = left.draws + right.draws};
}

GpuUploadInfo GpuStereoScene::model_upload_info() const {
  GpuUploadInfo sum = impl_->left_eye.model_upload_info();
  sum += impl_->right_eye.model_upload_info();
  if (impl_->source_pool != nullptr) {
    const GpuUploadInfo pool = impl_->source_pool->upload_info();
    sum.uploaded_bytes += pool.uploaded_bytes;
    // The pool adds to the copies and leaves the reused count as the eyes gave it: 11 copies and 4
    // reused with 2 pool copies become 13 and 4.
    sum.set_copies(sum.copies() + pool.copies(), sum.reused());
    sum.staging_bytes = pool.pool_buffer_bytes;
  }
  return sum;
}

uint32_t GpuStereoScene::msaa_samples() const {
  Impl& impl = *impl_;
  if (!impl.frame_valid) return 0;
  const uint32_t left = stereo_eye_samples(impl.left_eye);
  const uint32_t right = stereo_eye_samples(impl.right_eye);
  return left == right ? left : 0;
}

bool GpuStereoScene::resolve_msaa_palette(std::span<const Rgba8> palette) {
  Impl& impl = *impl_;
  if (!impl.frame_valid) return false;
  const uint32_t left = stereo_eye_samples(impl.left_eye);
  // left is non-zero by the second test, so the comparison also turns away a right eye without
  // samples.
  if (left == 0 || left != stereo_eye_samples(impl.right_eye)) return false;
  const bool left_resolved = impl.left_eye.resolve_msaa_palette(palette);
  // With the test switch on, the && skips the right resolve, which gives the same result as a
  // failed one.
  const bool right_resolved = !stereo_switch("ZORVANE_TEST_FAIL_STEREO_MSAA_RESOLVE_RIGHT") &&
                              impl.right_eye.resolve_msaa_palette(palette);
  // One failed resolve would leave the eyes showing different palettes, so the pair is dropped as
  // a whole. Further resolves then answer false until render_resident succeeds again.
  impl.frame_valid = left_resolved && right_resolved;
  return impl.frame_valid;
}

// Each wait has its own statement because a direct && would skip the right eye after a false left
// one. An eye with nothing resident or outstanding answers false and makes the whole result false.
bool GpuStereoScene::wait_for_completion() {
  const bool left = impl_->left_eye.wait_for_completion();
  const bool right = impl_->right_eye.wait_for_completion();
  return left && right;
}

void GpuStereoScene::release_device() {
  impl_->release();
}

}  // namespace zorvane::render
