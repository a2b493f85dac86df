// What the billboard tests share: a fixture shape with one texture, the process's billboard pass
// and its rasters on the shared device, the GPU draw of a pose (its sources uploaded as the
// model driver uploads them) and the software renderer's drawing of the same pose.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_billboard_pass.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/software/render_pose.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/render/gpu/geometry/row_span_kit.h"

namespace zorvane::render::testing {

inline constexpr uint16_t kBillboardTextureId = 0x4001;

// A shape whose colour 0 is a `width` x `height` texture of the texels 1, 2, 3, ... (wrapping
// before 16, never 0), so every texel of a drawn square is visible and tells its place.
assets::Shape billboard_fixture_shape(uint32_t width = 16, uint32_t height = 8);

// A billboard pose of the fixture: colour 0, at (x, y, z), `size` world units wide.
RenderPose billboard_pose(double x, double y, double z, int16_t size);

GpuBillboardPass& billboard_pass();
// The raster the billboard paints with (never the one that drew a background).
GpuRaster& billboard_raster();

struct BillboardDrawOptions {
  uint32_t width = 256;  // logical
  uint32_t height = 224;
  bool want_surfaces = true;
  bool want_plane = false;
  const SpanGrid* background = nullptr;  // drawn first by the background raster
  SDL_GPUBuffer* borrowed_texels = nullptr;
  const RenderPose* previous = nullptr;  // for per-pixel motion
};

// The GPU draw and what it left: the picture read back and the geometry depths (with a plane).
struct BillboardDrawn {
  Picture picture;
  std::vector<float> depths;
  GpuRasterOutput output;
  std::string raster_status;
  std::optional<MotionSurfaceSettings> motion;  // what the pass handed back
};

// Records the upload of the pose's sources (billboard_source, billboard_staging,
// record_billboard_upload) and the pass over the optional background in one command buffer,
// submits, waits and reads the output back; the output's buffers stay valid until the billboard
// raster's next draw. Throws what billboard_source throws.
BillboardDrawn gpu_billboard(SDL_GPUDevice* device, const assets::Shape& shape,
                             const RenderPose& pose, const RenderSettings& settings,
                             const BillboardDrawOptions& options);

// The software renderer's drawing of the pose over the same background.
Picture software_billboard(const assets::Shape& shape, const RenderPose& pose,
                           const RenderSettings& settings, const BillboardDrawOptions& options);

// The painted bounds of a picture, in physical pixels: pixels whose index is not `background`.
struct PaintedBox {
  int64_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};
PaintedBox painted_box(const Framebuffer& frame, uint8_t background = 0);

}  // namespace zorvane::render::testing
