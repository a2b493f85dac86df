// The composition of a native frame on the GPU: the scene raster, the CPU layer with its palette,
// the late layers and the background laid together by the path's compositor. The right eye of a
// stereo pair reuses the CPU layer and palette the left eye uploaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "app/window/native_road.h"
#include "render/gpu/scene/gpu_composite_background.h"
#include "render/post/layer_composite.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

struct NativeComposeFrame {
  size_t path = 0;  // native_path: 0 mono, else the eye
  const render::GpuRasterOutput& raster;
  const render::Framebuffer& frame;
  std::span<const render::Rgba8> palette;
  uint32_t scale = 1;
  const render::LayerCompositeSettings& layer;
  bool eye_raster = false;
  const std::optional<render::GpuRasterOutput>& late;
  const std::optional<render::GpuCompositeBackground>& background;
};

// Composes the frame on the path's compositor; false when the composition failed. A scene the
// submission rendered smaller (FSR1) is handed its full-size region.
bool compose_native_frame(NativeRoad& road, const NativeComposeFrame& compose);

}  // namespace zorvane::app
