/*
 * Records the compute passes that turn clipped faces into blocks of coverage records and then turn
 * records into multisampled pixels resolved to an RGBA texture. The buffers from `pack_faces` have
 * the form `enqueue` takes with `packed_faces` set, so packing comes first when both are used. The
 * sample buffer in `Impl` links successive `enqueue` calls: a call with `retain` leaves its
 * samples there, `sample_output` describes them, and a later `enqueue` or `resolve_scene`
 * continues from them. Inputs are checked by throwing inside `status_.run` before any pass is
 * begun, so rejected input records nothing and gives an empty result.
 */
#include "render/gpu/geometry/gpu_msaa.h"

#include <cmath>
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/storage_binding.h"
#include "shaders/geometry/msaa_pack_shader.h"
#include "shaders/geometry/msaa_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kMsaaNoFormat = "MSAA requires compute shaders";
constexpr const char* kMsaaInvalidInputs = "Invalid MSAA inputs";
constexpr const char* kMsaaOwnedSamples = "MSAA resolve requires owned indexed samples";
constexpr const char* kMsaaAliasedSamples = "Aliased MSAA continuation samples";
constexpr uint32_t kMsaaPackGroup = 32;
constexpr uint32_t kMsaaPixelGroup = 8;
// The coverage pass always binds a sample buffer for writing, so one of this token size exists
// even when the samples are not kept.
constexpr uint32_t kMsaaSmallSampleBuffer = 16;
// Reading is included because a buffer written by one pass is an input of a later one: the packed
// records, the face kinds and the retained samples.
constexpr SDL_GPUBufferUsageFlags kMsaaWrittenUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr SDL_GPUTextureUsageFlags kMsaaTargetUsage = SDL_GPU_TEXTUREUSAGE_SAMPLER |
                                                      SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                                                      SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE;

// Pushed byte for byte as uniform slot 0 of the pack pass, so field order and sizes have to agree
// with the shader's block.
struct MsaaPackSettings {
  uint32_t count = 0;
  uint32_t polygon_count = 0;
  uint32_t fractional = 0;
  // 0 with no order, 1 with a plain order buffer, 2 with a painter order, whose `first` and `tree`
  // then fill the two order fields below.
  uint32_t ordered = 0;
  std::array<float, 2> scale{};
  uint32_t order_first = 0;
  uint32_t order_tree = 0;
  uint32_t line_thickness = 0;
  uint32_t mask_offset = 0;
  uint32_t mask_stride = 0;
  uint32_t mask_height = 0;
  uint32_t mask_samples = 0;
  // Fills the block from 52 to 64 bytes, a whole number of 16-byte rows.
  uint32_t reserved[3] = {};
};

static_assert(sizeof(MsaaPackSettings) == 64);
static_assert(offsetof(MsaaPackSettings, scale) == 16);
static_assert(offsetof(MsaaPackSettings, mask_samples) == 48);

// Uniform slot 0 of the coverage pass, under the same layout rule as the pack settings. The flags
// are 32-bit words holding 0 or 1, because a C++ bool would not have the width of a shader word.
struct MsaaSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t count = 0;
  uint32_t samples = 0;
  uint32_t has_previous = 0;
  uint32_t retain_samples = 0;
  uint32_t texel_bytes = 0;
  uint32_t packed_faces = 0;
  uint32_t scene_layer = 0;
  uint32_t face_count = 0;
  uint32_t in_place = 0;
  uint32_t resolve_only = 0;
  uint32_t palette_entries = kMsaaPaletteEntries;
  uint32_t padding[3] = {};
};

static_assert(sizeof(MsaaSettings) == 64);
static_assert(offsetof(MsaaSettings, palette_entries) == 48);
static_assert(offsetof(MsaaSettings, scene_layer) == 32);

bool msaa_sample_count_valid(uint32_t samples) {
  return samples == 2 || samples == 4 || samples == 8;
}

// The finite test is needed beside the comparison because positive infinity would pass `factor >
// 0`.
bool msaa_scale_valid(float factor) {
  return std::isfinite(factor) && factor > 0.0f;
}

}  // namespace

