/*
 * Turns a billboard draw into two steps recorded on one command buffer: a compute pass that writes
 * a span command per physical row, then the row-span rasteriser that paints those spans. The pose,
 * settings and texture are packed into one uniform block, with doubles split into words. The
 * rasteriser gets the span buffer, the texel buffer and, when a geometry plane is usable, a depth
 * projection in physical pixels. Motion settings are derived last, because they need the size and
 * depth buffer of the finished output. The pipeline and span buffer are kept between calls and
 * belong to the device bound by the latest draw.
 */
#include "render/gpu/geometry/gpu_billboard_pass.h"

#include <bit>
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/billboard_square.h"
#include "render/gpu/geometry/storage_binding.h"
#include "shaders/geometry/billboard_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kBillboardNoFormat = "GPU billboards require Vulkan or Metal";
// The shader exists as SPIR-V and Metal source only.
constexpr SDL_GPUShaderFormat kBillboardFormats[] = {SDL_GPU_SHADERFORMAT_SPIRV,
                                                     SDL_GPU_SHADERFORMAT_MSL};
constexpr SDL_GPUBufferUsageFlags kBillboardSpanUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr uint32_t kBillboardGroup = 64;
constexpr uint32_t kBillboardSpanBytes = 96;
// Sits above the low eight bits, so colour index 0 forced by a pose packs as 0x100 and stays
// distinct from 0, which means no override.
constexpr uint32_t kBillboardSilhouette = 0x100;  // the rasteriser's one-colour bit
// Together with the largest scale this bounds a physical side to 32767 * 10 = 327670, so the
// 32-bit products in draw_spans and the signed bounds of the uniform block cannot overflow.
constexpr uint32_t kBillboardFrameSide = 32767;   // logical pixels
constexpr uint32_t kBillboardLargestScale = 10;

// Splits the bit pattern, not the value, so nothing is rounded: 1.0 is 0x3FF0000000000000 and
// gives low 0 and high 0x3FF00000.
void billboard_double(double value, uint32_t& low, uint32_t& high) {
  const auto bits = std::bit_cast<uint64_t>(value);
  low = static_cast<uint32_t>(bits);
  high = static_cast<uint32_t>(bits >> 32);
}

// Records the span pass: `rows` commands into `spans`.
void record_billboard_spans(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* pipeline,
                            SDL_GPUBuffer* spans, const BillboardUniforms& uniforms,
                            uint32_t rows) {
  const uint64_t groups = work_groups(rows, kBillboardGroup);
  // Tested before the pass begins, so a throw leaves no open pass on the caller's command buffer,
  // and before the count is narrowed to 32 bits for the dispatch.
  if (groups > kMaxDispatchGroups) throw std::runtime_error("GPU billboard rows exceed dispatch");
  const SDL_GPUStorageBufferReadWriteBinding binding = written_buffer(spans, true);
  SDL_PushGPUComputeUniformData(commands, 0, &uniforms, sizeof(uniforms));
  SDL_GPUComputePass* pass = scene_counters::begin_compute_pass(commands, nullptr, 0, &binding, 1);
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, pipeline);
  SDL_DispatchGPUCompute(pass, static_cast<uint32_t>(groups), 1, 1);
  SDL_EndGPUComputePass(pass);
}

}  // namespace

BillboardUniforms billboard_uniforms(const RenderPose& pose, const RenderSettings& settings,
                                     const assets::TextureImage& texture, uint32_t width,
                                     uint32_t height) {
  BillboardUniforms u;
  const double camera[4] = {pose.x, pose.y, pose.z, settings.focal_length};
  const double view[4] = {pose.vanish[0], pose.vanish[1], static_cast<double>(pose.sprite_size),
                          static_cast<double>(settings.scale)};
  // Entry i of each array lands in component i of its group, so the order of the two arrays above
  // must match the layout described at BillboardUniforms.
  for (size_t i = 0; i < 4; ++i) {
    billboard_double(camera[i], u.camera_lo[i], u.camera_hi[i]);
    billboard_double(view[i], u.view_lo[i], u.view_hi[i]);
  }
  // The clip columns are copied unscaled, while width and height become physical. The product is
  // formed in 64 bits and then narrowed, which loses nothing within the limits draw_spans
  // enforces.
  u.bounds = {pose.clip_columns[0], pose.clip_columns[1],
              static_cast<int32_t>(uint64_t{width} * settings.scale),
              static_cast<int32_t>(uint64_t{height} * settings.scale)};
  // A flat pose with index 5 sends 0x105. The index is combined by OR, so it must stay below 0x100
  // to leave the silhouette bit meaningful.
  u.material = {texture.mask_x, texture.mask_y, settings.colour_base,
                pose.flat ? kBillboardSilhouette | pose.flat_index : 0U};
  return u;
}

struct GpuBillboardPass::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* pipeline = nullptr;
  GpuBufferView spans;  // kBillboardSpanBytes per physical row

  // Frees through the stored device and then clears it, so a repeated call returns at once. The
  // binding's callback, release_device and the destructor can therefore all lead here.
  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, pipeline);
    release_buffer(device, spans);
    device = nullptr;
  }
};

// The callback captures `this`, which stays valid because the class cannot be copied. impl_ is
// declared before binding_, so it exists before the callback is made and outlives the binding.
GpuBillboardPass::GpuBillboardPass()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {}

