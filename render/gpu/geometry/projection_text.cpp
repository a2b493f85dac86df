// GpuProjection's projected text: placed in doubles by one thread, then drawn into pixel words
// by one thread per output pixel, in rows of work groups (a 2560 x 2240 layer needs 89,600).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/geometry/projection_impl.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kTextGlyphBytes = 16384;  // 256 glyphs of sixteen words
constexpr size_t kTextGlyphLimit = 256;
// The work buffer begins with this header and the pixels follow, so pixel 0 sits at byte 16.
constexpr uint32_t kTextHeaderWords = 4;

bool text_jitter_valid(const std::array<float, 2>& jitter) {
  for (const float j : jitter) {
    if (!std::isfinite(j) || std::fabs(j) > 16) return false;
  }
  return true;
}

// Bounds every value that later sizes a buffer or enters the block, so the arithmetic in
// enqueue_text needs no overflow checks of its own.
bool text_layout_valid(const ScaledTextRenderer::ProjectedFrame& frame, uint32_t width,
                       uint32_t height, uint32_t scale, float eye_x, float convergence,
                       const std::array<uint32_t, 2>& reference) {
  // At 8192 a side the pixel count peaks at 67,108,864, and four bytes for each still fit in 32
  // bits.
  if (scale < 1 || scale > 10 || width < 1 || width > 8192 || height < 1 || height > 8192) {
    return false;
  }
  // One non-zero component is enough to demand that both are valid, so {640, 0} is rejected.
  if (reference[0] != 0 || reference[1] != 0) {
    if (reference[0] < 1 || reference[0] > 2048 || reference[1] < 1 || reference[1] > 2048) {
      return false;
    }
  } else if (static_cast<uint16_t>(width) % static_cast<uint16_t>(scale) != 0 ||
             static_cast<uint16_t>(height) % static_cast<uint16_t>(scale) != 0) {
    // Without a reference both sides must be whole multiples of the scale: 2560 x 2240 passes at
    // scale 10 but fails at scale 3, as 2560 leaves a remainder of 1.
    return false;
  }
  const RenderPose& pose = frame.pose;
  // The glyph limit is what keeps upload_glyphs inside its fixed 16,384-byte buffer. Depth needs
  // only to be finite, while x and y are also bounded.
  return frame.cells.size() <= kTextGlyphLimit && frame.size >= -1 && frame.size <= 254 &&
         std::isfinite(pose.x) && std::fabs(pose.x) <= 1000000 && std::isfinite(pose.y) &&
         std::fabs(pose.y) <= 1000000 && std::isfinite(pose.z) && std::isfinite(eye_x) &&
         std::fabs(eye_x) <= 32767 && std::isfinite(convergence) && convergence >= 1;
}

// The glyph rows widened to words into the upload buffer and copied to the glyph buffer.
void upload_glyphs(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                   const ScaledTextRenderer::ProjectedFrame& frame, SDL_GPUTransferBuffer* upload,
                   SDL_GPUBuffer* glyphs) {
  // Mapping with cycling on lets SDL hand out fresh storage while an earlier frame's upload is
  // still in use, so that data is not overwritten.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, upload, true));
  require(mapped != nullptr);
  uint32_t bytes = 0;
  for (const std::array<uint16_t, 16>& cell : frame.cells) {
    for (const uint16_t row : cell) {
      // Each 16-bit row becomes a 32-bit word, so a glyph takes 64 bytes and three glyphs take
      // 192.
      const uint32_t word = row;
      std::memcpy(mapped + bytes, &word, sizeof(word));
      bytes += sizeof(word);
    }
  }
  SDL_UnmapGPUTransferBuffer(device, upload);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  scene_counters::upload_buffer(copy, {upload, 0}, {glyphs, 0, bytes / 64 * 64}, true);
  SDL_EndGPUCopyPass(copy);
}

}  // namespace

