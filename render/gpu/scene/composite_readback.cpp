// Reading a composition back to the CPU: the picture with its words and surfaces, or the words,
// depth and motion reduced to motion-blur guides.
#include <cstring>
#include <functional>
#include <stdexcept>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/scene/composite_impl.h"
#include "render/gpu/scene/composite_unpack.h"
#include "render/gpu/scene/motion_blur_guides.h"

namespace zorvane::render {

namespace {

// Bytes per output pixel the download buffer is grown to: RGBA, word and surface sample, or
// word, depth and motion.
constexpr uint64_t kDownloadBytesPerPixel = 24;

// The download buffer mapped for reading, unmapped on every exit.
class MappedDownload {
 public:
  // Mapped without cycling, so the pointer shows the contents the copy has just written and not a
  // fresh backing store.
  MappedDownload(SDL_GPUDevice* device, SDL_GPUTransferBuffer* buffer)
      : device_(device),
        buffer_(buffer),
        bytes_(static_cast<const uint8_t*>(SDL_MapGPUTransferBuffer(device, buffer, false))) {
    // If this throws, the destructor does not run, so a failed mapping is not unmapped.
    require(bytes_ != nullptr);
  }
  ~MappedDownload() { SDL_UnmapGPUTransferBuffer(device_, buffer_); }
  MappedDownload(const MappedDownload&) = delete;
  MappedDownload& operator=(const MappedDownload&) = delete;

  // The offset is in bytes but the count is in values. The copy outlives the mapping, and memcpy
  // puts no alignment demand on the mapped bytes.
  template <typename Value>
  std::vector<Value> values(uint64_t offset, uint64_t count) const {
    std::vector<Value> out(count);
    std::memcpy(out.data(), bytes_ + offset, count * sizeof(Value));
    return out;
  }

 private:
  SDL_GPUDevice* device_;
  SDL_GPUTransferBuffer* buffer_;
  const uint8_t* bytes_;
};

// Reads from the start of the buffer. Both byte numbers are narrowed to 32 bits, so they have to
// fit before they get here.
void download_buffer(SDL_GPUCopyPass* copy, SDL_GPUBuffer* buffer, uint64_t bytes,
                     SDL_GPUTransferBuffer* target, uint64_t offset) {
  const SDL_GPUBufferRegion source{buffer, 0, static_cast<uint32_t>(bytes)};
  const SDL_GPUTransferBufferLocation destination{target, static_cast<uint32_t>(offset)};
  SDL_DownloadFromGPUBuffer(copy, &source, &destination);
}

}  // namespace

void GpuComposite::Impl::download_after_finish(
    uint64_t pixels, const std::function<void(SDL_GPUCopyPass*)>& record) {
  // Drains earlier submissions, so the composed results are complete and the download buffer is
  // idle before it may be replaced. It also leaves last_fence null, so the assignment below loses
  // no fence.
  finish();
  transfer(device(), download, download_capacity,
           static_cast<uint32_t>(kDownloadBytesPerPixel * pixels),
           SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD);
  OwnedCommandBuffer commands(device());
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands.get());
  require(copy != nullptr);
  record(copy);
  SDL_EndGPUCopyPass(copy);
  last_fence = commands.submit_with_fence();
  // Blocks until the copy has landed, which lets the caller map the buffer as soon as this
  // returns.
  finish();
}

void GpuComposite::Impl::read(Framebuffer& target, std::vector<uint8_t>& rgba,
                              SurfaceBuffer* surfaces) {
  if (device() == nullptr || output_texture == nullptr || slots[kPixels].buffer == nullptr ||
      (surfaces != nullptr && slots[kSurfaces].buffer == nullptr)) {
    throw std::runtime_error("GPU composition readback source is missing");
  }
  const uint64_t pixels = uint64_t{output_width} * output_height;
  // Surfaces are optional: a null target counts as fitting, and its copy and unpacking are
  // skipped.
  const bool surfaces_fit = surfaces == nullptr ||
                            (surfaces->width == output_width && surfaces->height == output_height &&
                             surfaces->samples.size() == pixels);
  // An existing texture is not enough, because invalidate clears output_valid but leaves the
  // texture in place.
  if (!output_valid || target.width != output_width || target.height != output_height ||
      !framebuffer_planes_fit(target) || !surfaces_fit) {
    throw std::runtime_error("Invalid composition readback dimensions");
  }
  // The download holds RGBA from 0, words from pixels * 4 and surface samples from pixels * 8. For
  // a 100 by 50 output these start at bytes 0, 20,000 and 40,000, and the samples end at 120,000,
  // which is 24 bytes for each of the 5,000 pixels.
  download_after_finish(pixels, [&](SDL_GPUCopyPass* copy) {
    SDL_GPUTextureRegion picture{};
    picture.texture = output_texture;
    picture.w = output_width;
    picture.h = output_height;
    picture.d = 1;
    // The row length equals the output width, so rows lie back to back and can be taken as one
    // run.
    const SDL_GPUTextureTransferInfo packed{download, 0, output_width, output_height};
    SDL_DownloadFromGPUTexture(copy, &picture, &packed);
    download_buffer(copy, slots[kPixels].buffer, pixels * 4, download, pixels * 4);
    if (surfaces != nullptr) {
      download_buffer(copy, slots[kSurfaces].buffer, pixels * 16, download, pixels * 8);
    }
  });

  const MappedDownload mapped(device(), download);
  rgba = mapped.values<uint8_t>(0, pixels * 4);
  const std::vector<uint32_t> words = mapped.values<uint32_t>(pixels * 4, pixels);
  unpack_composed_pixels(words, target);
  if (surfaces != nullptr) {
    unpack_composed_surfaces(words, mapped.values<std::array<float, 4>>(pixels * 8, pixels),
                             *surfaces);
  }
}

void GpuComposite::Impl::read_motion(bool with_motion, std::vector<MotionBlurGuide>& out) {
  // The depth and motion buffers exist at a token size even when the scene had neither, so the two
  // scene flags are tested as well as the handles.
  if (!output_valid || !scene_has_depth || !scene_has_motion || slots[kPixels].buffer == nullptr ||
      slots[kDepth].buffer == nullptr || slots[kMotion].buffer == nullptr) {
    throw std::runtime_error("Native motion/depth is not available");
  }
  const uint64_t pixels = uint64_t{output_width} * output_height;
  // At the limit, 24 bytes per pixel come to 4,294,967,280, which is 16 below 2^32. One more pixel
  // would wrap the 32-bit size of the download buffer.
  if (pixels > kMaxCompositeCpuPixels)
    throw std::runtime_error("Motion guide readback is too large");
  // The picture is left out, which makes room for depth: words from 0, depth from pixels * 4,
  // motion from pixels * 8.
  download_after_finish(pixels, [&](SDL_GPUCopyPass* copy) {
    download_buffer(copy, slots[kPixels].buffer, pixels * 4, download, 0);
    download_buffer(copy, slots[kDepth].buffer, pixels * 4, download, pixels * 4);
    download_buffer(copy, slots[kMotion].buffer, pixels * 16, download, pixels * 8);
  });

  const MappedDownload mapped(device(), download);
  const std::vector<uint32_t> words = mapped.values<uint32_t>(0, pixels);
  const std::vector<float> depth = mapped.values<float>(pixels * 4, pixels);
  const std::vector<std::array<float, 4>> motion =
      mapped.values<std::array<float, 4>>(pixels * 8, pixels);
  if (!motion_blur_guides(words, depth, motion, with_motion, out))
    throw std::runtime_error("Invalid native motion guide payload");
}

}  // namespace zorvane::render
