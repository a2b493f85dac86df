// The private state's device objects: the pipeline, the frame, optional and history textures,
// and their release.
#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_log.h>

#include <stdexcept>
#include <string>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/effects_checks.h"
#include "render/gpu/effects/effects_state.h"
#include "render/gpu/effects/image_pass.h"
#include "shaders/effects/dedither_shader.h"
#include "shaders/effects/portable_shader.h"

namespace zorvane::render {

namespace {

constexpr SDL_GPUTextureFormat kEffectsRgba8 = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
// The float format serves the bloom, history and histogram textures, and the one dummy that stands
// in for a bloom target.
constexpr SDL_GPUTextureFormat kEffectsRgba32f = SDL_GPU_TEXTUREFORMAT_R32G32B32A32_FLOAT;

SDL_GPUTexture* effects_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format, uint32_t width,
                                uint32_t height) {
  return make_image_texture(device, format, width, height);
}

// The whole slot is reset, not just its textures, so a recorded size or valid mark cannot outlive
// the images it described.
void release_history(SDL_GPUDevice* device, EffectsHistorySlot& slot) {
  for (SDL_GPUTexture*& texture : slot.textures) release_texture(device, texture);
  slot = EffectsHistorySlot{};
}

// SPIR-V first, then Metal source; DXIL is never taken.
constexpr std::array<SDL_GPUShaderFormat, 2> kEffectsShaderOrder{SDL_GPU_SHADERFORMAT_SPIRV,
                                                                 SDL_GPU_SHADERFORMAT_MSL};

// Both the main kernel and the dedither pass are built here. A device that offers neither accepted
// format ends in an exception carrying the caller's message, so a returned pipeline is never null.
SDL_GPUComputePipeline* effects_pipeline(SDL_GPUDevice* device, const ComputeShaderBlobs& blobs,
                                         const char* no_format_message) {
  const std::optional<ChosenShader> chosen =
      choose_shader(SDL_GetGPUShaderFormats(device), blobs, kEffectsShaderOrder);
  if (!chosen) throw std::runtime_error(no_format_message);
  SDL_GPUComputePipeline* pipeline =
      create_gpu_compute_pipeline(device, compute_pipeline_info(*chosen, blobs.layout));
  require(pipeline != nullptr);
  return pipeline;
}

}  // namespace

SdlGpuEffects::Impl::Impl() = default;

SdlGpuEffects::Impl::~Impl() {
  binding.release();
}

// The device is stored before the pipeline is built, so if that throws, release_objects still sees
// a device and does not return early.
void SdlGpuEffects::Impl::initialise(SDL_GPUDevice* target) {
  binding.bind(target);
  device = target;
  const char* driver = SDL_GetGPUDeviceDriver(target);
  const std::string driver_name = driver != nullptr ? driver : "";
  is_d3d12 = driver_name == "direct3d12";
  // Direct3D 12 is the one driver on which the input is not borrowed. The same flag makes
  // record_environment prefer the fused reflection.
  borrow_input = !is_d3d12;
  pipeline = effects_pipeline(target, portable_shader::blobs(),
                              "SDL GPU effects require a supported native shader format");
  status = "SDL GPU compute: " + driver_name;
}

// The pipeline is built on first use and then kept until release_objects, so the trace line
// appears once per build, not once per frame.
SDL_GPUComputePipeline* effects_dedither_pipeline(SdlGpuEffects::Impl& impl, bool trace) {
  if (impl.dedither_pipeline == nullptr) {
    impl.dedither_pipeline = effects_pipeline(impl.device, dedither_shader::blobs(),
                                              "Model dedither requires native compute shaders");
    if (trace) SDL_Log("effects-dedither: specialized native pass");
  }
  return impl.dedither_pipeline;
}

// History slots are left alone, since they must survive a change of frame size until their own
// check runs.
void effects_release_frame_textures(SdlGpuEffects::Impl& impl) {
  SDL_GPUDevice* d = impl.device;
  for (SDL_GPUTexture*& texture : impl.frames) release_texture(d, texture);
  for (SDL_GPUTexture*& texture : impl.dummy_read) release_texture(d, texture);
  for (SDL_GPUTexture*& texture : impl.dummy_write) release_texture(d, texture);
  for (SDL_GPUTexture** texture :
       {&impl.base_image, &impl.filtered_image, &impl.split_base, &impl.split_glow, &impl.capture})
    release_texture(d, *texture);
  for (SDL_GPUTexture*& texture : impl.bloom) release_texture(d, texture);
  for (SDL_GPUTexture*& texture : impl.overlay_debug) release_texture(d, texture);
  // The resident result is a plain pointer to one of the frames or to the capture texture, both
  // just released, so it has to be cleared with them.
  impl.resident_result = nullptr;
  impl.resident_ready = false;
}

