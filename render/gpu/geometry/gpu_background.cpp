/*
 * Draws the background layers with compute shaders into a pixel buffer that this object owns and
 * returns to the caller. Each draw writes the picture state into a fixed-size block, copies it to
 * the GPU and dispatches over the output. Mode 2 uses a second pipeline in two phases that share a
 * scratch buffer, the other modes a single pass over 8 by 8 tiles. The order matters: the device
 * is bound and the buffers sized first, then the block is uploaded, then the passes read it.
 */
#include "render/gpu/geometry/gpu_background.h"

#include <cstring>
#include <optional>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/background_upload.h"
#include "render/gpu/geometry/storage_binding.h"
#include "render/layers/tunnel_margin.h"
#include "shaders/geometry/background2_shader.h"
#include "shaders/geometry/background_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kNoFormat = "No GPU background shader format";
constexpr uint32_t kScratchBytes = 64;
constexpr SDL_GPUBufferUsageFlags kWritten =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

}  // namespace

struct GpuBackground::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* background = nullptr;
  SDL_GPUComputePipeline* background2 = nullptr;
  GpuBufferView upload;
  GpuBufferView pixels;
  GpuBufferView scratch;
  SDL_GPUTransferBuffer* transfer_buffer = nullptr;
  uint32_t transfer_capacity = 0;
  // Raised by each successful enqueue and not reset by release(), so a number is not repeated when
  // the device changes.
  uint64_t generation = 0;
  TunnelMarginCache margins;

  void release() {
    if (device == nullptr) return;
    for (SDL_GPUComputePipeline** pipeline : {&background, &background2}) {
      if (*pipeline != nullptr) SDL_ReleaseGPUComputePipeline(device, *pipeline);
      *pipeline = nullptr;
    }
    for (GpuBufferView* view : {&upload, &pixels, &scratch}) release_buffer(device, *view);
    release_transfer(device, transfer_buffer, transfer_capacity);
    device = nullptr;
  }

  // The pipeline, upload buffer and transfer buffer are made as a set. If an earlier attempt
  // failed halfway, the missing one leads here to a release of the rest and a new start. `device`
  // is overwritten first, so anything made on another device must be gone already; enqueue calls
  // binding_.bind before this.
  void bind(SDL_GPUDevice* given) {
    device = given;
    if (background != nullptr && upload.buffer != nullptr && transfer_buffer != nullptr) return;
    // release() sets `device` to null, so the handle is kept across the call.
    SDL_GPUDevice* const keep = device;
    release();
    device = keep;
    background = make_compute_pipeline(device, background_shader::blobs(), "background", kNoFormat);
    grow_buffer(device, upload, kUploadBlockBytes, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    transfer(device, transfer_buffer, transfer_capacity, kUploadBlockBytes,
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  }

  // The margin fit when layer 2 of this draw continues a tunnel's walls with it (fitted only
  // then: a fit reads the whole map).
  const TunnelMargin* margin_for(const simulation::TaviPpuState& state,
                                 const GpuBackgroundSettings& settings,
                                 const BackgroundExtent& extent) {
    // A null result means no margin, and enqueue passes that on both to the upload block and to
    // the layer 2 uniforms. The pointer leads into the `margins` cache, so it is meant for the
    // current draw only. A fit with no valid bits counts as none.
    if (!continues_tunnel_walls(state, settings, extent)) return nullptr;
    const TunnelMargin& margin = margins.margin(state);
    return margin.valid_mask() != 0 ? &margin : nullptr;
  }

  void upload_block(SDL_GPUCommandBuffer* commands, const simulation::TaviPpuState& state,
                    const GpuBackgroundSettings& settings, const TunnelMargin* margin) {
    auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, transfer_buffer, true));
    require(mapped != nullptr);
    // Returns how much of the block was filled, and only that many bytes are copied. Map and
    // upload both cycle, so draws recorded earlier keep the state they were given.
    const uint32_t bytes =
        fill_background_upload(state, settings, margin, {mapped, kUploadBlockBytes});
    SDL_UnmapGPUTransferBuffer(device, transfer_buffer);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    require(copy != nullptr);
    scene_counters::upload_buffer(copy, {transfer_buffer, 0}, {upload.buffer, 0, bytes}, true);
    SDL_EndGPUCopyPass(copy);
  }

  template <typename Uniforms>
  void pass(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* pipeline,
            const Uniforms& uniforms, bool cycle, uint32_t groups_x, uint32_t groups_y) {
    const std::array<SDL_GPUStorageBufferReadWriteBinding, 2> written{
        written_buffer(pixels.buffer, cycle), written_buffer(scratch.buffer, cycle)};
    // The single-pass pipeline writes only the pixels. Its scratch entry may hold a null buffer,
    // because scratch is allocated on the first mode 2 draw, so the count keeps it from being
    // bound.
    const uint32_t written_count = pipeline == background ? 1 : 2;
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(commands, nullptr, 0, written.data(), written_count);
    require(pass != nullptr);
    SDL_BindGPUComputePipeline(pass, pipeline);
    SDL_BindGPUComputeStorageBuffers(pass, 0, &upload.buffer, 1);
    SDL_PushGPUComputeUniformData(commands, 0, &uniforms, sizeof(uniforms));
    SDL_DispatchGPUCompute(pass, groups_x, groups_y, 1);
    SDL_EndGPUComputePass(pass);
  }
};