// A height of 0 means no masks, and then the other three fields must be 0 too. Otherwise the masks
// take height x faces x stride x (samples + 1) bytes after the offset: 100 rows, 10 faces, a
// stride of 8 and 4 samples give 100 x 10 x 8 x 5 = 40,000. The face count is not bounded here;
// `pack_faces` checks it against `kMsaaFaceLimit` before calling.
bool msaa_mask_layout_valid(const GpuMsaaMaskLayout& layout, uint32_t faces) {
  if (layout.height == 0) return layout.offset == 0 && layout.stride == 0 && layout.samples == 0;
  if (layout.height > kMsaaMaskHeightLimit || layout.stride == 0 || layout.offset % 4 != 0 ||
      layout.stride % 4 != 0 || !msaa_sample_count_valid(layout.samples)) {
    return false;
  }
  // At most 8,192 x 16,384 x 2^32 x 9 before the offset: within 64 bits.
  const uint64_t bytes =
      uint64_t{layout.height} * faces * layout.stride * (uint64_t{layout.samples} + 1) +
      layout.offset;
  return bytes <= kMsaaMaskBytesLimit;
}

// For 1920 x 1080 at 4 samples the retained size is 1920 x 1080 x 8 x 4 = 66,355,200 bytes. The
// product is formed in 64 bits and compared before narrowing, since 8192 x 8192 at 8 samples comes
// to exactly 2^32, which a 32-bit result would turn into 0.
uint32_t msaa_sample_buffer_bytes(uint32_t width, uint32_t height, uint32_t samples, bool retain) {
  if (!retain) return kMsaaSmallSampleBuffer;
  const uint64_t bytes = uint64_t{width} * height * kMsaaSampleBytes * samples;
  // The samples are one storage binding.
  if (bytes > kMaxStorageBindingBytes) {
    throw std::length_error("MSAA sample allocation exceeds buffer limit");
  }
  return static_cast<uint32_t>(bytes);
}

// Owns every GPU object of the class, all made on `device`. Callers receive bare pointers to the
// target, records, kinds and samples and must not release them.
struct GpuMsaa::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* msaa = nullptr;
  SDL_GPUComputePipeline* pack = nullptr;
  SDL_GPUTexture* target = nullptr;
  SDL_GPUTexture* fallback = nullptr;  // 1 x 1 background
  GpuBufferView triangles;
  GpuBufferView kinds;
  // Faces that both `triangles` and `kinds` have room for; a smaller draw reuses them.
  uint32_t face_capacity = 0;
  SDL_GPUBuffer* samples = nullptr;
  // Exact size of `samples`, 0 while there is no buffer. `enqueue` compares it to decide on a new
  // allocation.
  uint32_t sample_bytes = 0;
  uint32_t retained = 0;  // sample count of the retained samples, 0 for none
  uint32_t width = 0;     // of the target
  uint32_t height = 0;
  // Whether the retained samples were made with a layer. A continuation must be of the same form,
  // and `resolve_scene` accepts only indexed ones.
  bool indexed = false;

  // Releases the objects on the device that made them, then resets every field, so capacities,
  // sizes and the retained count cannot outlive the buffers they describe. A second call finds a
  // null device and returns at once.
  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, msaa);
    release_compute_pipeline(device, pack);
    release_texture(device, target);
    release_texture(device, fallback);
    release_buffer(device, triangles);
    release_buffer(device, kinds);
    if (samples != nullptr) SDL_ReleaseGPUBuffer(device, samples);
    samples = nullptr;
    *this = Impl{};
  }
};

GpuMsaa::GpuMsaa()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("MSAA not initialized");
}

// `binding_` is declared after `impl_` and so is destroyed first; its callback would still find a
// live `impl_`, already emptied here.
GpuMsaa::~GpuMsaa() {
  impl_->release();
}

void GpuMsaa::release_device() {
  binding_.release();
  impl_->release();
}

