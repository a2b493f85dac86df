// Anti-aliased model edges on the GPU: `pack_faces` turns the clipped, painter-ordered faces of a
// model draw into blocks of up to 128 coverage records per face, `enqueue` evaluates 2, 4 or 8
// samples per pixel against the records of one or more draws (starting from a background,
// retained samples or an indexed layer) and resolves them into an RGBA target, optionally
// keeping the samples for a continuation; `resolve_scene` re-runs only the resolve of retained
// indexed samples. No CPU twin: tests/render/gpu/geometry/msaa_reference.cpp holds the
// reference.
//
// Both calls record one compute pass on the caller's command buffer (none on failure) and return
// buffers and textures owned by the GpuMsaa, valid until its next call, or an empty result with
// the reason in `status`. Nothing here submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/geometry/span_order.h"

namespace zorvane::render {

inline constexpr uint32_t kMsaaFaceLimit = 16384;
inline constexpr uint32_t kMsaaRecordsPerFace = 128;
inline constexpr uint32_t kMsaaSideLimit = 8192;
inline constexpr uint32_t kMsaaMaskHeightLimit = 8192;
inline constexpr uint64_t kMsaaMaskBytesLimit = 268435456;
// Colours a palette buffer holds: an index past the entries given reads as transparent black.
inline constexpr uint32_t kMsaaPaletteEntries = 256;
// Every sample record holds 8 bytes.
inline constexpr uint32_t kMsaaSampleBytes = 8;

// The coverage record of the passes (the shaders' MsaaTriangle).
struct MsaaTriangle {
  std::array<float, 2> a{};
  std::array<float, 2> b{};
  std::array<float, 2> c{};
  uint32_t color0 = 0;
  uint32_t color1 = 0;  // 0xFFFFFFFF when not dithered
  std::array<float, 2> uv_a{};
  std::array<float, 2> uv_b{};
  std::array<float, 2> uv_c{};
  uint32_t texture_offset = 0;
  uint32_t u_mask = 0;
  uint32_t v_mask = 0;
  uint32_t colour_base = 0;
  uint32_t scroll_x = 0;
  uint32_t scroll_y = 0;
  uint32_t textured = 0;
  uint32_t records = 0;  // of the face's block, read from its first record
  uint32_t code = 0;
  uint32_t code_flags = 0;
};

static_assert(sizeof(MsaaTriangle) == 96);
static_assert(offsetof(MsaaTriangle, uv_a) == 32);
static_assert(offsetof(MsaaTriangle, texture_offset) == 56);
static_assert(offsetof(MsaaTriangle, records) == 84);

// Face kinds of pack_faces.
enum class MsaaFaceKind : uint32_t { kNothing = 0, kWritten = 1, kInvalid = 2 };

struct GpuMsaaFaces {
  SDL_GPUBuffer* triangles = nullptr;
  SDL_GPUBuffer* kinds = nullptr;
  uint32_t triangle_capacity = 0;  // faces x 128
  SDL_GPUBuffer* masks = nullptr;  // filled by the model driver from the span stage
  uint32_t mask_bytes = 0;
};

// Samples kept by an `enqueue` with retain set.
struct GpuMsaaSamples {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* samples = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sample_count = 0;  // 2, 4 or 8; 0 none
  bool indexed = false;
};

// An indexed layer: one word per pixel (bits 0-7 index, 8-15 second index, 26 present, 31
// dithered) and the face kinds of the packed draw it stands in for.
struct GpuMsaaLayer {
  SDL_GPUBuffer* pixels = nullptr;
  SDL_GPUBuffer* kinds = nullptr;
  uint32_t face_count = 0;
  uint8_t resolve_only = 0;
};

// Where the span stage's coverage masks lie (all zero for none).
struct GpuMsaaMaskLayout {
  uint32_t offset = 0;
  uint32_t stride = 0;
  uint32_t height = 0;
  uint32_t samples = 0;
};

// True when `layout` describes no masks or masks for `faces` faces within 256 MiB (computed in
// 64 bits).
bool msaa_mask_layout_valid(const GpuMsaaMaskLayout& layout, uint32_t faces);
// The sample buffer's bytes: 8 per sample when retaining, else 16. Throws std::length_error "MSAA
// sample allocation exceeds buffer limit" past one storage binding.
uint32_t msaa_sample_buffer_bytes(uint32_t width, uint32_t height, uint32_t samples, bool retain);

class GpuMsaa {
 public:
  GpuMsaa();
  ~GpuMsaa();
  GpuMsaa(const GpuMsaa&) = delete;
  GpuMsaa& operator=(const GpuMsaa&) = delete;

  GpuMsaaFaces pack_faces(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                          SDL_GPUBuffer* clipped, SDL_GPUBuffer* materials, SDL_GPUBuffer* order,
                          uint32_t face_count, uint32_t polygon_count, bool fractional,
                          std::array<float, 2> scale, const GpuSpanOrder* painter_order,
                          uint32_t line_thickness, GpuMsaaMaskLayout mask_layout);

  SDL_GPUTexture* enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                          SDL_GPUTexture* background, SDL_GPUBuffer* triangles,
                          SDL_GPUBuffer* palette, uint32_t width, uint32_t height,
                          uint32_t triangle_count, uint32_t samples, const GpuMsaaSamples* previous,
                          bool retain, SDL_GPUBuffer* texels, uint32_t texel_bytes,
                          bool packed_faces, const GpuMsaaLayer* layer,
                          uint32_t palette_entries = kMsaaPaletteEntries);

  // The resolve of the retained indexed samples, reading `layer_pixels` as their palette.
  SDL_GPUTexture* resolve_scene(SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* layer_pixels);
  GpuMsaaSamples sample_output() const;

  const std::string& status() const { return status_.text(); }
  void release_device();

  struct Impl;

 private:
  Impl& bound(SDL_GPUDevice* device);

  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
