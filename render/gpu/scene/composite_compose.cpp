// One composition: retire earlier work, check the inputs, pack the CPU layer, stage what changed,
// and record the uploads and the passes on the compositor's own command buffer.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/scene/composite_impl.h"
#include "render/gpu/scene/composite_traces.h"

namespace zorvane::render {

namespace {

using Clock = std::chrono::steady_clock;

constexpr SDL_GPUBufferUsageFlags kComputeRead = SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ;
constexpr SDL_GPUBufferUsageFlags kComputeReadWrite =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
// 256 palette entries of four bytes.
constexpr uint32_t kPaletteImageBytes = 1024;
// Has to equal the thread group side of the compute shader, or the dispatch would cover too few or
// too many pixels.
constexpr uint32_t kCompositeGroupSide = 8;

uint64_t microseconds(Clock::time_point from, Clock::time_point to) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// Entry i of the palette as one word (R in the low byte); past its end, the last entry.
std::array<uint32_t, 256> palette_words(std::span<const Rgba8> palette) {
  // The palette must not be empty, because size() - 1 would wrap and nothing would be left to
  // repeat. An entry of R 1, G 2, B 3, A 255 becomes 0xFF030201.
  std::array<uint32_t, 256> words{};
  for (size_t i = 0; i < words.size(); ++i) {
    const Rgba8 entry = palette[std::min(i, palette.size() - 1)];
    words[i] = uint32_t{entry.r} | uint32_t{entry.g} << 8 | uint32_t{entry.b} << 16 |
               uint32_t{entry.a} << 24;
  }
  return words;
}

CpuLayerCache::Options cache_options() {
  // Either switch turns off both caches.
  const bool disabled =
      composite_switches::kDisableUniformCache.on() || composite_switches::kDisableUploadCache.on();
  return {.caches = !disabled, .repack_static = composite_switches::kTestRepackStatic.on()};
}

}  // namespace

// With a shared layer, the CPU words and palette come from another compositor that has already
// composed them, and the packing here is skipped. Without one, this compositor packs its own and
// offers them for sharing at the end.
void GpuComposite::Impl::compose(const CompositeRequest& request, const Impl* shared_layer) {
  const bool timed = diagnostics::kTraceGpuPassCostAll.on();
  const Clock::time_point start = timed ? Clock::now() : Clock::time_point{};
  if (ordered_queue) {
    // On an ordered queue the last fence joins the list of work in flight instead of being
    // finished here. Clearing last_fence leaves the fence with a single holder.
    if (last_fence != nullptr) in_flight.push_back(last_fence);
    last_fence = nullptr;
    retire(2);
  } else {
    finish();
  }
  const Clock::time_point retired = timed ? Clock::now() : Clock::time_point{};
  // Both marks are dropped before anything can throw and are set again only after the submit, so a
  // failed composition leaves neither a valid output nor a shareable layer.
  output_valid = false;
  shared.shareable = false;

  if (shared_layer != nullptr) check_shareable(*shared_layer);
  const CpuLayerSize cpu_size =
      shared_layer != nullptr ? shared_layer->shared.size : cpu_layer_size(*request.cpu_layer);
  const CompositeSizes sizes = check_composite_request(
      request, cpu_size, {device(), slots[kPixels].buffer, slots[kSurfaces].buffer});
  prepare_output_texture(sizes.output_width, sizes.output_height);

  CpuLayerDescription layer;
  std::array<uint32_t, 256> palette{};
  bool palette_up = false;
  uint64_t cpu_bytes = 0;
  if (shared_layer != nullptr) {
    layer = shared_layer->shared.layer;
  } else {
    // The packer is given the present size of the word buffer, so this has to come before the grow
    // below.
    layer = cpu_layer.pack(cpu_layer_planes(request), slots[kCpuWords].bytes, cache_options());
    cpu_bytes = cpu_layer.dirty_bytes();
    const uint32_t word_bytes =
        layer.form == CpuLayerForm::kPerPixel
            ? storage_binding_bytes(sizes.cpu_pixels, 4, "The CPU layer's words")
            : 4;
    grow(kCpuWords, word_bytes, kComputeRead);
    // A regrown palette buffer no longer holds the uploaded palette, so the cached copy must not
    // suppress the next upload.
    if (grow(kPalette, kPaletteImageBytes, kComputeRead)) palette_valid = false;
    palette = palette_words(request.palette);
    palette_up = !palette_valid || palette != palette_image;
  }
  // Must precede encode, which relies on the buffers and on the depth and motion flags set here.
  size_outputs(request, sizes);

  if (shared_layer == nullptr && composite_switches::kTraceCpuUpload.on()) {
    trace_cpu_upload(layer, cpu_layer.words(), cpu_size.width, cpu_size.height, cpu_bytes,
                     palette_up ? kPaletteImageBytes : 0);
  }
  // All staging is done before the command buffer is acquired, so a failure while mapping leaves
  // no half-recorded commands.
  stage_uploads(sizes.cpu_pixels, palette_up ? &palette : nullptr);

  const Clock::time_point prepared = timed ? Clock::now() : Clock::time_point{};
  OwnedCommandBuffer commands(device());
  record_uploads(commands.get(), sizes.cpu_pixels, palette_up);
  const CompositeSettings settings = composite_settings(request, sizes, layer);
  encode(commands.get(), settings, request, shared_layer != nullptr ? *shared_layer : *this);
  last_fence = commands.submit_with_fence();
  output_valid = true;
  if (status.text() != ready_status) status.set(ready_status);
  report_once();

  // The cached palette is updated only after the submit. Had it been updated earlier, a throw in
  // between would make the next composition skip an upload that never happened.
  if (palette_up) {
    palette_image = palette;
    palette_valid = true;
  }
  if (shared_layer == nullptr) shared = {cpu_size, layer, true};
  last_cpu_upload_bytes = static_cast<uint32_t>(cpu_bytes);
  last_palette_upload_bytes = palette_up ? kPaletteImageBytes : 0;
  if (timed) {
    const Clock::time_point submitted = Clock::now();
    trace_composite_cost({microseconds(start, retired), microseconds(retired, prepared),
                          microseconds(prepared, submitted), cpu_bytes,
                          layer.form == CpuLayerForm::kUniform,
                          layer.form == CpuLayerForm::kStripes, shared_layer != nullptr});
  }
}

// Grows the output buffers and records which optional scene inputs exist. Buffers for absent
// inputs shrink to one element instead of vanishing, because encode binds all five outputs every
// time.
void GpuComposite::Impl::size_outputs(const CompositeRequest& request,
                                      const CompositeSizes& sizes) {
  const uint32_t pixels = sizes.output_pixels();
  grow(kPixels, storage_binding_bytes(pixels, 4, "The composed words"), kComputeReadWrite);
  grow(kSurfaces, storage_binding_bytes(pixels, 16, "The composed surfaces"), kComputeReadWrite);
  grow(kPlaceholder, 16, kComputeRead);
  grow(kEdgeColours, 8, kComputeReadWrite);
  const GpuRasterOutput& scene = request.scene;
  // The scene's depth and motion are read by the same passes that write these slots, so sharing a
  // buffer would overwrite input during the read. This runs before the depth and motion slots are
  // grown.
  for (size_t slot = kPixels; slot < kSlotCount; ++slot) {
    SDL_GPUBuffer* const own = slots[slot].buffer;
    if (own == nullptr) continue;
    if (own == scene.geometry_depth || own == scene.motion)
      throw std::runtime_error("Temporal inputs alias compositor output");
  }
  scene_has_depth = scene.geometry_depth != nullptr;
  scene_has_motion = scene.motion != nullptr;
  grow(kDepth, scene_has_depth ? storage_binding_bytes(pixels, 4, "The composed depth") : 4,
       kComputeReadWrite);
  grow(kMotion, scene_has_motion ? storage_binding_bytes(pixels, 16, "The composed motion") : 16,
       kComputeReadWrite);
}

// Lays out the transfer buffer as the CPU words followed by the palette. For 64000 pixels with
// dirty words the palette starts at byte 256000 and the total is 257024; without dirty words it
// starts at 0.
void GpuComposite::Impl::stage_uploads(uint32_t cpu_pixels,
                                       const std::array<uint32_t, 256>* palette) {
  const std::span<const WordRange> ranges = cpu_layer.dirty_ranges();
  // Room is reserved for the whole layer even if one word changed, so a word has the same offset
  // in the transfer buffer as in the storage buffer.
  const uint32_t words_bytes = ranges.empty() ? 0 : cpu_pixels * 4;
  const uint32_t bytes = words_bytes + (palette != nullptr ? kPaletteImageBytes : 0);
  if (bytes == 0) return;
  transfer(device(), upload, upload_capacity, bytes, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  // Passing true lets SDL cycle the buffer when earlier work still uses it, so data in flight is
  // not overwritten. The old contents may be gone afterwards, which is why record_uploads copies
  // nothing but what is written here.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device(), upload, true));
  require(mapped != nullptr);
  const std::vector<uint32_t>& words = cpu_layer.words();
  for (const WordRange& range : ranges) {
    // Ranges are half open and counted in words: {10, 14} copies 16 bytes at byte 40.
    std::memcpy(mapped + size_t{range.first} * 4, words.data() + range.first,
                size_t{range.end - range.first} * 4);
  }
  if (palette != nullptr) std::memcpy(mapped + words_bytes, palette->data(), kPaletteImageBytes);
  SDL_UnmapGPUTransferBuffer(device(), upload);
}

void GpuComposite::Impl::record_uploads(SDL_GPUCommandBuffer* commands, uint32_t cpu_pixels,
                                        bool palette) {
  const std::span<const WordRange> ranges = cpu_layer.dirty_ranges();
  // Matches the early return in stage_uploads, where nothing was staged and the transfer buffer
  // may not even exist.
  if (ranges.empty() && !palette) return;
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  for (const WordRange& range : ranges) {
    // Only the dirty words are replaced; the rest of the buffer keeps the words of earlier
    // compositions.
    scene_counters::upload_buffer(
        copy, {upload, range.first * 4},
        {slots[kCpuWords].buffer, range.first * 4, (range.end - range.first) * 4}, false);
  }
  if (palette) {
    // Must repeat the layout chosen in stage_uploads, or the palette would be read from the wrong
    // bytes.
    const uint32_t offset = ranges.empty() ? 0 : cpu_pixels * 4;
    scene_counters::upload_buffer(copy, {upload, offset},
                                  {slots[kPalette].buffer, 0, kPaletteImageBytes}, false);
  }
  SDL_EndGPUCopyPass(copy);
}

// Records one or two compute passes over the same bindings. The settings are taken by value
// because the phase is changed between the passes.
void GpuComposite::Impl::encode(SDL_GPUCommandBuffer* commands, CompositeSettings settings,
                                const CompositeRequest& request, const Impl& words_owner) {
  // SDL needs a real object at each binding, so absent buffers and textures are replaced by
  // placeholders.
  SDL_GPUBuffer* const spare = slots[kPlaceholder].buffer;
  const auto or_spare = [spare](SDL_GPUBuffer* buffer) {
    return buffer != nullptr ? buffer : spare;
  };
  const auto or_placeholder = [this](SDL_GPUTexture* texture) {
    return texture != nullptr ? texture : placeholder_texture;
  };
  const GpuRasterOutput& scene = request.scene;
  const GpuRasterOutput* late = request.late;
  const GpuRasterOutput* background =
      request.background != nullptr ? &request.background->raster : nullptr;
  // The position in this array is the shader's binding slot, so the order must not change. Words
  // and palette come from words_owner, which is another compositor when the layer is shared.
  const std::array<SDL_GPUBuffer*, 8> inputs{words_owner.slots[kCpuWords].buffer,
                                             scene.pixels,
                                             or_spare(scene.surfaces),
                                             words_owner.slots[kPalette].buffer,
                                             late != nullptr ? late->pixels : spare,
                                             background != nullptr ? background->pixels : spare,
                                             scene_has_depth ? scene.geometry_depth : spare,
                                             scene_has_motion ? scene.motion : spare};
  const std::array<SDL_GPUTexture*, 3> layers{
      or_placeholder(scene.msaa_colour),
      or_placeholder(late != nullptr ? late->msaa_colour : nullptr),
      or_placeholder(background != nullptr ? background->msaa_colour : nullptr)};
  std::array<SDL_GPUStorageBufferReadWriteBinding, 5> outputs{};
  // This order is likewise the shader's binding order for the written buffers.
  const std::array<Slot, 5> written{kPixels, kSurfaces, kEdgeColours, kDepth, kMotion};
  for (size_t i = 0; i < outputs.size(); ++i) outputs[i].buffer = slots[written[i]].buffer;
  SDL_GPUStorageTextureReadWriteBinding picture{};
  picture.texture = output_texture;

  const auto dispatch = [&](SDL_GPUComputePipeline* pipeline, uint32_t groups_x,
                            uint32_t groups_y) {
    // The lambda captures settings by reference, so the phase assigned just before a call is the
    // one pushed.
    SDL_PushGPUComputeUniformData(commands, 0, &settings, sizeof(settings));
    // Each dispatch gets its own pass, because SDL does not synchronise writes between dispatches
    // within one pass and the second phase could miss what the first wrote.
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(commands, &picture, 1, outputs.data(), outputs.size());
    require(pass != nullptr);
    SDL_BindGPUComputePipeline(pass, pipeline);
    SDL_BindGPUComputeStorageTextures(pass, 0, layers.data(), layers.size());
    SDL_BindGPUComputeStorageBuffers(pass, 0, inputs.data(), inputs.size());
    SDL_DispatchGPUCompute(pass, groups_x, groups_y, 1);
    SDL_EndGPUComputePass(pass);
  };
  // Phase 0 is a single work group that runs only when there is a margin origin, and it has to
  // come before the full picture of phase 1.
  if (settings.margin_origin != 0) {
    settings.phase = 0;
    dispatch(split ? edge_pipeline : pixel_pipeline, 1, 1);
  }
  settings.phase = 1;
  // One group covers 8 x 8 pixels, so a 1920 x 1080 output takes 240 x 135 groups.
  dispatch(pixel_pipeline,
           static_cast<uint32_t>(work_groups(settings.output_width, kCompositeGroupSide)),
           static_cast<uint32_t>(work_groups(settings.output_height, kCompositeGroupSide)));
}

}  // namespace zorvane::render