// With no device there is nothing to free, which also makes a second call harmless. The order
// matters: drop unsubmitted work, wait for submitted work, then release the objects that work
// used.
void SdlGpuEffects::Impl::release_objects() {
  if (device == nullptr) return;
  if (command_buffer != nullptr) {
    SDL_CancelGPUCommandBuffer(command_buffer);
    command_buffer = nullptr;
    timestamps.cancel(timestamp_slot);
    timestamp_slot = -1;
  }
  // The newest fence joins the older ones so that a single wait covers every submission still
  // tracked.
  if (last_fence != nullptr) retirement_queue.push_back(last_fence);
  last_fence = nullptr;
  if (!retirement_queue.empty()) {
    // If the first wait reports failure, the plain SDL wait on the same fences takes its place.
    if (!wait_gpu_retirement(device, true, retirement_queue.data(),
                             static_cast<uint32_t>(retirement_queue.size())))
      SDL_WaitForGPUFences(device, true, retirement_queue.data(),
                           static_cast<uint32_t>(retirement_queue.size()));
    for (SDL_GPUFence* fence : retirement_queue) {
      // The timestamps are told while the fence handle is still valid; the release on the next
      // step ends its life.
      timestamps.retired(fence);
      SDL_ReleaseGPUFence(device, fence);
    }
    retirement_queue.clear();
  }
  timestamps.reset();
  effects_release_frame_textures(*this);
  for (auto* family : {&persistence, &phosphor, &exposure})
    for (EffectsHistorySlot& slot : *family) release_history(device, slot);
  release_texture(device, histogram);
  for (GpuBufferView& view : owned) release_buffer(device, view);
  release_buffer(device, backdrop);
  backdrop_cache.forget();
  // The bindings are borrowed handles, some belonging to other passes such as ScaleFX, so they are
  // forgotten here rather than released.
  bindings = {};
  release_transfer(device, upload_buffer, upload_capacity);
  release_transfer(device, download_buffer, download_capacity);
  release_transfer(device, overlay_debug_download, overlay_debug_capacity);
  release_compute_pipeline(device, pipeline);
  release_compute_pipeline(device, dedither_pipeline);
  blur_pass.release_device();
  smaa_pass.release_device();
  scalefx_pass.release_device();
  // A zero size makes the next effects_resize build its textures instead of taking the early
  // return.
  width = height = scale = 0;
  device = nullptr;
  failed = false;  // a later device starts afresh
}

// Step C.1: the frame textures for a new size (history slots stay).
void effects_resize(SdlGpuEffects::Impl& impl, uint32_t w, uint32_t h, uint32_t s) {
  if (impl.width == w && impl.height == h && impl.scale == s) return;
  effects_release_frame_textures(impl);
  // The size stays zero until every texture exists. If a creation throws, the next call with the
  // same size does not mistake the half-built set for a finished one.
  impl.width = impl.height = impl.scale = 0;
  SDL_GPUDevice* d = impl.device;
  for (SDL_GPUTexture*& texture : impl.frames) texture = effects_texture(d, kEffectsRgba8, w, h);
  for (SDL_GPUTexture*& texture : impl.dummy_read)
    texture = effects_texture(d, kEffectsRgba8, 1, 1);
  // Slot 1 is float because stages 7 to 11 write the float bloom textures through write1; the
  // other slots take 8-bit images.
  const std::array<SDL_GPUTextureFormat, 4> formats{kEffectsRgba8, kEffectsRgba32f, kEffectsRgba8,
                                                    kEffectsRgba8};
  for (size_t i = 0; i < formats.size(); ++i)
    impl.dummy_write[i] = effects_texture(d, formats[i], 1, 1);
  impl.width = w;
  impl.height = h;
  impl.scale = s;
}

