#include "render/gpu/geometry/gpu_projection.h"

#include <algorithm>
#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/geometry/projection_impl.h"

namespace zorvane::render {

namespace {

bool element_count_valid(uint32_t count) {
  return count >= 1 && count <= kProjectionElementLimit;
}

}  // namespace

GpuProjection::GpuProjection()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("Native GPU projection unavailable");
}

GpuProjection::~GpuProjection() {
  impl_->release();
}

void GpuProjection::release_device() {
  binding_.release();
  impl_->release();
}

GpuProjection::Impl& GpuProjection::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  impl_->device = device;
  return *impl_;
}

SDL_GPUBuffer* GpuProjection::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                      SDL_GPUBuffer* points, uint32_t count) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    if (device == nullptr || command_buffer == nullptr || points == nullptr ||
        !element_count_valid(count)) {
      throw std::runtime_error("Invalid native projection input");
    }
    Impl& impl = bound(device);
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

SDL_GPUBuffer* GpuProjection::enqueue_transformed(
    SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* vertices,
    uint32_t vertex_count, SDL_GPUBuffer* poses, uint32_t pose_count,
    SDL_GPUBuffer** transformed_out, std::span<const NativeTransformPose> inline_poses) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    const bool inline_pose = !inline_poses.empty();
    const bool poses_valid = inline_pose
                                 ? poses == nullptr && pose_count == 1 && inline_poses.size() == 1
                                 : poses != nullptr && pose_count != 0;
    if (device == nullptr || command_buffer == nullptr || vertices == nullptr ||
        !element_count_valid(vertex_count) || !poses_valid) {
      throw std::runtime_error("Invalid native transform input");
    }
    Impl& impl = bound(device);
    if (vertices == impl.points.buffer || (poses != nullptr && poses == impl.points.buffer)) {
      throw std::runtime_error("Native transform input aliases output");
    }
    impl.grow(impl.points, vertex_count, sizeof(SourcePoint), "Transformed points");
    const uint32_t groups = static_cast<uint32_t>(work_groups(vertex_count, 64));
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
    impl.project_native(command_buffer, impl.points.buffer, vertex_count);
    if (transformed_out != nullptr) *transformed_out = impl.points.buffer;
    result = impl.projected.buffer;
    status_.set("Native word projection GPU resident");
    return true;
  });
  return result;
}

SDL_GPUBuffer* GpuProjection::enqueue_continuous(
    SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* vertices,
    uint32_t vertex_count, SDL_GPUBuffer* poses, uint32_t pose_count, SDL_GPUBuffer** residuals_out,
    bool exact_residuals, std::span<const ContinuousTransformPose> inline_poses) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    const bool inline_pose = !inline_poses.empty();
    const bool poses_valid = inline_pose
                                 ? poses == nullptr && pose_count <= kInlineContinuousPoses &&
                                       inline_poses.size() == pose_count
                                 : poses != nullptr && pose_count != 0;
    if (device == nullptr || command_buffer == nullptr || vertices == nullptr ||
        !element_count_valid(vertex_count) || !poses_valid) {
      throw std::runtime_error("Invalid continuous transform input");
    }
    Impl& impl = bound(device);
    for (SDL_GPUBuffer* input : {vertices, poses}) {
      if (input != nullptr && (input == impl.points.buffer || input == impl.residuals.buffer)) {
        throw std::runtime_error("Continuous transform input aliases output");
      }
    }
    const uint32_t keep_residuals = residuals_out == nullptr ? 0 : 1 + (exact_residuals ? 1 : 0);
    impl.grow(impl.points, vertex_count, sizeof(ContinuousPoint), "Continuous points");
    impl.grow(impl.residuals, keep_residuals != 0 ? vertex_count : 1, sizeof(ContinuousPoint),
              "Continuous residuals");
    const uint32_t groups = static_cast<uint32_t>(work_groups(vertex_count, 64));
    const ProjectionStageBlock stage{
        .count = vertex_count, .second_count = pose_count, .keep_residuals = keep_residuals};
    if (inline_pose) {
      ContinuousInlineBlock block{.stage = stage};
      std::copy(inline_poses.begin(), inline_poses.end(), block.poses.begin());
      impl.pass(command_buffer, ProjectionStage::kContinuousInline, {vertices},
                {impl.points.buffer, impl.residuals.buffer}, &block, sizeof(block), groups);
    } else {
      impl.pass(command_buffer, ProjectionStage::kContinuous, {vertices, poses},
                {impl.points.buffer, impl.residuals.buffer}, &stage, sizeof(stage), groups);
    }
    impl.continuous_points = vertex_count;
    impl.native_points = 0;
    if (residuals_out != nullptr) *residuals_out = impl.residuals.buffer;
    result = impl.points.buffer;
    status_.set("Continuous transform and projection GPU resident");
    return true;
  });
  return result;
}

SDL_GPUBuffer* GpuProjection::enqueue_visibility(SDL_GPUCommandBuffer* command_buffer,
                                                 SDL_GPUBuffer* faces, uint32_t face_count) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    result =
        impl_->test_visibility(command_buffer, ProjectionStage::kVisibility, faces, face_count);
    status_.set("Native projection and visibility GPU resident");
    return true;
  });
  return result;
}

SDL_GPUBuffer* GpuProjection::enqueue_continuous_visibility(SDL_GPUCommandBuffer* command_buffer,
                                                            SDL_GPUBuffer* faces,
                                                            uint32_t face_count) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    result = impl_->test_visibility(command_buffer, ProjectionStage::kContinuousVisibility, faces,
                                    face_count);
    status_.set("Continuous projection and visibility GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
