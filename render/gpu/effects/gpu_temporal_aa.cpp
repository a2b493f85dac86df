/*
 * Blends each frame with an accumulated history and, for a jittered frame, adds a second pass that
 * writes an un-jittered image. Two sets of history textures alternate: encode reads the one that
 * slot names and writes the other. enqueue only records the work and marks it pending; the caller
 * then calls commit to make the new set the history, or discard to drop the history. Until one of
 * them runs, a further enqueue is refused. A change of device or size builds a new Impl and so
 * starts without history.
 */
#include "render/gpu/effects/gpu_temporal_aa.h"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/image_pass.h"
#include "render/gpu/effects/temporal_frame_limit.h"
#include "shaders/effects/temporal_aa_shader.h"

namespace zorvane::render {

namespace {

// The uniform block of both TAA passes (std140).
struct TemporalAaBlock {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t reset_history = 0;
  uint32_t pass = 0;  // 0 accumulation, 1 un-jitter
  float history_weight = 0;
  float pad[3] = {};
  std::array<float, 4> projection{};
  std::array<float, 4> previous_z{};
  std::array<float, 4> jitter{};
};
// Four words, then history_weight with its padding, fill two 16-byte rows, so each float4 begins
// on a multiple of 16 as std140 demands: 32, 48 and 64, with 80 bytes in all.
static_assert(sizeof(TemporalAaBlock) == 80);
static_assert(offsetof(TemporalAaBlock, history_weight) == 16);
static_assert(offsetof(TemporalAaBlock, projection) == 32);
static_assert(offsetof(TemporalAaBlock, previous_z) == 48);
static_assert(offsetof(TemporalAaBlock, jitter) == 64);

bool taa_all_finite(const std::array<float, 4>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Everything enqueue refuses before it touches the GPU, in the order it reports it.
void check_taa_inputs(bool handles, const GpuTemporalAaSettings& settings, bool pending) {
  // pending refuses a second frame before commit or discard: it would read the old history and
  // overwrite the set that the pending frame was recorded into.
  if (!handles || !temporal_sides_fit(settings.width, settings.height) || pending) {
    throw std::runtime_error("Invalid or uncommitted TAA inputs");
  }
  if (!taa_all_finite(settings.projection)) throw std::runtime_error("Invalid TAA projection");
  if (!taa_all_finite(settings.previous_z)) throw std::runtime_error("Invalid TAA camera mapping");
  if (!taa_all_finite(settings.jitter)) throw std::runtime_error("Invalid TAA jitter");
  if (!std::isfinite(settings.history_weight))
    throw std::runtime_error("Invalid TAA history weight");
  // Comes after the finite test, since NaN == 0 is false and would slip past. Negative zero does
  // count as zero here.
  if (settings.projection[0] == 0 || settings.projection[1] == 0)
    throw std::runtime_error("Zero TAA focal length");
  // The motion buffer (a float4 per pixel) is the largest one the passes bind.
  storage_binding_bytes(uint64_t{settings.width} * settings.height, 16, "TAA motion");
}

}  // namespace

struct GpuTemporalAa::Impl {
  GpuStatus status;
  bool history_valid = false;
  bool pending = false;
  // The history set to read, 0 or 1. With slot 0 a frame reads set 0 and writes set 1; commit
  // turns slot to 1, and the next frame goes the other way.
  uint32_t slot = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // Has a meaning only while history_valid is true, which encode tests first.
  uint64_t committed_key = 0;
  uint64_t pending_key = 0;
  SDL_GPUComputePipeline* pipeline = nullptr;
  std::array<SDL_GPUTexture*, 2> history_color{};
  std::array<SDL_GPUTexture*, 2> history_meta{};
  SDL_GPUTexture* resolved = nullptr;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("TAA not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  // Also what a release of the whole device does: the history goes with the textures.
  void release_objects(SDL_GPUDevice* bound) {
    // slot and the keys may keep their values: without valid history the next frame resets, and
    // then either set can be the one to write.
    release_compute_pipeline(bound, pipeline);
    for (size_t k = 0; k < 2; ++k) {
      release_texture(bound, history_color[k]);
      release_texture(bound, history_meta[k]);
    }
    release_texture(bound, resolved);
    width = 0;
    height = 0;
    history_valid = false;
    pending = false;
  }

  bool matches(const SDL_GPUDevice* target, uint32_t w, uint32_t h) const {
    return device() == target && width == w && height == h;
  }

  // The size is recorded last: a failed initialisation is tried again by the next frame.
  void initialise(SDL_GPUDevice* target, uint32_t w, uint32_t h) {
    binding.bind(target);
    pipeline = make_compute_pipeline(target, temporal_aa_shader::blobs(), "temporal_aa",
                                     "TAA requires compute shaders");
    for (size_t k = 0; k < 2; ++k) {
      history_color[k] = make_image_texture(target, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, w, h);
      history_meta[k] = make_image_texture(target, SDL_GPU_TEXTUREFORMAT_R32G32_FLOAT, w, h);
    }
    resolved = make_image_texture(target, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, w, h);
    width = w;
    height = h;
  }

  SDL_GPUTexture* encode(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* color,
                         SDL_GPUBuffer* depth, SDL_GPUBuffer* motion, SDL_GPUBuffer* packed,
                         const GpuTemporalAaSettings& settings) {
    // Both history colours are bound in the accumulation pass, one read and one written, so color
    // may be neither. resolved is not compared, because the un-jitter pass that writes it does not
    // bind color.
    if (color == history_color[0] || color == history_color[1])
      throw std::runtime_error("Aliased TAA color input");
    const uint32_t current = slot;
    const uint32_t written = 1 - slot;
    // The || binds tighter than the ?:, so reset_history is 1 when there is no valid history or
    // when the key differs, for example 8 after a committed 7. The old history textures are bound
    // even then, so this flag alone marks their contents as not to be used.
    TemporalAaBlock block{
        .width = width,
        .height = height,
        .reset_history = !history_valid || committed_key != settings.history_key ? 1u : 0u,
        .pass = 0,
        .history_weight = settings.history_weight,
        .projection = settings.projection,
        .previous_z = settings.previous_z,
        .jitter = settings.jitter};
    const std::array<SDL_GPUBuffer*, 3> buffers{depth, motion, packed};
    const std::array<SDL_GPUTexture*, 3> accumulated_from{color, history_color[current],
                                                          history_meta[current]};
    const std::array<SDL_GPUTexture*, 2> accumulated_into{history_color[written],
                                                          history_meta[written]};
    record_image_pass(commands, pipeline, uniform_bytes(block),
                      {.read_textures = accumulated_from,
                       .read_buffers = buffers,
                       .written_textures = accumulated_into},
                      width, height);
    // Only the first two components decide. With {0.25, 0, 0, 0} resolved is filled and returned;
    // with zeros the accumulated texture itself is the result. In both cases the next frame's
    // history is the accumulated texture, not resolved.
    const bool jittered = settings.jitter[0] != 0 || settings.jitter[1] != 0;
    if (jittered) {
      // The un-jitter pass reads only its first texture and binds the current meta texture as
      // its second output without writing it: the shader's binding layout is the accumulation
      // pass's. Its unread history slot takes the current colour texture, since one texture
      // bound twice in a pass gets two layout transitions from SDL, the second one wrong.
      block.pass = 1;
      const std::array<SDL_GPUTexture*, 3> unjittered_from{
          history_color[written], history_color[current], history_meta[written]};
      const std::array<SDL_GPUTexture*, 2> unjittered_into{resolved, history_meta[current]};
      record_image_pass(commands, pipeline, uniform_bytes(block),
                        {.read_textures = unjittered_from,
                         .read_buffers = buffers,
                         .written_textures = unjittered_into},
                        width, height);
    }
    // Set after all recording, so a frame that threw on the way is not pending and commit will
    // ignore it.
    pending = true;
    pending_key = settings.history_key;
    status.set("TAA frame encoded");
    return jittered ? resolved : history_color[written];
  }
};

GpuTemporalAa::GpuTemporalAa() : impl_(std::make_unique<Impl>()) {}

GpuTemporalAa::~GpuTemporalAa() = default;

void* GpuTemporalAa::enqueue(void* device, void* command_buffer, void* color, void* depth,
                             void* motion, void* packed_pixels,
                             const GpuTemporalAaSettings& settings) {
  const bool handles = device != nullptr && command_buffer != nullptr && color != nullptr &&
                       depth != nullptr && motion != nullptr && packed_pixels != nullptr;
  // Runs before the Impl can be replaced, so a pending frame keeps its textures even when the new
  // call has another size. A refusal drops the history but leaves pending alone, so that frame
  // still needs commit or discard.
  if (!impl_->status.run([&] {
        check_taa_inputs(handles, settings, impl_->pending);
        return true;
      })) {
    impl_->history_valid = false;
    return nullptr;
  }
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  if (!impl_->matches(gpu, settings.width, settings.height)) {
    impl_.reset();  // the old textures and history go first
    impl_ = std::make_unique<Impl>();
  }
  Impl& impl = *impl_;
  SDL_GPUTexture* result = nullptr;
  const bool encoded = impl.status.run([&] {
    // A width of 0 marks an Impl without a full set of textures. One that matched goes straight to
    // encode and keeps its history.
    if (impl.width == 0) impl.initialise(gpu, settings.width, settings.height);
    result = impl.encode(static_cast<SDL_GPUCommandBuffer*>(command_buffer),
                         static_cast<SDL_GPUTexture*>(color), static_cast<SDL_GPUBuffer*>(depth),
                         static_cast<SDL_GPUBuffer*>(motion),
                         static_cast<SDL_GPUBuffer*>(packed_pixels), settings);
    return true;
  });
  // Recording may have stopped between the two passes, so the next frame starts over without
  // history.
  if (!encoded) impl.history_valid = false;
  return result;
}

// Call it once the recorded frame is certain to run, since the next frame reads what that one
// wrote. A second call finds pending false and does not flip slot back.
void GpuTemporalAa::commit() {
  Impl& impl = *impl_;
  if (!impl.pending) return;
  impl.slot = 1 - impl.slot;
  impl.committed_key = impl.pending_key;
  impl.history_valid = true;
  impl.pending = false;
}

// slot stays as it is, so the next frame writes into the same set again, with reset_history at 1.
void GpuTemporalAa::discard() {
  impl_->history_valid = false;
  impl_->pending = false;
}

void GpuTemporalAa::release_device() {
  // Drops a pending frame too, so a commit that comes later does nothing.
  impl_.reset();
  impl_ = std::make_unique<Impl>();
}

const std::string& GpuTemporalAa::status() const {
  return impl_->status.text();
}

}  // namespace zorvane::render
