// The colour stage of the GPU model road, between the painter order (gpu_bsp.h) and clipping:
// every ordered face takes a colour descriptor (the pose's colour warp draws a pseudo-random one
// per visible face), the descriptors are resolved into palette colours, dither and texture, and
// the ordered faces are expanded into a polygon list whose polygon i is the i-th painted face,
// with its corners and its span-command template. The reflection form also emits every face of
// the model ahead of the painter order and a lookup from face to expanded slot. CPU references:
// render/software/colour_warp.h:ColourWarp::next (the generator) and
// render/software/face_colour.cpp:face_material (the colour decision).
//
// A call records three stages (five in reflection form) and returns the buffers they wrote,
// owned by the GpuColourWarp and valid until its next call, or all null with the reason in
// `status`. Nothing here submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"

namespace zorvane::render {

// Slots of one call: the painter order's, plus every face in reflection form.
inline constexpr uint32_t kWarpSlotLimit = 1048576;
// Lit shades of one depth band.
inline constexpr uint32_t kWarpShadeLimit = 62;
// Corners of one expanded slot.
inline constexpr uint32_t kWarpSlotCorners = 32;
// The tables a colour decision can index: lit colours (4 bands of 62 shades of 10 levels),
// depth colours (4 bands of 32) and the texture lookup (every texture descriptor, 0x4000 to
// 0x7FFF).
inline constexpr uint32_t kWarpDiffuseBytes = 4 * kWarpShadeLimit * 10;
inline constexpr uint32_t kWarpDepthColourBytes = 4 * 32;
inline constexpr uint32_t kWarpLookupEntries = 0x8000;

// GpuWarpSettings::flags bits.
inline constexpr uint32_t kWarpOverrideColour = 1u << 0;
inline constexpr uint32_t kWarpForcedColour = 1u << 1;
inline constexpr uint32_t kWarpLitShades = 1u << 2;
inline constexpr uint32_t kWarpDepthColours = 1u << 3;
inline constexpr uint32_t kWarpNoTextureLookup = 1u << 4;

// GpuWarpSettings::seed: the low 16 bits seed the generator; this bit draws a descriptor for
// every ordered face, visible or not.
inline constexpr uint32_t kWarpDrawAll = 1u << 31;

// Descriptors of faces that take none, and resolved materials of slots that draw nothing.
inline constexpr uint32_t kWarpNoDescriptor = 0xFFFFFFFF;
inline constexpr uint32_t kWarpNoMaterial = 0xFFFFFFFE;
inline constexpr uint32_t kWarpNoTexture = 0xFFFFFFFF;

struct GpuWarpSettings {
  uint32_t capacity = 0;  // painter-order slots, 1 to kWarpSlotLimit
  uint32_t face_count = 0;
  uint32_t visibility_count = 0;
  uint32_t seed = 0;
  uint32_t corner_count = 0;
  uint32_t texture_count = 0;
  uint32_t coordinate_count = 0;
  uint32_t colour_base = 0;
  uint32_t depth_band = 0;  // above 3 counts as 3
  uint32_t flags = 0;
  uint32_t override_colour = 0;
  uint32_t forced_colour = 0;
  std::array<int32_t, 4> light{};  // x, y, z; the fourth is not read
  std::array<uint32_t, 4> shade_counts{};
  uint32_t scroll_x = 0;
  uint32_t scroll_y = 0;
  // The sizes of the tables the colour decision indexes: entries of the texture lookup, bytes of
  // the lit and depth colour tables. A table the flags can reach must hold every index the
  // descriptors can name (kWarpLookupEntries, kWarpDiffuseBytes, kWarpDepthColourBytes).
  uint32_t lookup_count = 0;
  uint32_t diffuse_bytes = 0;
  uint32_t depth_colour_bytes = 0;
  bool reflection = false;
};

// Every buffer is required. `ordered` and `traversal` are GpuBsp's output of one tree (its
// ordered faces from slot 0 and its result record); polygons {first corner, corner count,
// visibility flag, flags}, corners {point, u, v, -}, one 96-byte span-command template and one
// {x, y, z, -} normal per face; the byte tables packed into words; textures {texel offset,
// u mask, v mask, first coordinate} with four {u, v} coordinates each.
struct GpuWarpInputs {
  SDL_GPUBuffer* ordered = nullptr;
  SDL_GPUBuffer* traversal = nullptr;
  SDL_GPUBuffer* polygons = nullptr;
  SDL_GPUBuffer* corners = nullptr;
  SDL_GPUBuffer* visibility = nullptr;
  SDL_GPUBuffer* materials = nullptr;
  SDL_GPUBuffer* normals = nullptr;
  SDL_GPUBuffer* diffuse = nullptr;
  SDL_GPUBuffer* depth_colours = nullptr;
  SDL_GPUBuffer* texture_lookup = nullptr;
  SDL_GPUBuffer* textures = nullptr;
  SDL_GPUBuffer* coordinates = nullptr;
};

// Expanded polygons (first corner 32 x slot), corners {point, u, v, face + 1} (32 per slot) and
// materials (96 bytes per slot); the expansion's traversal record ((slots used, 0), or (0, 1)
// when the order was bad); in reflection form the lookup from face to slot + 1 (0: not drawn).
struct GpuWarpOutput {
  SDL_GPUBuffer* polygons = nullptr;
  SDL_GPUBuffer* corners = nullptr;
  SDL_GPUBuffer* materials = nullptr;
  SDL_GPUBuffer* traversal = nullptr;
  SDL_GPUBuffer* face_lookup = nullptr;
};

// A resolved slot: palette colours of the two dither cells, the dither flag and the texture
// index (kWarpNoTexture for none); {0, 0, 0, kWarpNoMaterial} draws nothing.
struct GpuWarpMaterial {
  uint32_t even = 0;
  uint32_t odd = 0;
  uint32_t dither = 0;
  uint32_t texture = 0;
};

static_assert(sizeof(GpuWarpMaterial) == 16);

class GpuColourWarp {
 public:
  GpuColourWarp();
  ~GpuColourWarp();
  GpuColourWarp(const GpuColourWarp&) = delete;
  GpuColourWarp& operator=(const GpuColourWarp&) = delete;

  GpuWarpOutput enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                        const GpuWarpInputs& inputs, const GpuWarpSettings& settings);

  // The last call's descriptors (one per slot) and resolved materials (GpuWarpMaterial per
  // slot), for inspection; null before a successful call.
  SDL_GPUBuffer* descriptors() const;
  SDL_GPUBuffer* resolved() const;

  const std::string& status() const { return status_.text(); }
  // Drops every pipeline and buffer and forgets the device.
  void release_device();

  struct Impl;

 private:
  Impl& bound(SDL_GPUDevice* device);

  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