// A different device, or one whose pipeline was never made, gets a fresh implementation.
GpuMsaa::Impl& GpuMsaa::bound(SDL_GPUDevice* device) {
  if (binding_.device() != device || impl_->msaa == nullptr) {
    binding_.release();
    impl_->release();
    binding_.bind(device);
    // Set before the first object is made, because `release` does nothing while the device is null
    // and would leave behind whatever was created before a failure.
    impl_->device = device;
    impl_->msaa = make_compute_pipeline(device, msaa_shader::blobs(), "msaa", kMsaaNoFormat);
    impl_->fallback = create_2d_texture(
        device, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
        SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, 1, 1);
    require(impl_->fallback != nullptr);
  }
  return *impl_;
}

// Checks the inputs, makes room for 128 records and one kind word per face, and records one
// dispatch over the faces. `order` and `painter_order` are alternatives and both may be null. The
// returned buffers are reused by the next call, so a caller must consume them before packing
// again.
GpuMsaaFaces GpuMsaa::pack_faces(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                 SDL_GPUBuffer* clipped, SDL_GPUBuffer* materials,
                                 SDL_GPUBuffer* order, uint32_t face_count, uint32_t polygon_count,
                                 bool fractional, std::array<float, 2> scale,
                                 const GpuSpanOrder* painter_order, uint32_t line_thickness,
                                 GpuMsaaMaskLayout mask_layout) {
  GpuMsaaFaces result;
  status_.run([&] {
    bool valid = device != nullptr && command_buffer != nullptr && clipped != nullptr &&
                 materials != nullptr && face_count >= 1 && face_count <= kMsaaFaceLimit &&
                 polygon_count != 0 && msaa_scale_valid(scale[0]) && msaa_scale_valid(scale[1]) &&
                 line_thickness >= 1 && line_thickness <= 4;
    // With no order of either kind there may be no more faces than polygons: 12 faces over 10
    // polygons are refused here, while an order lifts that limit.
    if (order == nullptr && painter_order == nullptr && face_count > polygon_count) valid = false;
    // A painter order excludes a plain one and must cover exactly this draw's faces. The end of
    // its range is added in 64 bits, since a first of 4,294,967,290 plus 10 faces would wrap to 4
    // in 32 bits and pass.
    if (painter_order != nullptr &&
        (order != nullptr || painter_order->ordered == nullptr ||
         painter_order->results == nullptr || painter_order->count != face_count ||
         uint64_t{painter_order->first} + painter_order->count > UINT32_MAX)) {
      valid = false;
    }
    if (!valid) throw std::invalid_argument("Invalid MSAA clipped-face inputs");
    if (!msaa_mask_layout_valid(mask_layout, face_count)) {
      throw std::invalid_argument("Invalid MSAA repeated-row mask layout");
    }
    Impl& impl = bound(device);
    SDL_GPUBuffer* const order_buffer = painter_order != nullptr ? painter_order->ordered : order;
    SDL_GPUBuffer* const results = painter_order != nullptr ? painter_order->results : nullptr;
    // A buffer this pass writes must not also be one it reads. The test runs before any growth,
    // while the pointers are still those an earlier call handed out.
    for (SDL_GPUBuffer* held : {impl.triangles.buffer, impl.kinds.buffer}) {
      if (held == nullptr) continue;
      if (held == clipped || held == materials || held == order_buffer || held == results) {
        throw std::invalid_argument("Aliased MSAA clipped-face inputs");
      }
    }
    // Made on first use, so a caller that only runs `enqueue` never creates the pack pipeline.
    if (impl.pack == nullptr) {
      impl.pack =
          make_compute_pipeline(device, msaa_pack_shader::blobs(), "msaa_pack", kMsaaNoFormat);
    }
    // At the limit of 16,384 faces the records take 16,384 x 128 x 96 = 201,326,592 bytes. The
    // capacity is raised only after both buffers have grown; if either step throws, the old value
    // stands and the next call tries again.
    if (impl.face_capacity < face_count) {
      grow_buffer(device, impl.triangles,
                  storage_binding_bytes(face_count, kMsaaRecordsPerFace * sizeof(MsaaTriangle),
                                        "MSAA coverage records"),
                  kMsaaWrittenUsage);
      grow_buffer(device, impl.kinds, face_count * 4, kMsaaWrittenUsage);
      impl.face_capacity = face_count;
    }

    MsaaPackSettings settings;
    settings.count = face_count;
    settings.polygon_count = polygon_count;
    settings.fractional = fractional ? 1 : 0;
    settings.ordered = painter_order != nullptr ? 2 : (order != nullptr ? 1 : 0);
    settings.scale = scale;
    settings.order_first = painter_order != nullptr ? painter_order->first : 0;
    settings.order_tree = painter_order != nullptr ? painter_order->tree : 0;
    settings.line_thickness = line_thickness;
    settings.mask_offset = mask_layout.offset;
    settings.mask_stride = mask_layout.stride;
    settings.mask_height = mask_layout.height;
    settings.mask_samples = mask_layout.samples;

    const SDL_GPUStorageBufferReadWriteBinding written[] = {
        written_buffer(impl.triangles.buffer, true), written_buffer(impl.kinds.buffer, true)};
    SDL_PushGPUComputeUniformData(command_buffer, 0, &settings, sizeof(settings));
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(command_buffer, nullptr, 0, written, 2);
    require(pass != nullptr);
    SDL_BindGPUComputePipeline(pass, impl.pack);
    // The pass binds four read slots whatever the draw uses. `clipped` fills the empty ones, and
    // `settings.ordered` tells the shader whether an order is present.
    SDL_GPUBuffer* const read[] = {clipped, materials,
                                   order_buffer != nullptr ? order_buffer : clipped,
                                   results != nullptr ? results : clipped};
    SDL_BindGPUComputeStorageBuffers(pass, 0, read, 4);
    SDL_DispatchGPUCompute(pass, static_cast<uint32_t>(work_groups(face_count, kMsaaPackGroup)), 1,
                           1);
    SDL_EndGPUComputePass(pass);

    // The count covers whole blocks, not records in use: 3 faces give 384. `enqueue` relies on
    // this multiple of 128 when `packed_faces` is set.
    result = {impl.triangles.buffer, impl.kinds.buffer, face_count * kMsaaRecordsPerFace, nullptr,
              0};
    status_.set("MSAA clipped faces packed resident");
    return true;
  });
  return result;
}