GpuBillboardPass::~GpuBillboardPass() {
  impl_->release();
}

void GpuBillboardPass::release_device() {
  binding_.release();
  impl_->release();
}

GpuRasterOutput GpuBillboardPass::enqueue(const GpuBillboardDraw& draw, GpuRaster& raster) {
  // Emptied before anything can throw, so a failed draw never leaves the motion of an earlier one
  // behind.
  if (draw.motion != nullptr) draw.motion->reset();
  const GpuRasterOutput output = draw_spans(draw, raster);
  // draw_spans has already rejected a null pose, null settings and a zero frame size, so the code
  // below dereferences and divides without testing them again.
  if (draw.motion == nullptr || draw.background != nullptr || draw.previous_pose == nullptr ||
      output.geometry_depth == nullptr || draw.shape == nullptr) {
    return output;
  }
  // Physical pixels per logical one, per axis: the output may have a size of its own.
  const std::array<double, 2> ratio = {
      static_cast<double>(output.width) / static_cast<double>(draw.width),
      static_cast<double>(output.height) / static_cast<double>(draw.height)};
  *draw.motion =
      billboard_motion_settings(*draw.shape, *draw.pose, *draw.previous_pose, *draw.settings,
                                output.width, output.height, ratio, draw.jitter);
  return output;
}

GpuRasterOutput GpuBillboardPass::draw_spans(const GpuBillboardDraw& draw, GpuRaster& raster) {
  // Runs before the device is bound, so a refused draw leaves the held pipeline and buffer as they
  // were. A texture needs its texel buffer, but the plane may be null.
  if (draw.device == nullptr || draw.command_buffer == nullptr || draw.pose == nullptr ||
      draw.settings == nullptr || draw.width == 0 || draw.width > kBillboardFrameSide ||
      draw.height == 0 || draw.height > kBillboardFrameSide || draw.settings->scale == 0 ||
      draw.settings->scale > kBillboardLargestScale ||
      (draw.texture != nullptr && draw.texels == nullptr)) {
    throw std::runtime_error("Invalid GPU billboard input");
  }
  // Must precede storing the new device, since the release callback frees the old resources
  // through the device still held in Impl.
  binding_.bind(draw.device);
  Impl& impl = *impl_;
  impl.device = draw.device;
  const RenderSettings& settings = *draw.settings;
  const uint32_t width = draw.width * settings.scale;
  const uint32_t rows = draw.height * settings.scale;
  GpuRowSpans spans{.width = width,
                    .height = rows,
                    .want_surfaces = draw.want_surfaces,
                    .mark_drawn = true,
                    .background = draw.background,
                    .output_size = draw.raster_size,
                    .jitter = draw.jitter,
                    .painter_policy = draw.painter_policy,
                    .allow_sparse = draw.allow_sparse,
                    .allow_box = draw.allow_box,
                    .allow_compact = draw.allow_compact};
  // Without a texture the span fields stay unset and no compute pass is recorded, so no pipeline
  // or span buffer is needed either.
  if (draw.texture == nullptr)
    return raster.enqueue_row_spans(draw.device, draw.command_buffer, spans);

  if (impl.pipeline == nullptr) {
    impl.pipeline = make_compute_pipeline(draw.device, billboard_shader::blobs(), "billboard",
                                          kBillboardNoFormat, kBillboardFormats);
  }
  grow_buffer(draw.device, impl.spans,
              storage_binding_bytes(rows, kBillboardSpanBytes, "GPU billboard spans"),
              kBillboardSpanUsage);
  const BillboardUniforms uniforms =
      billboard_uniforms(*draw.pose, settings, *draw.texture, draw.width, draw.height);
  // Recorded ahead of the rasteriser's work on the same command buffer, because the rasteriser
  // reads the spans this pass writes.
  record_billboard_spans(draw.command_buffer, impl.pipeline, impl.spans.buffer, uniforms, rows);

  // The plane is flat and faces the camera: every covered pixel lies at the pose's depth.
  const auto scale = static_cast<double>(settings.scale);
  // Focal length and vanishing point are scaled to physical pixels: at scale 4, a focal length of
  // 256 becomes 1024 and a vanishing x of 128 becomes 512. The struct must outlive the rasteriser
  // call, which receives its address.
  const GpuGeometryDepthInput depth{
      .planes = draw.plane,
      .plane_count = 1,
      .depth_projection = {static_cast<float>(settings.focal_length * scale),
                           static_cast<float>(settings.focal_length * scale),
                           static_cast<float>(draw.pose->vanish[0] * scale),
                           static_cast<float>(draw.pose->vanish[1] * scale)},
      .allows_resampling = true};
  spans.spans = impl.spans.buffer;
  spans.span_count = 1;
  spans.texels = draw.texels;
  spans.texel_bytes = draw.texel_bytes;
  // A focal length of 0 (in range) shows nothing, and the rasteriser takes no depths through a
  // projection without a positive focal length: the draw then goes without them.
  spans.depth = draw.plane != nullptr && depth.depth_projection[0] > 0 ? &depth : nullptr;
  return raster.enqueue_row_spans(draw.device, draw.command_buffer, spans);
}

}  // namespace zorvane::render
