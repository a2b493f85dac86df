/*
 * Turns hand-built scenes into the buffers a GpuMsaa reads, runs its pack and draw stages and
 * copies the results back. Faces become clip records and a parallel material list, uploaded with a
 * palette, texels and a one-colour background. Packing and enqueueing are recorded on one command
 * buffer, the second reading the triangles the first makes. The GpuMsaa outlives each call, so its
 * status and retained samples have to be read before the next call replaces them.
 */
#include "tests/render/gpu/geometry/msaa_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "render/gpu/geometry/gpu_clip.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

namespace {
constexpr size_t kMsaaKitClippedWords = kClippedRecords * 4;
}  // namespace

// Constructed on the first call and shared afterwards, so state one caller leaves behind is still
// there for the next.
GpuMsaa& shared_msaa() {
  static GpuMsaa msaa;
  return msaa;
}

// Both even and odd take the colour, so dithering could not change it; u and v stay 0 and the kind
// stays polygon.
MsaaFace plain_face(const std::vector<std::array<float, 2>>& corners, uint32_t colour) {
  MsaaFace face;
  for (const auto& corner : corners) face.vertices.push_back({corner[0], corner[1], 0, 0});
  face.material.even = colour;
  face.material.odd = colour;
  return face;
}

std::vector<uint32_t> msaa_palette() {
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) {
    const std::array<uint8_t, 4> rgba = palette_rgba(i);
    // Red goes in the low byte: index 40 is {40, 215, 200, 255}, packed as 0xFFC8D728. Alpha is
    // widened first because 255 << 24 does not fit a signed int.
    palette[i] = rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (uint32_t{rgba[3]} << 24);
  }
  return palette;
}

std::array<uint8_t, 4> palette_rgba(uint32_t index) {
  // Red equals the index, which alone keeps the 256 colours distinct.
  return {static_cast<uint8_t>(index), static_cast<uint8_t>(255 - index),
          static_cast<uint8_t>((index * 37) & 255), 255};
}

std::vector<uint32_t> clipped_words(const MsaaScene& scene) {
  std::vector<uint32_t> words(scene.faces.size() * kMsaaKitClippedWords, 0);
  for (size_t f = 0; f < scene.faces.size(); ++f) {
    const MsaaFace& face = scene.faces[f];
    uint32_t* record = words.data() + f * kMsaaKitClippedWords;
    record[0] = static_cast<uint32_t>(face.vertices.size());
    record[1] = face.status;
    record[2] = face.kind;
    // Word 0 keeps the full vertex count, but only 128 vertices fit: vertex 0 fills words 4 to 7
    // and vertex 127 fills words 512 to 515, the last of the record.
    for (size_t v = 0; v < face.vertices.size() && v < 128; ++v) {
      for (size_t c = 0; c < 4; ++c) {
        const float value = face.vertices[v][c];
        // Integer corners pass through int32_t so that -4 keeps its two's-complement bits;
        // converting it from float straight to unsigned is undefined.
        record[4 * (v + 1) + c] = scene.fractional
                                      ? std::bit_cast<uint32_t>(value)
                                      : static_cast<uint32_t>(static_cast<int32_t>(value));
      }
    }
  }
  return words;
}

std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x,
                                uint32_t y) {
  const size_t at = (size_t{y} * width + x) * 4;
  // Only the end of the buffer is checked. A pixel past it reads as {0, 0, 0, 0}, so an empty
  // readback looks like transparent black, while an x beyond the width lands in a later row.
  if (at + 4 > rgba.size()) return {};
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

MsaaRun run_msaa(SDL_GPUDevice* device, const MsaaScene& scene, uint32_t width, uint32_t height,
                 uint32_t samples, std::array<uint8_t, 4> background, bool retain) {
  MsaaRun run;
  const std::vector<uint32_t> clipped = clipped_words(scene);
  std::vector<RasterCommand> materials;
  for (const MsaaFace& face : scene.faces) materials.push_back(face.material);
  const std::vector<uint32_t> palette = msaa_palette();
  const UploadedBuffer clipped_buffer(device, clipped.data(), clipped.size() * 4);
  const UploadedBuffer material_buffer(device, materials.data(),
                                       materials.size() * sizeof(RasterCommand));
  const UploadedBuffer palette_buffer(device, palette.data(), palette.size() * 4);
  const UploadedBuffer texel_buffer(device, scene.texels.data(), scene.texels.size());
  zorvane::testing::TestGpuTexture background_texture(
      device, SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_TEXTUREUSAGE_SAMPLER, width,
      height);
  std::vector<uint8_t> fill(size_t{width} * height * 4);
  for (size_t i = 0; i < fill.size(); ++i) fill[i] = background[i % 4];
  zorvane::testing::upload_to_gpu_texture(device, background_texture.get(), width, height, fill);

  GpuMsaa& msaa = shared_msaa();
  const auto faces = static_cast<uint32_t>(scene.faces.size());
  SDL_GPUTexture* target = nullptr;
  GpuMsaaFaces packed;
  submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    packed = msaa.pack_faces(device, commands, clipped_buffer.get(), material_buffer.get(), nullptr,
                             faces, faces, scene.fractional, scene.scale, nullptr,
                             scene.line_thickness, scene.mask_layout);
    // Taken before enqueue sets a status of its own. When packing yields no triangles, target
    // stays null and run.status stays empty.
    run.pack_status = msaa.status();
    if (packed.triangles == nullptr) return;
    // A stated size of 0 stands for the vector's own size, so a scene that holds texels cannot
    // state an empty buffer.
    target = msaa.enqueue(
        device, commands, background_texture.get(), packed.triangles, palette_buffer.get(), width,
        height, packed.triangle_capacity, samples, nullptr, retain, texel_buffer.get(),
        scene.stated_texel_bytes != 0 ? scene.stated_texel_bytes
                                      : static_cast<uint32_t>(scene.texels.size()),
        true, nullptr, scene.palette_entries);
    run.status = msaa.status();
  });
  // After a failed stage only the statuses are filled in; callers recognise this by the empty
  // target.
  if (target == nullptr) return run;
  run.target = zorvane::testing::read_gpu_texture(device, target, width, height);
  run.kinds = zorvane::testing::read_gpu_words<uint32_t>(device, packed.kinds, faces);
  const std::vector<uint8_t> records = zorvane::testing::read_gpu_buffer(
      device, packed.triangles, packed.triangle_capacity * sizeof(MsaaTriangle));
  run.records.resize(records.size() / sizeof(MsaaTriangle));
  if (!records.empty()) std::memcpy(run.records.data(), records.data(), records.size());
  if (retain) {
    // Two words per sample: 16 x 16 pixels at 4 samples read back as 2,048 words.
    const GpuMsaaSamples held = msaa.sample_output();
    run.samples = zorvane::testing::read_gpu_words<uint32_t>(device, held.samples,
                                                             width * height * samples * 2);
  }
  return run;
}

}  // namespace zorvane::render::testing