// Checks the arguments, decides how earlier samples are used, sizes the sample buffer and target,
// then records one dispatch over the pixels. Earlier samples are either read from another buffer
// or, for a retained layer continuation of this object's own samples, updated in place.
SDL_GPUTexture* GpuMsaa::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                 SDL_GPUTexture* background, SDL_GPUBuffer* triangles,
                                 SDL_GPUBuffer* palette, uint32_t width, uint32_t height,
                                 uint32_t triangle_count, uint32_t samples,
                                 const GpuMsaaSamples* previous, bool retain, SDL_GPUBuffer* texels,
                                 uint32_t texel_bytes, bool packed_faces, const GpuMsaaLayer* layer,
                                 uint32_t palette_entries) {
  // Cleared before any check, so after a failed call `sample_output` reports nothing instead of
  // samples that may be stale. `previous` is the caller's own description and keeps its values.
  impl_->retained = 0;
  SDL_GPUTexture* result = nullptr;
  status_.run([&] {
    // `triangles` may be null only for a layer with no records. The palette is required in every
    // case because it also fills the unused buffer slots further down.
    bool valid = device != nullptr && command_buffer != nullptr &&
                 (background != nullptr || layer != nullptr) &&
                 (triangle_count == 0 || triangles != nullptr) && width >= 1 &&
                 width <= kMsaaSideLimit && height >= 1 && height <= kMsaaSideLimit &&
                 palette != nullptr && (triangles != nullptr || layer != nullptr) &&
                 msaa_sample_count_valid(samples) && (texel_bytes == 0 || texels != nullptr) &&
                 palette_entries >= 1 && palette_entries <= kMsaaPaletteEntries &&
                 (!packed_faces || triangle_count % kMsaaRecordsPerFace == 0);
    // Kinds may be missing only when the layer stands for no faces. For packed records the counts
    // must agree: 256 records need a `face_count` of 2.
    if (layer != nullptr &&
        (layer->pixels == nullptr || (layer->face_count != 0 && layer->kinds == nullptr) ||
         (packed_faces && layer->face_count != triangle_count / kMsaaRecordsPerFace))) {
      valid = false;
    }
    if (!valid) throw std::invalid_argument(kMsaaInvalidInputs);
    Impl& impl = bound(device);
    if (background != nullptr && background == impl.target) {
      throw std::invalid_argument("Aliased MSAA background");
    }

    const bool indexed = layer != nullptr;
    const bool resolve_only = layer != nullptr && layer->resolve_only != 0;
    const bool own =
        previous != nullptr && impl.samples != nullptr && previous->samples == impl.samples;
    bool in_place = false;
    // A continuation needs the same device, size, sample count and form. The description returned
    // when nothing is retained fails here too, as its sample count is 0 and `samples` is already
    // known to be 2, 4 or 8.
    if (previous != nullptr && (previous->device != device || previous->width != width ||
                                previous->height != height || previous->sample_count != samples ||
                                previous->indexed != indexed || previous->samples == nullptr)) {
      throw std::invalid_argument("Mismatched MSAA continuation samples");
    }
    // With `retain` and a layer, own samples continue in place, and samples of another object are
    // accepted unless only a resolve is wanted. In the remaining cases own samples are refused,
    // because the pass would read and write one buffer through separate bindings.
    if (retain && layer != nullptr) {
      if (previous != nullptr && !own && resolve_only) {
        throw std::invalid_argument(kMsaaOwnedSamples);
      }
      if (own) {
        // The held buffer must have the full size for this picture, 9,830,400 bytes for 640 x 480
        // at 4 samples. This also ensures the allocation step below keeps the buffer instead of
        // replacing the samples about to be continued.
        if (impl.width != width || impl.height != height ||
            uint64_t{impl.sample_bytes} != uint64_t{width} * height * kMsaaSampleBytes * samples) {
          throw std::invalid_argument("Stale in-place MSAA continuation samples");
        }
        in_place = true;
      }
    } else if (own) {
      throw std::invalid_argument(kMsaaAliasedSamples);
    }
    if (resolve_only && previous == nullptr) throw std::invalid_argument(kMsaaOwnedSamples);
    if (impl.samples != nullptr) {
      for (SDL_GPUBuffer* input :
           {triangles, palette, texels, layer != nullptr ? layer->pixels : nullptr,
            layer != nullptr ? layer->kinds : nullptr}) {
        if (input == impl.samples) throw std::invalid_argument(kMsaaAliasedSamples);
      }
    }

    const uint32_t sample_bytes = msaa_sample_buffer_bytes(width, height, samples, retain);
    // The size must match exactly, so turning `retain` on or off replaces the buffer. Pointer and
    // size are cleared before creation; if that fails, the next call starts from an empty state.
    if (impl.samples == nullptr || impl.sample_bytes != sample_bytes) {
      if (impl.samples != nullptr) SDL_ReleaseGPUBuffer(device, impl.samples);
      impl.samples = nullptr;
      impl.sample_bytes = 0;
      const SDL_GPUBufferCreateInfo info{kMsaaWrittenUsage, sample_bytes, 0};
      impl.samples = SDL_CreateGPUBuffer(device, &info);
      require(impl.samples != nullptr);
      impl.sample_bytes = sample_bytes;
    }
    if (impl.target == nullptr || impl.width != width || impl.height != height) {
      release_texture(device, impl.target);
      // Zeroed until the new target exists, so the recorded size never describes a texture that
      // could not be made.
      impl.width = 0;
      impl.height = 0;
      impl.target = create_2d_texture(device, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
                                      kMsaaTargetUsage, width, height);
      require(impl.target != nullptr);
      impl.width = width;
      impl.height = height;
    }

    MsaaSettings settings;
    settings.width = width;
    settings.height = height;
    settings.count = triangle_count;
    settings.samples = samples;
    settings.has_previous = previous != nullptr ? 1 : 0;
    settings.retain_samples = retain ? 1 : 0;
    settings.texel_bytes = texel_bytes;
    settings.packed_faces = packed_faces ? 1 : 0;
    settings.scene_layer = layer != nullptr ? 1 : 0;
    settings.face_count = layer != nullptr ? layer->face_count : 0;
    settings.in_place = in_place ? 1 : 0;
    settings.resolve_only = resolve_only ? 1 : 0;
    settings.palette_entries = palette_entries;

    SDL_GPUStorageTextureReadWriteBinding target{};
    target.texture = impl.target;
    const SDL_GPUStorageBufferReadWriteBinding written = written_buffer(impl.samples, false);
    SDL_PushGPUComputeUniformData(command_buffer, 0, &settings, sizeof(settings));
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(command_buffer, &target, 1, &written, 1);
    require(pass != nullptr);
    SDL_BindGPUComputePipeline(pass, impl.msaa);
    SDL_GPUTexture* const read_texture = background != nullptr ? background : impl.fallback;
    SDL_BindGPUComputeStorageTextures(pass, 0, &read_texture, 1);
    // Every slot of the pass needs a buffer, and the palette is known not to be null. The counts
    // and flags in `settings` describe which inputs are real.
    auto or_palette = [palette](SDL_GPUBuffer* buffer) {
      return buffer != nullptr ? buffer : palette;
    };
    // The third slot takes earlier samples only when they lie in another buffer; in place they are
    // reached through the written binding.
    SDL_GPUBuffer* const read[] = {or_palette(triangles),
                                   palette,
                                   previous != nullptr && !in_place ? previous->samples : palette,
                                   or_palette(texels),
                                   or_palette(layer != nullptr ? layer->pixels : nullptr),
                                   or_palette(layer != nullptr ? layer->kinds : nullptr)};
    SDL_BindGPUComputeStorageBuffers(pass, 0, read, 6);
    // One group covers 8 x 8 pixels: 1920 x 1080 dispatches 240 x 135 groups.
    SDL_DispatchGPUCompute(pass, static_cast<uint32_t>(work_groups(width, kMsaaPixelGroup)),
                           static_cast<uint32_t>(work_groups(height, kMsaaPixelGroup)), 1);
    SDL_EndGPUComputePass(pass);

    // Set only once the pass is recorded, which is what makes the samples visible to
    // `sample_output`.
    impl.retained = retain ? samples : 0;
    impl.indexed = indexed;
    status_.set("MSAA coverage and resolve encoded");
    result = impl.target;
    return true;
  });
  return result;
}

