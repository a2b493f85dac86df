// Steps E and F of the chain: the setup pixels, the enhanced backdrop cache and the one upload
// transfer buffer of a frame, and the uploads that fill the frame texture and the buffers.
#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <cstring>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/effects/effects_checks.h"
#include "render/gpu/effects/effects_state.h"

namespace zorvane::render {

namespace {

// The order is the layout order in the upload buffer, and the values index `section_offsets` and
// `section_bytes`, whose seven entries must match `kSectionCount`. RGBA stays first because it is
// the one section that fills a texture; the loops over storage buffers start at `kSectionTags` to
// skip it.
enum EffectsSection : size_t {
  kSectionRgba,
  kSectionTags,
  kSectionIndexed,
  kSectionSurfaces,
  kSectionShadow,
  kSectionSetup,
  kSectionBackdrop,
  kSectionCount
};

// The samples are copied raw with memcpy, so padding or a new member would shift every later
// record the kernel reads.
static_assert(sizeof(SurfaceSample) == 20, "surface samples go up as 20-byte records");

// SDL takes transfer buffer sizes and offsets as 32-bit values, so sums are kept in 64 bits and
// compared with this limit before narrowing.
constexpr uint64_t kMaxStagingBytes = 0xFFFFFFFFull;

// Rounds up by division, so the alignment need not be a power of two but must not be zero. With
// 256, 0 stays 0, 256 stays 256 and 257 becomes 512.
uint64_t staging_align(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

void pad_to_word(std::vector<uint8_t>& bytes) {
  bytes.resize(staging_align(bytes.size(), 4), 0);
}

// Step E: the setup overlay's bytes, then (with a subtractive overlay) the palette words and the
// CPU overlay images, each from a multiple of 4 bytes.
void assemble_setup_pixels(SdlGpuEffects::Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  std::vector<uint8_t>& bytes = impl.setup_pixels;
  // Clearing keeps the capacity for the next frame. If nothing is appended below, the vector stays
  // empty and the setup section is left out of the upload.
  bytes.clear();
  if (s.setup_overlay) {
    const std::vector<uint8_t>& image = s.setup_overlay->image->pixels;
    bytes.assign(image.begin(), image.end());
  }
  if (!effects_subtractive_overlay_present(s)) return;
  // Padding comes before the offset is taken, so the offset names the first palette byte: a 6-byte
  // image grows to 8 and `palette_offset` is 8.
  pad_to_word(bytes);
  f.palette_offset = static_cast<uint32_t>(bytes.size());
  const auto* palette = reinterpret_cast<const uint8_t*>(s.overlay_palette.data());
  bytes.insert(bytes.end(), palette, palette + s.overlay_palette.size_bytes());
  for (size_t i = 0; i < s.subtractive_overlays.size(); ++i) {
    const std::optional<SubtractiveOverlay>& overlay = s.subtractive_overlays[i];
    // An overlay that already has a GPU buffer adds no bytes here, and its entry in
    // `overlay_offsets` is left untouched.
    if (!overlay || overlay->buffer != nullptr) continue;
    pad_to_word(bytes);
    f.overlay_offsets[i] = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), overlay->image->pixels.begin(), overlay->image->pixels.end());
  }
}

// A borrowed view of CPU bytes. The owner must neither change nor free them until the memcpy in
// `effects_prepare_staging`.
struct SectionSource {
  const void* data = nullptr;
  uint64_t bytes = 0;
};

// Needs `setup_pixels` assembled and `backdrop_changed` decided first, since both choose sections
// here. A section without input keeps the null, zero-byte default.
std::array<SectionSource, kSectionCount> section_sources(const SdlGpuEffects::Impl& impl,
                                                         const EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  std::array<SectionSource, kSectionCount> sources{};
  // A resident input brings its own GPU texture and buffers, so the four pixel sections are filled
  // only for CPU input.
  if (f.resident == nullptr) {
    sources[kSectionRgba] = {f.rgba->data(), f.rgba->size()};
    sources[kSectionTags] = {f.frame->layer_tags.data(), f.frame->layer_tags.size()};
    sources[kSectionIndexed] = {f.frame->pixels.data(), f.frame->pixels.size()};
    if (f.upload_surfaces) {
      const std::vector<SurfaceSample>& samples = s.model_surfaces->samples;
      sources[kSectionSurfaces] = {samples.data(), samples.size() * sizeof(SurfaceSample)};
    }
  }
  // A resident shadow buffer wins over a CPU mask, the same precedence `effects_record_uploads`
  // uses when it binds slot 3.
  if (s.shadow_mask != nullptr && s.resident_shadow.buffer == nullptr)
    sources[kSectionShadow] = {s.shadow_mask, s.shadow_mask_size};
  if (!impl.setup_pixels.empty())
    sources[kSectionSetup] = {impl.setup_pixels.data(), impl.setup_pixels.size()};
  if (f.backdrop_changed) {
    const std::vector<uint32_t>& pixels = s.enhanced_backdrop->pixels;
    sources[kSectionBackdrop] = {pixels.data(), pixels.size() * 4};
  }
  return sources;
}

// RGBA has no buffer and gives null. Callers dereference the result unchecked, so they must start
// at `kSectionTags`.
GpuBufferView* section_buffer(SdlGpuEffects::Impl& impl, size_t section) {
  switch (section) {
    case kSectionTags:
      return &impl.owned[static_cast<size_t>(EffectsOwnedBuffer::kLayerTags)];
    case kSectionIndexed:
      return &impl.owned[static_cast<size_t>(EffectsOwnedBuffer::kIndexedPixels)];
    case kSectionSurfaces:
      return &impl.owned[static_cast<size_t>(EffectsOwnedBuffer::kSurfaces)];
    case kSectionShadow:
      return &impl.owned[static_cast<size_t>(EffectsOwnedBuffer::kShadowMask)];
    case kSectionSetup:
      return &impl.owned[static_cast<size_t>(EffectsOwnedBuffer::kSetup)];
    case kSectionBackdrop:
      return &impl.backdrop;
    default:
      return nullptr;
  }
}

uint32_t checked_bytes(uint64_t bytes) {
  if (bytes > kMaxStagingBytes) throw std::runtime_error("GPU effects staging exceeds 4 GiB");
  return static_cast<uint32_t>(bytes);
}

}  // namespace