GpuBackground::GpuBackground()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("GPU background unavailable");
}

GpuBackground::~GpuBackground() {
  impl_->release();
}

void GpuBackground::release_device() {
  binding_.release();
  impl_->release();
}

int GpuBackground::tunnel_ceiling_guard_page(const simulation::TaviPpuState& state) {
  return render::tunnel_ceiling_guard_page(state);
}

GpuRasterOutput GpuBackground::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                       const simulation::TaviPpuState& state, uint32_t width,
                                       uint32_t height, uint32_t scale,
                                       const GpuBackgroundSettings& settings) {
  // An extent that cannot be formed is rejected together with null handles, before any device
  // object is touched, and the caller gets an empty output.
  const std::optional<BackgroundExtent> extent = background_extent(width, height, scale, settings);
  if (!extent || device == nullptr || command_buffer == nullptr) {
    status_.set("Invalid GPU background input");
    return {};
  }
  GpuRasterOutput output;
  status_.run([&] {
    Impl& impl = *impl_;
    binding_.bind(device);
    impl.bind(device);
    grow_buffer(device, impl.pixels,
                storage_binding_bytes(uint64_t{width} * height, 4, "GPU background pixels"),
                kWritten);
    const TunnelMargin* margin = impl.margin_for(state, settings, *extent);
    impl.upload_block(command_buffer, state, settings, margin);
    if (settings.mode != 2) {
      // One group covers 8 by 8 pixels, so 1920 by 1080 takes 240 by 135 groups. The pass may
      // cycle the pixels because it needs nothing from the previous draw.
      impl.pass(command_buffer, impl.background, layer_uniforms(state, settings, *extent), true,
                static_cast<uint32_t>(work_groups(width, 8)),
                static_cast<uint32_t>(work_groups(height, 8)));
      status_.set("GPU background resident");
    } else {
      if (impl.background2 == nullptr) {
        impl.background2 =
            make_compute_pipeline(device, background2_shader::blobs(), "background2", kNoFormat);
      }
      grow_buffer(device, impl.scratch, kScratchBytes, kWritten);
      Background2Uniforms uniforms = layer2_uniforms(state, settings, *extent, margin != nullptr);
      // Phase 0 is a single group that runs before the columns and may cycle both written buffers,
      // as nothing in them has to survive from an earlier draw.
      uniforms.phase = 0;
      impl.pass(command_buffer, impl.background2, uniforms, true, 1, 1);
      uniforms.phase = 1;
      // A stereo parallax shows up to two more columns: the ones moved in at the edges.
      const uint32_t columns =
          extent->logical_width + (settings.stereo_sky_source_x != 0.0F ? 2U : 0U);
      // Cycling is off so that phase 1 sees the scratch data and pixels phase 0 left behind. Work
      // is split by logical columns, 64 to a group: 256 columns fill 4 groups, and the two extra
      // parallax columns need a fifth.
      impl.pass(command_buffer, impl.background2, uniforms, false,
                static_cast<uint32_t>(work_groups(columns, 64)), 1);
      status_.set("GPU BG2 resident");
    }
    // Filled only after all passes are recorded, so a failed draw returns an empty output and uses
    // up no generation. The pixel buffer stays owned here and the next enqueue writes it again.
    output = {.device = device,
              .pixels = impl.pixels.buffer,
              .width = width,
              .height = height,
              .generation = ++impl.generation};
    return true;
  });
  return output;
}

}  // namespace zorvane::render
