// The recording primitives of the chain: one dispatch of the effects kernel, the ping-pong step
// over the frame pair, texture copies and downloads.
#include <SDL3/SDL_gpu.h>

#include <algorithm>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/effects/effect_pass.h"
#include "render/gpu/effects/effects_state.h"

namespace zorvane::render {

namespace {

// The result is a count of thread groups that must cover whatever the stage writes, not always the
// frame. Stages 7 to 11 write the bloom textures, whose size comes from the parameters, and 13 and
// 28 write the unscaled base image. The scale is a divisor here, so effects_resize must have set
// it first.
ImageGroups effects_groups(const SdlGpuEffects::Impl& impl, uint32_t stage,
                           const EffectsStageSettings& p) {
  const uint32_t w = impl.width, h = impl.height, s = impl.scale;
  if (stage >= 7 && stage <= 11) return image_groups(p.bloom_width, p.bloom_height);
  if (stage == 13 || stage == 28) return image_groups(w / s, h / s);
  if (stage == 36) return image_groups((w + 3) / 4, (h + 3) / 4);  // 8 x 8 groups of 32 pixels
  if (stage == 37) return {1, 1};
  return image_groups(w, h);
}

}  // namespace

// The stage number is written into the caller's settings, so one settings object can serve several
// dispatches in a row; each call overwrites the last number.
void effects_dispatch(SdlGpuEffects::Impl& impl, uint32_t stage, EffectsStageSettings& p,
                      const EffectsDispatchTextures& t) {
  p.stage = stage;
  SDL_GPUCommandBuffer* commands = impl.command_buffer;
  SDL_PushGPUComputeUniformData(commands, 0, &p, sizeof(p));
  SDL_PushGPUComputeUniformData(commands, 1, &impl.scene, sizeof(impl.scene));
  const ImageGroups groups = effects_groups(impl, stage, p);

  // An empty write slot gets the dummy of the same index, because effects_resize gives each dummy
  // the format of its slot; slot 1 is the float one.
  const std::array<SDL_GPUTexture*, 4> written{t.output, t.write1, t.write2, t.write3};
  std::array<SDL_GPUStorageTextureReadWriteBinding, 4> write_bindings{};
  for (size_t i = 0; i < written.size(); ++i)
    write_bindings[i].texture = written[i] != nullptr ? written[i] : impl.dummy_write[i];
  SDL_GPUComputePass* pass = begin_effect_pass(commands, write_bindings.data(), 4, nullptr, 0);
  SDL_BindGPUComputePipeline(pass, impl.pipeline);
  // The last three reads are bound for every stage that has them, whatever the caller asked for.
  // That is why the alias test matters: stage 13 writes base_image through write2, so read slot 3
  // must fall back to its dummy.
  std::array<SDL_GPUTexture*, 6> read{t.input,         t.read1,         t.read2,
                                      impl.base_image, impl.split_base, impl.split_glow};
  for (size_t i = 0; i < read.size(); ++i) {
    // A texture written by this dispatch is never also bound for reading, nor read twice.
    const auto earlier = read.begin() + static_cast<std::ptrdiff_t>(i);
    const bool aliased = read[i] != nullptr &&
                         (std::find(written.begin(), written.end(), read[i]) != written.end() ||
                          std::find(read.begin(), earlier, read[i]) != earlier);
    if (read[i] == nullptr || aliased) read[i] = impl.dummy_read[i];
  }
  SDL_BindGPUComputeStorageTextures(pass, 0, read.data(), static_cast<uint32_t>(read.size()));
  SDL_BindGPUComputeStorageBuffers(pass, 0, impl.bindings.data(),
                                   static_cast<uint32_t>(impl.bindings.size()));
  SDL_DispatchGPUCompute(pass, groups.x, groups.y, 1);
  SDL_EndGPUComputePass(pass);
}

// Callers fill only the extra reads and writes, since input and output are overwritten here. The
// flip comes after the dispatch, so the next step reads what this one wrote.
void effects_ping_pong(SdlGpuEffects::Impl& impl, uint32_t stage, EffectsStageSettings& p,
                       EffectsDispatchTextures t) {
  t.input = impl.frame_view[impl.cur];
  t.output = impl.frames[1 - impl.cur];
  effects_dispatch(impl, stage, p, t);
  effects_flip(impl);
}

void effects_flip(SdlGpuEffects::Impl& impl) {
  // The slot just read returns to the own texture: a borrowed input is read once, never written.
  impl.frame_view[impl.cur] = impl.frames[impl.cur];
  impl.cur = 1 - impl.cur;
}

// The copied area is the full frame, so neither texture may be smaller than it.
void effects_copy(SdlGpuEffects::Impl& impl, SDL_GPUTexture* from, SDL_GPUTexture* to) {
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(impl.command_buffer);
  require(copy != nullptr);
  SDL_GPUTextureLocation source{};
  source.texture = from;
  SDL_GPUTextureLocation target{};
  target.texture = to;
  SDL_CopyGPUTextureToTexture(copy, &source, &target, impl.width, impl.height, 1, false);
  SDL_EndGPUCopyPass(copy);
}

// This only records the copy; the bytes can be read once the submission has finished. The offset
// lets several planes share one buffer.
void effects_download(SdlGpuEffects::Impl& impl, SDL_GPUTexture* from, uint32_t offset) {
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(impl.command_buffer);
  require(copy != nullptr);
  SDL_GPUTextureRegion region{};
  region.texture = from;
  region.w = impl.width;
  region.h = impl.height;
  region.d = 1;
  SDL_GPUTextureTransferInfo target{};
  target.transfer_buffer = impl.download_buffer;
  target.offset = offset;
  SDL_DownloadFromGPUTexture(copy, &region, &target);
  SDL_EndGPUCopyPass(copy);
}

}  // namespace zorvane::render