// Runs before `effects_record_uploads`, which relies on the offsets, sizes and grown buffers left
// here. The setup pixels and backdrop flags come first because the section list depends on them.
void effects_prepare_staging(SdlGpuEffects::Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  assemble_setup_pixels(impl, f);
  f.backdrop_present = s.environment_modes[2] != 0 && s.enhanced_backdrop != nullptr;
  // The backdrop goes up again when no buffer holds it yet or when the cache sees different
  // content; otherwise the buffer from an earlier frame is reused.
  f.backdrop_changed =
      f.backdrop_present && !(impl.backdrop && impl.backdrop_cache.unchanged(*s.enhanced_backdrop));

  const std::array<SectionSource, kSectionCount> sources = section_sources(impl, f);
  uint64_t total = 0;
  for (size_t i = 0; i < kSectionCount; ++i) {
    // A size of zero marks the section as absent for every later loop and for the bindings, so
    // values from a previous use must not survive.
    f.section_offsets[i] = 0;
    f.section_bytes[i] = 0;
    if (sources[i].data == nullptr || sources[i].bytes == 0) continue;
    // Each section starts on a multiple of 256. With 1000 RGBA bytes and 250 tag bytes, the tags
    // start at 1024 and take 252 bytes, giving a total of 1276.
    total = staging_align(total, 256);
    f.section_offsets[i] = checked_bytes(total);
    // Storage buffers are filled in whole 4-byte words, so their sizes are rounded up; the texture
    // data keeps its exact size.
    const uint64_t bytes = i == kSectionRgba
                               ? sources[i].bytes
                               : std::max<uint64_t>(staging_align(sources[i].bytes, 4), 4);
    f.section_bytes[i] = checked_bytes(bytes);
    total += bytes;
  }
  // The loop checks each start and size on its own; this catches a last section that ends beyond
  // the limit.
  const uint32_t total_bytes = checked_bytes(total);
  // Buffers must reach their size before the copy pass is recorded, because
  // `effects_record_uploads` takes the handles from these same views.
  for (size_t i = kSectionTags; i < kSectionCount; ++i) {
    if (f.section_bytes[i] == 0) continue;
    grow_buffer(impl.device, *section_buffer(impl, i), f.section_bytes[i],
                SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
  }
  impl.last_upload_bytes = total_bytes;
  if (total_bytes != 0) {
    transfer(impl.device, impl.upload_buffer, impl.upload_capacity, total_bytes,
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
    // Mapping with cycling lets SDL hand out other memory while an earlier frame still uses this
    // buffer. The old contents are then undefined, so every present section is written in full.
    auto* mapped =
        static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(impl.device, impl.upload_buffer, true));
    require(mapped != nullptr);
    for (size_t i = 0; i < kSectionCount; ++i) {
      if (f.section_bytes[i] == 0) continue;
      uint8_t* target = mapped + f.section_offsets[i];
      std::memcpy(target, sources[i].data, sources[i].bytes);
      // Zeroes the rounding bytes after the source data, so the last word holds no leftovers; RGBA
      // has none and the length is 0.
      std::memset(target + sources[i].bytes, 0, f.section_bytes[i] - sources[i].bytes);
    }
    SDL_UnmapGPUTransferBuffer(impl.device, impl.upload_buffer);
  }
  if (s.base_output == nullptr) {
    // Room for three images of 4 bytes per pixel: 1920 x 1080 needs 24,883,200 bytes. Widening the
    // width first keeps the product in 64 bits until it is checked.
    const uint32_t download = checked_bytes(uint64_t{impl.width} * impl.height * 4 * 3);
    if (impl.download_capacity < download)
      transfer(impl.device, impl.download_buffer, impl.download_capacity, download,
               SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD);
  }
}

void effects_record_uploads(SdlGpuEffects::Impl& impl, EffectsFrame& f, SDL_GPUCopyPass* copy) {
  const GpuEffectSettings& s = *f.settings;
  if (f.section_bytes[kSectionRgba] != 0) {
    upload_whole_texture(copy, impl.upload_buffer, f.section_offsets[kSectionRgba], impl.frames[0],
                         impl.width, impl.height);
  } else if (f.resident != nullptr && !f.borrowed) {
    SDL_GPUTextureLocation from{};
    from.texture = f.resident->texture;
    SDL_GPUTextureLocation to{};
    to.texture = impl.frames[0];
    SDL_CopyGPUTextureToTexture(copy, &from, &to, impl.width, impl.height, 1, false);
  }
  for (size_t i = kSectionTags; i < kSectionCount; ++i) {
    if (f.section_bytes[i] == 0) continue;
    const SDL_GPUTransferBufferLocation source{impl.upload_buffer, f.section_offsets[i]};
    const SDL_GPUBufferRegion region{section_buffer(impl, i)->buffer, 0, f.section_bytes[i]};
    scene_counters::upload_buffer(copy, source, region, false);
  }

  // Returns null for a section absent from this frame even if its buffer still exists, so data
  // from an earlier frame is not bound as current.
  auto owned = [&](EffectsOwnedBuffer which, size_t section) -> SDL_GPUBuffer* {
    return f.section_bytes[section] != 0 ? impl.owned[static_cast<size_t>(which)].buffer : nullptr;
  };
  std::array<SDL_GPUBuffer*, kEffectsBindingCount>& b = impl.bindings;
  b = {};
  if (f.resident != nullptr) {
    // Slots 0 and 1 share one buffer for resident input, where CPU input has separate tag and
    // index buffers.
    b[0] = b[1] = f.resident->pixels;
    b[2] = f.resident->surfaces;
  } else {
    b[0] = owned(EffectsOwnedBuffer::kLayerTags, kSectionTags);
    b[1] = owned(EffectsOwnedBuffer::kIndexedPixels, kSectionIndexed);
    b[2] = owned(EffectsOwnedBuffer::kSurfaces, kSectionSurfaces);
  }
  b[3] = s.resident_shadow.buffer != nullptr
             ? s.resident_shadow.buffer
             : owned(EffectsOwnedBuffer::kShadowMask, kSectionShadow);
  b[5] = owned(EffectsOwnedBuffer::kSetup, kSectionSetup);
  // Fills empty slots with the buffer of slot 0. A CPU frame without a shadow mask, for example,
  // gets the tag buffer in slot 3.
  for (SDL_GPUBuffer*& binding : b)
    if (binding == nullptr) binding = b[0];  // also scalefxPixels until ScaleFX makes its own
}

void effects_remember_backdrop(SdlGpuEffects::Impl& impl, const EffectsFrame& f) {
  // Remembering only after submission means that a frame failing earlier leaves the cache as it
  // was, and the next frame uploads the backdrop again.
  if (f.backdrop_changed) impl.backdrop_cache.remember(*f.settings->enhanced_backdrop);
}

}  // namespace zorvane::render
