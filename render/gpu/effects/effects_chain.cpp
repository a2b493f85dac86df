// The chain of one frame (steps B to J): pacing, textures, parameters, staging, and the
// recording of every stage in its order, up to the submission.
#include <SDL3/SDL_gpu.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/effects/effects_checks.h"
#include "render/gpu/effects/effects_sequences.h"
#include "render/gpu/effects/effects_state.h"

namespace zorvane::render {

namespace {

using EffectsClock = std::chrono::steady_clock;

// Fractions of a microsecond are cut off, not rounded: 1999 ns counts as 1.
int64_t chain_microseconds(EffectsClock::time_point from, EffectsClock::time_point to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// Blocks without a timeout until the fence signals, and throws when the wait itself fails.
void wait_fence(SDL_GPUDevice* device, SDL_GPUFence* fence) {
  require(SDL_WaitForGPUFences(device, true, &fence, 1));
}

// Step B.
void pace_submissions(SdlGpuEffects::Impl& impl, bool ordered) {
  // The newest fence goes to the back, so the queue stays sorted from oldest to newest and the
  // loop can stop at the first one still pending.
  if (impl.last_fence != nullptr) impl.retirement_queue.push_back(impl.last_fence);
  impl.last_fence = nullptr;
  std::vector<SDL_GPUFence*>& queue = impl.retirement_queue;
  while (!queue.empty()) {
    SDL_GPUFence* oldest = queue.front();
    // Unordered pacing waits for every fence. Ordered pacing waits only while more than two are
    // queued, then merely polls: with four queued it blocks on the two oldest, then queries the
    // third and leaves the loop if that one has not signalled.
    if (!ordered || queue.size() > 2) {
      wait_fence(impl.device, oldest);
    } else if (!SDL_QueryGPUFence(impl.device, oldest)) {
      break;
    }
    // The timestamps must see the fence before it is released, as the handle is invalid
    // afterwards. It leaves the queue last, so a wait that throws keeps it queued and still owned.
    impl.timestamps.retired(oldest);
    SDL_ReleaseGPUFence(impl.device, oldest);
    queue.erase(queue.begin());
  }
}

// Step C.
void prepare_textures(SdlGpuEffects::Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  effects_resize(impl, f.frame->width, f.frame->height, f.frame->scale);
  // Forgets the previous frame's result, which read_result would otherwise download as if it
  // belonged to this frame.
  impl.resident_ready = false;
  impl.resident_result = nullptr;
  effects_history_family(impl, impl.persistence, effects_persistence_active(s), s.keep_persistence,
                         s.eye_slot, false);
  effects_history_family(impl, impl.phosphor, effects_phosphor_active(s), s.keep_phosphor,
                         s.eye_slot, false);
  effects_history_family(impl, impl.exposure, effects_exposure_active(s), s.keep_exposure,
                         s.eye_slot, true);
  effects_optional_textures(impl, s);
  f.overlay_capture = effects_prepare_overlay_capture(impl, s);
}

// Step D: the parameters every stage starts from, and the scene block.
void prepare_parameters(SdlGpuEffects::Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  EffectsStageSettings& p = f.parameters;
  // Starting from defaults matters because the surface window and the shadow fields below are
  // written only in some branches; values from an earlier frame must not show through.
  p = EffectsStageSettings{};
  const uint32_t w = impl.width, h = impl.height, sc = impl.scale;
  p.width = w;
  p.height = h;
  p.scale = sc;
  p.hdr = s.hdr;
  p.chromatic = s.chromatic;
  p.smoothing = s.smoothing;
  p.model_effect = s.model_effect;
  p.world_effect = s.world_effect;
  p.model_intensity = s.model_intensity;
  p.world_intensity = s.world_intensity;
  p.aa = s.aa;
  p.bloom_model = s.bloom_model;
  p.bloom_world = s.bloom_world;
  // Half the logical size, rounded up so that a partial block at the edge still gets a bloom
  // pixel: a width of 641 at scale 2 gives (641 + 3) / 4 = 161.
  p.bloom_width = (w + 2 * sc - 1) / (2 * sc);
  p.bloom_height = (h + 2 * sc - 1) / (2 * sc);
  p.filter = s.filter;
  p.highlight_filter = s.highlight_filter;
  p.overlay_filter = s.overlay_filter ? 1 : 0;
  p.shadow_width = s.shadow_width;
  p.shadow_height = s.shadow_height;
  p.shadow_y = s.shadow_y;

  impl.scene = EffectsSceneSettings{};
  impl.scene.scene_camera = s.scene.camera;
  // Flattens the three rows of each item into one array, so item 5 fills entries 15 to 17.
  for (size_t i = 0; i < SceneFxFrame::kMaxItems; ++i)
    for (size_t row = 0; row < 3; ++row) impl.scene.scene_data[i * 3 + row] = s.scene.items[i][row];
  impl.scene.depth_modes = {s.depth_modes, 0, 0, 0};
  impl.scene.depth_camera = s.depth_camera;

  // D.2: the surface window.
  f.upload_surfaces = false;
  // A resident frame brings its own surfaces, so nothing is uploaded and the window is the whole
  // image less a border of one pixel.
  if (f.resident != nullptr) {
    p.lighting = s.lighting;
    p.surface_width = w;
    p.surface_height = h;
    p.reserved = 1;
    p.minimum_x = 1;
    p.minimum_y = 1;
    p.maximum_x = static_cast<int32_t>(w) - 1;
    p.maximum_y = static_cast<int32_t>(h) - 1;
  } else {
    // CPU surfaces are set up only when some feature reads them; if they are missing or unusable,
    // lighting stays at its default even when the settings ask for it.
    const bool wanted = s.lighting != 0 || s.model_layer_output != nullptr ||
                        s.resident_reflection.buffer != nullptr || s.scene.camera[3] > 0.0F ||
                        (s.depth_modes & 15) != 0;
    if (wanted && effects_surfaces_usable(s.model_surfaces)) {
      const SurfaceBuffer& surfaces = *s.model_surfaces;
      const int64_t ox = s.surface_offset[0], oy = s.surface_offset[1];
      p.lighting = s.lighting;
      p.surface_width = surfaces.width;
      p.surface_height = surfaces.height;
      p.surface_x = s.surface_offset[0];
      p.surface_y = s.surface_offset[1];
      // The dirty rectangle is shifted by the offset in 64 bits, so the sum cannot overflow, then
      // clamped to the frame. With a width of 640, a span of 0 to 700 shifted by -10 becomes 1 to
      // 639. A rectangle wholly outside the frame ends with its minimum above its maximum.
      p.minimum_x = static_cast<int32_t>(std::max<int64_t>(surfaces.dirty_x0 + ox, 1));
      p.minimum_y = static_cast<int32_t>(std::max<int64_t>(surfaces.dirty_y0 + oy, 1));
      p.maximum_x = static_cast<int32_t>(std::min<int64_t>(surfaces.dirty_x1 + ox, w - 1));
      p.maximum_y = static_cast<int32_t>(std::min<int64_t>(surfaces.dirty_y1 + oy, h - 1));
      f.upload_surfaces = true;
    }
  }
  // D.5: shadows.
  if (s.resident_shadow.buffer != nullptr)
    p.shadow_enabled = s.resident_shadow.reserved == 0 ? 2 : 3;
  else if (s.shadow_mask != nullptr)
    p.shadow_enabled = 1;
  // The value so far names the source: 1 for the CPU mask, 2 for a resident buffer with one u32
  // per texel, 3 for one with packed rows. Scale bits are added only when there is a source, so 0
  // keeps meaning no shadows.
  if (p.shadow_enabled != 0) p.shadow_enabled |= effects_shadow_scale_bits(s);
}

// Step G's input routing and the route trace.
void route_input(SdlGpuEffects::Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  const EffectsSwitches& sw = impl.switches;
  // Borrowing needs a resident frame and a request from either side; the copy_input switch
  // overrides both requests.
  f.borrowed = f.resident != nullptr && (impl.borrow_input || sw.borrow_input) && !sw.copy_input;
  const bool split = s.bloom_layer_output != nullptr || s.model_layer_output != nullptr;
  f.separate_capture = split || sw.separate_capture;
  // The view is rebuilt from the owned textures each frame, so a texture borrowed last time does
  // not linger. Only the view's entry is replaced; impl.frames keeps the owned one.
  impl.frame_view = impl.frames;
  if (f.borrowed) impl.frame_view[0] = f.resident->texture;
  impl.cur = 0;
  if (!sw.copy_result_trace) return;
  const int capture = s.base_output == nullptr ? 0 : (f.separate_capture ? 1 : 2);
  // Packs the route into one number to compare with the last one traced: bit 0 resident, bit 1
  // borrowed, bits 2 and 3 the capture kind, bit 4 split. A resident, borrowed frame with an owned
  // capture gives 1 + 2 + 8 = 11. A line is printed only when this number changes.
  const int32_t route =
      (f.resident != nullptr ? 1 : 0) | (f.borrowed ? 2 : 0) | (capture << 2) | (split ? 16 : 0);
  if (route == impl.copy_route) return;
  impl.copy_route = route;
  static constexpr const char* kCaptureNames[] = {"none", "separate", "owned"};
  std::fprintf(stderr, "effects-copy-route: resident=%d input=%s capture=%s split=%d\n",
               f.resident != nullptr ? 1 : 0, f.borrowed ? "borrowed" : "copied",
               kCaptureNames[capture], split ? 1 : 0);
}

// Each call must be paired with submit_recording or stage_barrier, which close the timestamp slot
// and hand the command buffer over.
void begin_recording(SdlGpuEffects::Impl& impl) {
  impl.command_buffer = SDL_AcquireGPUCommandBuffer(impl.device);
  require(impl.command_buffer != nullptr);
  impl.timestamp_slot = impl.timestamps.begin(impl.device, impl.command_buffer, 0);
}

// Submits the open command buffer; its fence becomes the last one.
void submit_recording(SdlGpuEffects::Impl& impl) {
  // The end timestamp has to be recorded before submission, since a submitted command buffer takes
  // no more commands.
  impl.timestamps.end(impl.timestamp_slot, impl.command_buffer);
  SDL_GPUCommandBuffer* commands = impl.command_buffer;
  // Cleared before submitting, so a failure that throws leaves no handle to a buffer already given
  // away.
  impl.command_buffer = nullptr;
  impl.timestamp_slot = -1;
  // An earlier fence still held (a read-back's submission follows the frame's) is retired later.
  if (impl.last_fence != nullptr) impl.retirement_queue.push_back(impl.last_fence);
  impl.last_fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  require(impl.last_fence != nullptr);
}

// Step H.13: the submission split before the style stages.
void stage_barrier(SdlGpuEffects::Impl& impl) {
  impl.timestamps.end(impl.timestamp_slot, impl.command_buffer);
  SDL_GPUCommandBuffer* commands = impl.command_buffer;
  impl.command_buffer = nullptr;
  impl.timestamp_slot = -1;
  // The unfenced split is taken only when the timestamps hold no state, because they are retired
  // through a fence.
  if (impl.switches.stage_barrier_unfenced && !impl.timestamps.has_state()) {
    require(SDL_SubmitGPUCommandBuffer(commands));
  } else {
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    require(fence != nullptr);
    // The outcome is checked only after the fence has been retired and released, so a failed wait
    // does not leak it. This fence never enters the retirement queue.
    const bool waited = SDL_WaitForGPUFences(impl.device, true, &fence, 1);
    impl.timestamps.retired(fence);
    SDL_ReleaseGPUFence(impl.device, fence);
    require(waited);
  }
  begin_recording(impl);
}

}  // namespace

// Runs one frame. Pacing, textures, parameters and staging come before the command buffer is
// acquired, so a throw during preparation leaves none open. Uploads are recorded first, since the
// stages after them read that data.
void SdlGpuEffects::Impl::apply(EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  const auto start = EffectsClock::now();
  if (!s.motion_blur) blur_pass.release_device();
  pace_submissions(*this, ordered);
  const auto paced = EffectsClock::now();
  prepare_textures(*this, f);
  prepare_parameters(*this, f);
  effects_prepare_staging(*this, f);
  f.bloom = effects_bloom_on(s);

  begin_recording(*this);
  const auto prepared = EffectsClock::now();
  route_input(*this, f);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
  require(copy != nullptr);
  effects_record_uploads(*this, f, copy);
  SDL_EndGPUCopyPass(copy);

  effects_record_early_stages(*this, f);
  if (switches.stage_barrier && effects_environment_active(s) && f.bloom) stage_barrier(*this);
  effects_record_late_stages(*this, f);
  effects_record_output(*this, f);

  // The capture's download has to go into this command buffer before it is submitted; the files
  // are written at the end, once the data can be read.
  if (f.overlay_capture) effects_download_overlay_capture(*this);
  const auto encoded = EffectsClock::now();
  submit_recording(*this);
  // Reached only when the submission did not throw, so a failed frame is not remembered as having
  // delivered its backdrop.
  effects_remember_backdrop(*this, f);
  if (ordered && !ordered_traced && (switches.trace_gpu || switches.stereo_result)) {
    std::fprintf(stderr, "effects-ordered-queue: submitted\n");
    ordered_traced = true;
  }
  if (switches.pass_cost) {
    const auto submitted = EffectsClock::now();
    std::fprintf(stderr,
                 "gpu-effects-cost-us wait=%lld prepare=%lld encode=%lld submit=%lld upload=%u\n",
                 static_cast<long long>(chain_microseconds(start, paced)),
                 static_cast<long long>(chain_microseconds(paced, prepared)),
                 static_cast<long long>(chain_microseconds(prepared, encoded)),
                 static_cast<long long>(chain_microseconds(encoded, submitted)), last_upload_bytes);
  }
  // Saving waits for the GPU, so it stays after the cost line and does not distort the timings.
  if (f.overlay_capture) effects_save_overlay_capture(*this);
}

// Drains the queue, including the last submission; afterwards no fence is held.
void effects_wait_submissions(SdlGpuEffects::Impl& impl) {
  pace_submissions(impl, false);
}

// Step K: waits for everything, then copies the download buffer's region at `offset`.
void effects_read_download(SdlGpuEffects::Impl& impl, uint32_t offset, std::vector<uint8_t>& out) {
  // The wait must come before mapping, because the buffer holds the picture only once the GPU has
  // finished the copy.
  effects_wait_submissions(impl);
  const size_t bytes = size_t{impl.width} * impl.height * 4;
  const auto* mapped = static_cast<const uint8_t*>(
      SDL_MapGPUTransferBuffer(impl.device, impl.download_buffer, false));
  require(mapped != nullptr);
  out.resize(bytes);
  std::memcpy(out.data(), mapped + offset, bytes);
  SDL_UnmapGPUTransferBuffer(impl.device, impl.download_buffer);
}

// When the result is still in a texture, an extra submission downloads it to offset 0 first.
// Clearing the flag lets a second call read the same buffer again without another download;
// without the flag, the buffer is read as it stands.
void SdlGpuEffects::Impl::read_result(std::vector<uint8_t>& rgba) {
  if (resident_ready) {
    const uint32_t bytes = width * height * 4;
    if (download_capacity < bytes)
      transfer(device, download_buffer, download_capacity, bytes,
               SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD);
    begin_recording(*this);
    effects_download(*this, resident_result, 0);
    submit_recording(*this);
    resident_ready = false;
  }
  effects_read_download(*this, 0, rgba);
}

}  // namespace zorvane::render