// Step C.3: one family's slots: released when inactive (unless kept), else the eye's slot sized.
void effects_history_family(SdlGpuEffects::Impl& impl, std::array<EffectsHistorySlot, 3>& family,
                            bool active, bool keep, uint32_t eye, bool exposure) {
  if (!active) {
    if (!keep) {
      for (EffectsHistorySlot& slot : family) release_history(impl.device, slot);
      if (exposure) release_texture(impl.device, impl.histogram);
    }
    return;
  }
  // Eye numbers above 2 share the last slot: eye 5 uses slot 2.
  EffectsHistorySlot& slot = family[std::min<uint32_t>(eye, 2)];
  // Only the slot of the eye being drawn is checked, so the others may keep an older size until
  // their turn. A changed size drops the stored images and the valid mark together, so old history
  // is not blended into a new frame.
  if (slot.width != impl.width || slot.height != impl.height || slot.scale != impl.scale) {
    for (SDL_GPUTexture*& texture : slot.textures) release_texture(impl.device, texture);
    slot.valid = false;
  }
  slot.width = impl.width;
  slot.height = impl.height;
  slot.scale = impl.scale;
  // Exposure history is a single texel per texture, while the other families keep a full frame.
  const uint32_t side_x = exposure ? 1 : impl.width;
  const uint32_t side_y = exposure ? 1 : impl.height;
  for (SDL_GPUTexture*& texture : slot.textures)
    if (texture == nullptr) texture = effects_texture(impl.device, kEffectsRgba32f, side_x, side_y);
  if (exposure && impl.histogram == nullptr) {
    // One row per block of 32 x 32 pixels, rounded up at the edges. A 1920 x 1080 frame gives 60 x
    // 34 = 2040 rows of 64 texels.
    const uint32_t blocks = ((impl.width + 31) / 32) * ((impl.height + 31) / 32);
    impl.histogram = effects_texture(impl.device, kEffectsRgba32f, 64, blocks);
  }
}

// Step C.4.
void effects_optional_textures(SdlGpuEffects::Impl& impl, const GpuEffectSettings& s) {
  // Each texture is made when first needed and then kept, even if its setting is switched off,
  // until the frame textures are released. The null tests keep a repeated call from leaking the
  // earlier one.
  const uint32_t w = impl.width, h = impl.height, sc = impl.scale;
  const bool overlay = effects_subtractive_overlay_present(s);
  if ((s.filter != 0 || overlay) && impl.base_image == nullptr)
    impl.base_image = effects_texture(impl.device, kEffectsRgba8, w / sc, h / sc);
  const bool layer_output = s.bloom_layer_output != nullptr || s.model_layer_output != nullptr;
  if ((layer_output || (s.filter != 0 && overlay)) && impl.filtered_image == nullptr)
    impl.filtered_image = effects_texture(impl.device, kEffectsRgba8, w, h);
  if (effects_bloom_on(s)) {
    if (impl.split_base == nullptr)
      impl.split_base = effects_texture(impl.device, kEffectsRgba8, w, h);
    if (impl.split_glow == nullptr)
      impl.split_glow = effects_texture(impl.device, kEffectsRgba8, w, h);
    // Bloom works at half the unscaled size, rounded up. At scale 4 a width of 1280 gives 1287 / 8
    // = 160, and 1284 gives 1291 / 8 = 161.
    const uint32_t bw = (w + 2 * sc - 1) / (2 * sc), bh = (h + 2 * sc - 1) / (2 * sc);
    for (SDL_GPUTexture*& texture : impl.bloom)
      if (texture == nullptr) texture = effects_texture(impl.device, kEffectsRgba32f, bw, bh);
  }
}

// The sum is worked out from texel counts and formats, so driver padding and alignment are not in
// it.
uint64_t SdlGpuEffects::Impl::texture_payload_bytes() const {
  const uint64_t pixels = uint64_t{width} * height;
  // The scale is zero after a release, so it is raised to 1 to keep the divisions below valid.
  const uint64_t s = std::max<uint32_t>(scale, 1);
  uint64_t total = 0;
  for (const SDL_GPUTexture* texture : frames) total += texture != nullptr ? pixels * 4 : 0;
  // Ten one-texel dummies: six reads of 4 bytes, then writes of 4, 16, 4 and 4, which makes 52
  // bytes.
  if (dummy_read[0] != nullptr) total += 6 * 4 + 4 + 16 + 4 + 4;
  if (base_image != nullptr) total += (width / s) * (height / s) * 4;
  for (const SDL_GPUTexture* texture : {filtered_image, split_base, split_glow, capture})
    total += texture != nullptr ? pixels * 4 : 0;
  const uint64_t bloom_texels = ((width + 2 * s - 1) / (2 * s)) * ((height + 2 * s - 1) / (2 * s));
  for (const SDL_GPUTexture* texture : bloom) total += texture != nullptr ? bloom_texels * 16 : 0;
  // The slot's own size is used, because a slot not drawn since a resize still holds images of the
  // old size.
  for (const auto* family : {&persistence, &phosphor})
    for (const EffectsHistorySlot& slot : *family)
      for (const SDL_GPUTexture* texture : slot.textures)
        total += texture != nullptr ? uint64_t{slot.width} * slot.height * 16 : 0;
  for (const EffectsHistorySlot& slot : exposure)
    for (const SDL_GPUTexture* texture : slot.textures) total += texture != nullptr ? 16 : 0;
  if (histogram != nullptr) total += 64 * (((width + 31) / 32) * ((height + 31) / 32)) * 16;
  for (const SDL_GPUTexture* texture : overlay_debug) total += texture != nullptr ? pixels * 4 : 0;
  return total;
}

}  // namespace zorvane::render
