#include "render/gpu/geometry/gpu_projection.h"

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

SDL_GPUBuffer* GpuProjection::enqueue_visibility(SDL_GPUCommandBuffer* command_buffer,
                                                 SDL_GPUBuffer* faces, uint32_t face_count) {
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    Impl& impl = *impl_;
    if (command_buffer == nullptr || faces == nullptr || !element_count_valid(face_count) ||
        impl.device == nullptr) {
      throw std::runtime_error("Invalid native visibility input");
    }
    if (impl.native_points == 0) {
      throw std::runtime_error("Native visibility requires projected points");
    }
    if (faces == impl.projected.buffer || faces == impl.visible.buffer) {
      throw std::runtime_error("Native visibility indices alias scratch data");
    }
    impl.grow(impl.visible, face_count, 4, "Visibility flags");
    const ProjectionStageBlock block{.count = face_count, .second_count = impl.native_points};
    impl.pass(command_buffer, ProjectionStage::kVisibility, {impl.projected.buffer, faces},
              {impl.visible.buffer}, &block, sizeof(block),
              static_cast<uint32_t>(work_groups(face_count, 64)));
    result = impl.visible.buffer;
    status_.set("Native projection and visibility GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