// Records everything on the caller's command buffer and submits nothing: the glyph upload, a
// placing dispatch, a drawing dispatch, then a copy of the pixels without their header. Returns
// the pixel buffer, or null if anything fails on the way.
SDL_GPUBuffer* GpuProjection::enqueue_text(SDL_GPUDevice* device,
                                           SDL_GPUCommandBuffer* command_buffer,
                                           const ScaledTextRenderer::ProjectedFrame& frame,
                                           uint32_t width, uint32_t height, uint32_t scale,
                                           uint8_t tag, float eye_x, float convergence,
                                           std::array<uint32_t, 2> reference,
                                           std::array<float, 2> jitter) {
  if (!text_jitter_valid(jitter)) {
    status_.set("Invalid text jitter");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    if (device == nullptr || command_buffer == nullptr ||
        !text_layout_valid(frame, width, height, scale, eye_x, convergence, reference)) {
      throw std::runtime_error("Invalid GPU text layout");
    }
    Impl& impl = bound(device);
    // The layout check above bounds both sides, so this 32-bit product cannot overflow.
    const uint32_t pixels = width * height;
    grow_buffer(device, impl.text_glyphs, kTextGlyphBytes,
                SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    transfer(device, impl.text_upload, impl.text_upload_bytes, kTextGlyphBytes,
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
    // Room for the header as well as the pixels: 2560 x 2240 needs 5,734,404 words here and
    // 5,734,400 in the pixel buffer.
    impl.grow(impl.text_work, uint64_t{pixels} + kTextHeaderWords, 4, "Projected text");
    impl.grow(impl.text_pixels, pixels, 4, "Projected text pixels");
    // With no glyphs the upload is skipped and the block's count is 0; the glyph buffer was still
    // grown above, so both passes have something to bind.
    if (!frame.cells.empty()) {
      upload_glyphs(device, command_buffer, frame, impl.text_upload, impl.text_glyphs.buffer);
    }
    const bool referenced = reference[0] != 0;
    // The position goes over as the raw words of its doubles, which keeps full precision. With a
    // reference, the reference size is scaled on its own: 320 at scale 4 gives 1280 whatever
    // `width` is.
    TextBlock block{.owner_x = double_words(frame.pose.x),
                    .owner_y = double_words(frame.pose.y),
                    .owner_z = double_words(frame.pose.z),
                    .width = width,
                    .height = height,
                    .scale = scale,
                    .count = static_cast<uint32_t>(frame.cells.size()),
                    .character_size = frame.size,
                    .colour = frame.colour,
                    .eye_x = eye_x,
                    .convergence = convergence,
                    .stage = 0,
                    .tag = tag,
                    .reference_width = referenced ? scale * reference[0] : width,
                    .reference_height = referenced ? scale * reference[1] : height,
                    .jitter = jitter};
    // One work group is enough, since this stage places the text and does not work per pixel.
    impl.pass(command_buffer, ProjectionStage::kProjectedText, {impl.text_glyphs.buffer},
              {impl.text_work.buffer}, &block, sizeof(block), 1);
    // The pixels read the header stage 0 wrote: the work buffer is not cycled in between.
    block.stage = 1;
    const DispatchLayout groups = dispatch_layout(work_groups(pixels, 64));
    impl.pass(command_buffer, ProjectionStage::kProjectedText, {impl.text_glyphs.buffer},
              {impl.text_work.buffer}, &block, sizeof(block), groups.x, groups.y, false);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    require(copy != nullptr);
    // Starting past the header puts pixel 0 at offset 0 of the buffer handed back.
    const SDL_GPUBufferLocation from{impl.text_work.buffer, kTextHeaderWords * 4};
    const SDL_GPUBufferLocation to{impl.text_pixels.buffer, 0};
    // Cycling the destination keeps the pixels of earlier frames intact for commands that still
    // read them.
    SDL_CopyGPUBufferToBuffer(copy, &from, &to, pixels * 4, true);
    SDL_EndGPUCopyPass(copy);
    result = impl.text_pixels.buffer;
    status_.set("Projected text GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
