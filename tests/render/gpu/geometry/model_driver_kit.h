// What the model driver's tests share: the process's two drivers on the shared device, one
// recorded draw read back, and the software renderer's drawing of the same pose to compare it
// with (palette indices, layer tags and dither pairs exact; surface normals within 1e-5 and
// depths within 1e-6 relative: single floats against the CPU's doubles).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <string>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_model.h"
#include "tests/render/gpu/geometry/raster_kit.h"

namespace zorvane::render::testing {

// Two drivers, as the scene keeps them: the output of one is the other's background.
GpuModel& first_model();
GpuModel& second_model();

struct ModelDrawResult {
  GpuRasterOutput output;
  std::string status;
  Picture picture;
};

// Records `draw` (its device and command buffer filled in) on a fresh command buffer, submits,
// waits and reads the output back at the draw's render scale.
ModelDrawResult run_model_draw(SDL_GPUDevice* device, GpuModel& model, GpuModelRequest draw);

// `draw` with its projection, tree and faces sources prepared and uploaded through a source
// pool on the same command buffer; `prepared_streams` is the driver's count of borrowed streams.
struct PreparedModelDrawResult : ModelDrawResult {
  uint32_t prepared_streams = 0;
};
PreparedModelDrawResult run_prepared_model_draw(SDL_GPUDevice* device, GpuModel& model,
                                                GpuModelRequest draw);

// SoftwareRenderer::draw of the draw's shape and pose into a cleared picture of its size.
Picture software_model_picture(const GpuModelRequest& draw);

// The first demo shape with at least four faces, and a plain word-matrix draw of a shape.
const assets::Shape& driver_shape();
GpuModelRequest driver_draw(const assets::Shape& shape);
// A shape of `points` points on a small grid and `records` visibility records (the packed list
// adds the always-visible one), drawn as one triangle.
assets::Shape counted_shape(uint32_t points, uint32_t records);

// An environment variable set for one scope.
class ScopedModelSwitch {
 public:
  explicit ScopedModelSwitch(const char* name);
  ~ScopedModelSwitch();
  ScopedModelSwitch(const ScopedModelSwitch&) = delete;
  ScopedModelSwitch& operator=(const ScopedModelSwitch&) = delete;

 private:
  const char* name_;
};

// "" when the pixel planes are equal and every surface sample matches within the tolerances;
// else the count of differing pixels or samples and the first.
std::string model_picture_difference(const Picture& expected, const Picture& actual);

}  // namespace zorvane::render::testing
