// The compositor's two phases on the CPU, written from their description (the margins' edge
// colours, then each output pixel's word, surface, depth, motion and colour), and the cases both
// roads run: every input as plain CPU data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/post/layer_composite.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::render::testing {

using Float4 = std::array<float, 4>;

// A raster as the GPU holds it: raster pixel words and the optional per-pixel planes.
struct RasterPlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> words;
  std::vector<Float4> surfaces;                 // empty: none
  std::vector<float> depth;                     // empty: none
  std::vector<Float4> motion;                   // empty: none
  std::vector<std::array<uint8_t, 4>> colours;  // empty: no MSAA colour; RGBA8 texels
};

struct BackgroundPlanes {
  RasterPlanes raster;
  std::vector<uint8_t> over_background;  // empty or one byte per CPU-layer pixel
  uint32_t margin_origin = 0;
  uint32_t margin_width = 0;
  bool match_right_margin = false;
  bool repair_margins = false;
};

// One composition's arguments.
struct CompositeCase {
  RasterPlanes scene;
  uint32_t source_scale = 1;
  Framebuffer cpu_layer;
  std::vector<uint8_t> coverage;
  std::vector<uint8_t> topmost;
  LayerCompositeSettings placement;
  std::vector<Rgba8> palette;
  std::optional<RasterPlanes> late;
  std::optional<BackgroundPlanes> background;
  bool world_only = false;
  std::array<uint32_t, 4> dimensions{};
  std::array<float, 2> jitter{};
};

// What a composition gives, output pixel by output pixel.
struct CompositeResult {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> words;
  std::vector<Float4> surfaces;
  std::vector<float> depth;    // empty without scene depth
  std::vector<Float4> motion;  // empty without scene motion
  std::vector<uint8_t> rgba;
};

CompositeResult compose_reference(const CompositeCase& composite);

// The CPU layer word of pixel i of a case (index, tag, topmost, over-background, coverage).
uint32_t reference_cpu_word(const CompositeCase& composite, size_t i);

}  // namespace zorvane::render::testing
