/*
 * Checks the inputs of the projection, transform, axis, grid, motion and visibility stages and
 * records their compute passes on the caller's command buffer. The methods share one pattern:
 * validate, bind the device, refuse inputs that are also outputs, grow the output buffers, record
 * the pass, and return a buffer owned by `Impl` or null with the reason in the status. State
 * carries over between calls, since the visibility tests receive only faces and work with what
 * earlier calls left in `Impl`. A projection therefore has to be recorded before its visibility
 * test, and outputs are overwritten when their stage runs again.
 */
#include "render/gpu/geometry/gpu_projection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/geometry/projection_impl.h"

namespace zorvane::render {

namespace {

bool element_count_valid(uint32_t count) {
  return count >= 1 && count <= kProjectionElementLimit;
}

// Infinity would satisfy the comparison alone, so the finite test is needed as well.
bool positive_scale(float scale) {
  return std::isfinite(scale) && scale > 0;
}

// True only if no value is NaN or infinite. Callers test signs and ranges separately.
bool all_finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool finite4(const Float4& values) {
  return all_finite({values[0], values[1], values[2], values[3]});
}

}  // namespace

// The binding gets a callback that empties `impl_`. It captures `this`, so it is tied to this
// object's address.
GpuProjection::GpuProjection()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("Native GPU projection unavailable");
}

// Runs while all members are alive. `binding_` may still call its callback afterwards if it is
// declared after `impl_`, because members are destroyed in reverse order.
GpuProjection::~GpuProjection() {
  impl_->release();
}

void GpuProjection::release_device() {
  binding_.release();
  impl_->release();
}

// The binding's callback releases the implementation, so the device is stored after the bind; the
// other way round, a release during the bind could undo it.
GpuProjection::Impl& GpuProjection::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  impl_->device = device;
  return *impl_;
}

// Projects `count` points that need no transform. The result is the shared projected buffer, which
// `enqueue_transformed` also returns, so a later call of either one reuses it.
SDL_GPUBuffer* GpuProjection::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                      SDL_GPUBuffer* points, uint32_t count) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    if (device == nullptr || command_buffer == nullptr || points == nullptr ||
        !element_count_valid(count)) {
      throw std::runtime_error("Invalid native projection input");
    }
    Impl& impl = bound(device);
    // Both outputs of the projection are compared with the input before the pass, as a caller
    // could hand back a buffer it got from an earlier call.
    if (points == impl.projected.buffer || points == impl.visible.buffer) {
      throw std::runtime_error("Native projection input aliases output");
    }
    impl.project_native(command_buffer, points, count);
    result = impl.projected.buffer;
    status_.set("Native word projection GPU resident");
    return true;
  });
  return result;
}

// Records two steps: a transform of the vertices into `impl.points`, then the same projection
// `enqueue` uses. The pose comes either from a buffer of `pose_count` poses or as a single inline
// pose, never both.
SDL_GPUBuffer* GpuProjection::enqueue_transformed(
    SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* vertices,
    uint32_t vertex_count, SDL_GPUBuffer* poses, uint32_t pose_count,
    SDL_GPUBuffer** transformed_out, std::span<const NativeTransformPose> inline_poses) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    // A non-empty span selects the inline route, which takes exactly one pose and no pose buffer.
    // Otherwise a buffer with at least one pose is required.
    const bool inline_pose = !inline_poses.empty();
    const bool poses_valid = inline_pose
                                 ? poses == nullptr && pose_count == 1 && inline_poses.size() == 1
                                 : poses != nullptr && pose_count != 0;
    if (device == nullptr || command_buffer == nullptr || vertices == nullptr ||
        !element_count_valid(vertex_count) || !poses_valid) {
      throw std::runtime_error("Invalid native transform input");
    }
    Impl& impl = bound(device);
    // The transform writes `impl.points`, so neither input may be that buffer. A caller can hold
    // it through `transformed_out` of an earlier call.
    if (vertices == impl.points.buffer || (poses != nullptr && poses == impl.points.buffer)) {
      throw std::runtime_error("Native transform input aliases output");
    }
    impl.grow(impl.points, vertex_count, sizeof(SourcePoint), "Transformed points");
    // One group handles 64 vertices, so 640 vertices take 10 groups.
    const uint32_t groups = static_cast<uint32_t>(work_groups(vertex_count, 64));
    // The inline pose travels in the uniform block behind the stage counts, which saves a storage
    // buffer for a single pose.
    if (inline_pose) {
      const NativeInlineBlock block{.stage = {.count = vertex_count, .second_count = 1},
                                    .pose = inline_poses.front()};
      impl.pass(command_buffer, ProjectionStage::kTransformInline, {vertices}, {impl.points.buffer},
                &block, sizeof(block), groups);
    } else {
      const ProjectionStageBlock block{.count = vertex_count, .second_count = pose_count};
      impl.pass(command_buffer, ProjectionStage::kTransform, {vertices, poses},
                {impl.points.buffer}, &block, sizeof(block), groups);
    }
    // Reads what the transform has just written, so it must be recorded after it and with the same
    // vertex count.
    impl.project_native(command_buffer, impl.points.buffer, vertex_count);
    // Written only on success; after a failure the caller's variable keeps its old value.
    if (transformed_out != nullptr) *transformed_out = impl.points.buffer;
    result = impl.projected.buffer;
    status_.set("Native word projection GPU resident");
    return true;
  });
  return result;
}

