// What the MSAA tests share: the process's GpuMsaa on the shared software device, scenes of
// hand-built clipped faces (the clip stage's 129-record format) with their materials, and one
// call that packs, covers, resolves and reads everything back.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_msaa.h"
#include "render/software/raster_commands.h"

namespace zorvane::render::testing {

GpuMsaa& shared_msaa();

// One clipped face: {x, y, u, v} vertices (floats, or integers when the scene is not
// fractional), the clip kind (0 polygon, 1 line, 2 point) and status, and its material.
struct MsaaFace {
  std::vector<std::array<float, 4>> vertices;
  uint32_t kind = 0;
  uint32_t status = 0;
  RasterCommand material;
};

struct MsaaScene {
  std::vector<MsaaFace> faces;  // back to front
  bool fractional = true;
  std::array<float, 2> scale{1.0f, 1.0f};
  uint32_t line_thickness = 1;
  std::vector<uint8_t> texels;  // textures, or the span stage's masks
  GpuMsaaMaskLayout mask_layout;
  uint32_t stated_texel_bytes = 0;  // the byte size handed over, when not the vector's
  uint32_t palette_entries = kMsaaPaletteEntries;
};

// An untextured face of palette index `colour` over the polygon `corners`.
MsaaFace plain_face(const std::vector<std::array<float, 2>>& corners, uint32_t colour);

// 256 distinct opaque colours, index i = {i, 255 - i, (i * 37) & 255, 255}.
std::vector<uint32_t> msaa_palette();
std::array<uint8_t, 4> palette_rgba(uint32_t index);

// The clip stage's records of the scene's faces, 129 x 4 words each.
std::vector<uint32_t> clipped_words(const MsaaScene& scene);

struct MsaaRun {
  std::string pack_status;
  std::string status;
  std::vector<uint8_t> target;    // RGBA8, width x height
  std::vector<uint32_t> samples;  // two words per sample when retained
  std::vector<uint32_t> kinds;
  std::vector<MsaaTriangle> records;
};

// Packs the scene's faces, covers and resolves them over a background of one RGBA colour at
// `samples` samples, and reads everything back.
MsaaRun run_msaa(SDL_GPUDevice* device, const MsaaScene& scene, uint32_t width, uint32_t height,
                 uint32_t samples, std::array<uint8_t, 4> background, bool retain);

// The RGBA8 pixel at (x, y) of a width-wide picture.
std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x,
                                uint32_t y);

}  // namespace zorvane::render::testing