// Runs `enqueue` with no triangles and a resolve-only layer on the samples held here. `retain`
// stays true, so they are updated in place and can be resolved again with other layer pixels.
SDL_GPUTexture* GpuMsaa::resolve_scene(SDL_GPUCommandBuffer* command_buffer,
                                       SDL_GPUBuffer* layer_pixels) {
  // A copy, needed because `enqueue` clears the retained count before it reads `previous`.
  const GpuMsaaSamples held = sample_output();
  if (held.sample_count == 0 || !held.indexed) {
    status_.set("No retained indexed MSAA coverage");
    return nullptr;
  }
  const GpuMsaaLayer layer{layer_pixels, nullptr, 0, 1};
  return enqueue(held.device, command_buffer, nullptr, nullptr, layer_pixels, held.width,
                 held.height, 0, held.sample_count, &held, true, nullptr, 0, false, &layer);
}

// Describes the samples of the last successful `enqueue` with `retain`, or gives an empty value
// whose sample count is 0. The buffer stays owned by this object, and the next `enqueue` may
// overwrite or replace it.
GpuMsaaSamples GpuMsaa::sample_output() const {
  const Impl& impl = *impl_;
  if (impl.retained == 0) return {};
  return {impl.device, impl.samples, impl.width, impl.height, impl.retained, impl.indexed};
}

}  // namespace zorvane::render