// Transforms and projects in one pass, so the returned buffer is `impl.points` itself and not the
// projected buffer of the native route. `enqueue_transformed` writes the same buffer, so one
// call's points do not survive the other.
SDL_GPUBuffer* GpuProjection::enqueue_continuous(
    SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* vertices,
    uint32_t vertex_count, SDL_GPUBuffer* poses, uint32_t pose_count, SDL_GPUBuffer** residuals_out,
    bool exact_residuals, std::span<const ContinuousTransformPose> inline_poses) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    const bool inline_pose = !inline_poses.empty();
    // The inline route allows several poses, up to the room in the uniform block, and the span
    // must hold exactly `pose_count` of them. As the span is not empty here, a count of 0 is
    // refused too.
    const bool poses_valid = inline_pose
                                 ? poses == nullptr && pose_count <= kInlineContinuousPoses &&
                                       inline_poses.size() == pose_count
                                 : poses != nullptr && pose_count != 0;
    if (device == nullptr || command_buffer == nullptr || vertices == nullptr ||
        !element_count_valid(vertex_count) || !poses_valid) {
      throw std::runtime_error("Invalid continuous transform input");
    }
    Impl& impl = bound(device);
    // `poses` is null on the inline route, which is why null is skipped instead of compared.
    for (SDL_GPUBuffer* input : {vertices, poses}) {
      if (input != nullptr && (input == impl.points.buffer || input == impl.residuals.buffer)) {
        throw std::runtime_error("Continuous transform input aliases output");
      }
    }
    // 0 when the caller wants no residuals, 1 for ordinary and 2 for exact ones. `exact_residuals`
    // has no effect without `residuals_out`.
    const uint32_t keep_residuals = residuals_out == nullptr ? 0 : 1 + (exact_residuals ? 1 : 0);
    impl.grow(impl.points, vertex_count, sizeof(ContinuousPoint), "Continuous points");
    // The pass binds two outputs in every case, so a single element is kept even when no residuals
    // are wanted.
    impl.grow(impl.residuals, keep_residuals != 0 ? vertex_count : 1, sizeof(ContinuousPoint),
              "Continuous residuals");
    const uint32_t groups = static_cast<uint32_t>(work_groups(vertex_count, 64));
    const ProjectionStageBlock stage{
        .count = vertex_count, .second_count = pose_count, .keep_residuals = keep_residuals};
    if (inline_pose) {
      ContinuousInlineBlock block{.stage = stage};
      // Stays inside the block because `poses_valid` has limited the count to
      // `kInlineContinuousPoses`.
      std::copy(inline_poses.begin(), inline_poses.end(), block.poses.begin());
      impl.pass(command_buffer, ProjectionStage::kContinuousInline, {vertices},
                {impl.points.buffer, impl.residuals.buffer}, &block, sizeof(block), groups);
    } else {
      impl.pass(command_buffer, ProjectionStage::kContinuous, {vertices, poses},
                {impl.points.buffer, impl.residuals.buffer}, &stage, sizeof(stage), groups);
    }
    // Marks the shared points as continuous: after 500 vertices the counts are 500 and 0, so the
    // points cannot be taken for a native projection.
    impl.continuous_points = vertex_count;
    impl.native_points = 0;
    if (residuals_out != nullptr) *residuals_out = impl.residuals.buffer;
    result = impl.points.buffer;
    status_.set("Continuous transform and projection GPU resident");
    return true;
  });
  return result;
}

