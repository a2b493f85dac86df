// What the projection tests share: the process's projection on the shared software device (its
// pipelines compiled once), the software renderer's view of a model's points as its draw makes
// them (render/software/model_draw.cpp:transform_points), the demo shapes of both editions and
// the buffers a stage reads.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/model_points.h"
#include "render/software/render_pose.h"

namespace zorvane::render::testing {

GpuProjection& model_projection();

// The frame's points turned and projected as the software model draw turns and projects them.
struct SoftwarePoints {
  std::vector<Vec3> rotated;
  std::vector<ScreenPoint> projected;
};
SoftwarePoints software_points(const assets::Shape& shape, const RenderPose& pose,
                               const RenderSettings& settings);

// Expects each visibility word to be the software draw's facing test of its record
// (render/software/face_order.cpp:faces_viewer over `points`); a kind-2 record (collinear, so
// the CPU's test cannot decide) is visible, and the sentinel after the records too.
void expect_facing_tests(const assets::Shape& shape, const RenderPose& pose,
                         const RenderSettings& settings, const SoftwarePoints& points,
                         std::span<const VisibilityFace> faces,
                         const std::vector<uint32_t>& visible);

// Every demo shape of one edition (the retail one, or the OV one).
const std::vector<assets::Shape>& demo_edition_shapes(bool ov);

// Records, submits and waits for one command buffer; `record` returns the buffer to read back
// (or null, which fails the test) and the words read are returned.
template <typename Word, typename Record>
std::vector<Word> run_and_read(SDL_GPUDevice* device, uint32_t count, Record&& record);

std::vector<uint8_t> run_and_read_bytes(SDL_GPUDevice* device, uint32_t bytes,
                                        SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* result);

template <typename Word, typename Record>
std::vector<Word> run_and_read(SDL_GPUDevice* device, uint32_t count, Record&& record) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  SDL_GPUBuffer* result = record(commands);
  const std::vector<uint8_t> bytes =
      run_and_read_bytes(device, static_cast<uint32_t>(count * sizeof(Word)), commands, result);
  std::vector<Word> words(bytes.size() / sizeof(Word));
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * sizeof(Word));
  return words;
}

}  // namespace zorvane::render::testing