// Reduces indexed points to two axis centres in one pass. `ranges` must point to at least four
// values, as all four are copied into the block. `residuals` is optional, and
// `centre_residuals_out` is set only on success.
SDL_GPUBuffer* GpuProjection::enqueue_axis_points(
    SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* points,
    uint32_t point_count, SDL_GPUBuffer* indices, uint32_t index_count, const uint32_t* ranges,
    bool fractional, float vanish_x, float vanish_y, float focal, SDL_GPUBuffer* residuals,
    SDL_GPUBuffer** centre_residuals_out, bool native) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    // The native mode takes no fractional points, no residuals and a focal length of exactly 256;
    // any other combination is refused instead of being ignored.
    if (native && (fractional || residuals != nullptr || focal != 256.0f)) {
      throw std::runtime_error("Native axis requires word input and source focal length");
    }
    if (device == nullptr || command_buffer == nullptr || points == nullptr || indices == nullptr ||
        ranges == nullptr || point_count == 0 || index_count == 0) {
      throw std::runtime_error("Invalid axis reduction input");
    }
    Impl& impl = bound(device);
    for (SDL_GPUBuffer* input : {points, indices, residuals}) {
      if (input != nullptr &&
          (input == impl.centres.buffer || input == impl.centre_residuals.buffer)) {
        throw std::runtime_error("Axis input aliases output");
      }
    }
    // Two elements of 32 bytes, 64 bytes in all, whatever the number of points. The centre
    // residuals have the same size.
    impl.grow(impl.centres, 2, 32, "Axis centres");
    impl.grow(impl.centre_residuals, 2, 32, "Axis centre residuals");
    // The mode word is 2 for native, 1 for fractional and 0 for neither. Native is tested first,
    // and the check above has already excluded both at once.
    const AxisBlock block{.point_count = point_count,
                          .index_count = index_count,
                          .fractional = native ? 2u : (fractional ? 1u : 0u),
                          .has_residuals = residuals != nullptr ? 1u : 0u,
                          .ranges = {ranges[0], ranges[1], ranges[2], ranges[3]},
                          .projection = {vanish_x, vanish_y, focal, 0}};
    // The third input slot must hold a buffer, so the points stand in for missing residuals and
    // `has_residuals` says which case applies. A single group does the whole reduction.
    impl.pass(command_buffer, ProjectionStage::kAxis,
              {points, indices, residuals != nullptr ? residuals : points},
              {impl.centres.buffer, impl.centre_residuals.buffer}, &block, sizeof(block), 1);
    if (centre_residuals_out != nullptr) *centre_residuals_out = impl.centre_residuals.buffer;
    result = impl.centres.buffer;
    status_.set("Axis camera means GPU resident");
    return true;
  });
  return result;
}

// Computes the fixed number of grid points from the lattice's start and two step vectors, with no
// input buffer: everything the pass reads is in the uniform block.
SDL_GPUBuffer* GpuProjection::enqueue_grid(SDL_GPUDevice* device,
                                           SDL_GPUCommandBuffer* command_buffer,
                                           const DustRenderer::GridLattice& lattice, uint32_t width,
                                           uint32_t height, float eye_x, float convergence) {
  // Cleared before the checks, so a refused or failed call leaves no earlier grid that could be
  // mistaken for the current one.
  impl_->grid_commands = nullptr;
  impl_->grid_height = 0;
  // Width and height must lie in 1 to 32767, the largest signed 16-bit value, and `eye_x` within
  // the same distance of 0. The finite tests come first because every comparison with NaN is false
  // and would let it through.
  if (width < 1 || width > 32767 || height < 1 || height > 32767 || device == nullptr ||
      command_buffer == nullptr || !std::isfinite(eye_x) || std::fabs(eye_x) > 32767 ||
      !std::isfinite(convergence) || convergence < 1) {
    status_.set("Invalid grid projection input");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    Impl& impl = bound(device);
    impl.grow(impl.grid_points, DustRenderer::kGridPoints, 16, "Grid points");
    // Widens the three components to a four-integer vector with a zero at the end, the 16-byte
    // form the block uses for its origin and steps.
    const auto word = [](const simulation::VectorQ15& v) { return Int4{v[0], v[1], v[2], 0}; };
    const GridBlock block{.origin = word(lattice.start),
                          .x_step = word(lattice.column_step),
                          .z_step = word(lattice.row_step),
                          .width = width,
                          .height = height,
                          .eye_x = eye_x,
                          .convergence = convergence};
    impl.pass(command_buffer, ProjectionStage::kGrid, {}, {impl.grid_points.buffer}, &block,
              sizeof(block), 4);
    // Stored only once the pass is recorded. Keeping the command buffer with the height ties the
    // grid to the recording it belongs to.
    impl.grid_commands = command_buffer;
    impl.grid_height = height;
    result = impl.grid_points.buffer;
    status_.set("Grid projection GPU resident");
    return true;
  });
  return result;
}

// Compares two vertex buffers of `count` elements and returns the motion between them, with
// `reset` passed on to the stage as a flag. Unlike the transforms, it has no alias check of its
// own before `run_motion`.
SDL_GPUBuffer* GpuProjection::enqueue_motion(SDL_GPUDevice* device,
                                             SDL_GPUCommandBuffer* command_buffer,
                                             SDL_GPUBuffer* current, SDL_GPUBuffer* previous,
                                             uint32_t count, float scale_x, float scale_y,
                                             bool reset) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    if (device == nullptr || command_buffer == nullptr || current == nullptr ||
        previous == nullptr || count == 0 || count > kMotionVertexLimit ||
        !positive_scale(scale_x) || !positive_scale(scale_y)) {
      throw std::runtime_error("Invalid GPU motion input");
    }
    Impl& impl = bound(device);
    MotionBlock block{
        .count = count, .reset_history = reset ? 1u : 0u, .scale_x = scale_x, .scale_y = scale_y};
    // The block also carries the per-pixel surface settings. They get neutral values here:
    // projection scales of 1 with offsets of 0, and identity rows for the previous transform.
    block.surface.current_projection = block.surface.previous_projection = {1, 1, 0, 0};
    block.surface.previous_row0 = {1, 0, 0, 0};
    block.surface.previous_row1 = {0, 1, 0, 0};
    block.surface.previous_row2 = {0, 0, 1, 0};
    result = impl.run_motion(command_buffer, current, previous, block);
    status_.set("GPU-resident vertex motion");
    return true;
  });
  return result;
}

// Can be called without a device to test settings before recording; `enqueue_motion_surface`
// applies the same test itself.
bool GpuProjection::valid_motion_surface_settings(const MotionSurfaceSettings& settings) {
  const auto& s = settings;
  if (s.width < 1 || s.width > 8192 || s.height < 1 || s.height > 8192) return false;
  // Limits the area as well as the sides: 8192 x 2048 is exactly 16,777,216 and passes, 8192 x
  // 4096 does not. The product is formed in 64 bits.
  if (uint64_t{s.width} * s.height > 16777216) return false;
  for (const Float4* values : {&s.current_projection, &s.previous_projection, &s.previous_row0,
                               &s.previous_row1, &s.previous_row2}) {
    if (!finite4(*values)) return false;
  }
  // The first two projection components must be positive for both frames, while the other two need
  // only be finite. A near distance of 0 is allowed.
  return all_finite({s.jitter_x, s.jitter_y}) && s.current_projection[0] > 0 &&
         s.current_projection[1] > 0 && s.previous_projection[0] > 0 &&
         s.previous_projection[1] > 0 && std::isfinite(s.previous_near) && s.previous_near >= 0;
}

SDL_GPUBuffer* GpuProjection::enqueue_motion_surface(SDL_GPUDevice* device,
                                                     SDL_GPUCommandBuffer* command_buffer,
                                                     SDL_GPUBuffer* depth,
                                                     const MotionSurfaceSettings& settings) {
  // Tested before the device is bound, so bad settings change only the status.
  if (!valid_motion_surface_settings(settings)) {
    status_.set("Invalid per-pixel motion settings");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    if (device == nullptr || command_buffer == nullptr || depth == nullptr) {
      throw std::runtime_error("Invalid GPU motion input");
    }
    Impl& impl = bound(device);
    // The product fits 32 bits because the settings check has limited it to 16,777,216.
    const MotionBlock block{.count = settings.width * settings.height,
                            .reset_history = settings.reset,
                            .surface = settings};
    // `run_motion` takes two input buffers; this mode has only the depth, which is passed for
    // both. The previous frame is described by the settings instead.
    result = impl.run_motion(command_buffer, depth, depth, block);
    status_.set("GPU-resident per-pixel motion");
    return true;
  });
  return result;
}

// Tests faces against native points, so it belongs after `enqueue` or `enqueue_transformed`.
SDL_GPUBuffer* GpuProjection::enqueue_visibility(SDL_GPUCommandBuffer* command_buffer,
                                                 SDL_GPUBuffer* faces, uint32_t face_count) {
  return visibility(command_buffer, faces, face_count, false);
}

// The counterpart for points from `enqueue_continuous`; the two differ only in the stage they
// choose.
SDL_GPUBuffer* GpuProjection::enqueue_continuous_visibility(SDL_GPUCommandBuffer* command_buffer,
                                                            SDL_GPUBuffer* faces,
                                                            uint32_t face_count) {
  return visibility(command_buffer, faces, face_count, true);
}

// Takes no device and does not call `bound`: it works on `impl_` as the earlier projection left
// it. If the test throws, the result stays null and the success text is not set.
SDL_GPUBuffer* GpuProjection::visibility(SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* faces,
                                         uint32_t face_count, bool continuous) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    result = impl_->test_visibility(
        command_buffer,
        continuous ? ProjectionStage::kContinuousVisibility : ProjectionStage::kVisibility, faces,
        face_count);
    status_.set(continuous ? "Continuous projection and visibility GPU resident"
                           : "Native projection and visibility GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
