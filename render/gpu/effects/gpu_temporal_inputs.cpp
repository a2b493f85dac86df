/*
 * Records three independent compute passes that serve temporal reconstruction: a HUD restore, the
 * building of depth, motion and exposure textures, and an area downsample of them with a colour
 * texture. Each operation takes the Impl for its device from state_for, then validates, fetches
 * its pipeline, sizes its output textures, fills a uniform block and records, all inside
 * status.run, so that a throw leaves the result empty. Pipelines and textures are kept between
 * calls and reused while device and size stay the same. A returned texture is therefore
 * overwritten by the next call of the same operation, and released when that call changes the
 * size.
 */
#include "render/gpu/effects/gpu_temporal_inputs.h"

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
#include "shaders/effects/temporal_hud_shader.h"
#include "shaders/effects/temporal_inputs_shader.h"
#include "shaders/effects/temporal_resample_shader.h"

namespace zorvane::render {

namespace {

// These passes try Metal source before DXIL.
constexpr std::array<SDL_GPUShaderFormat, 3> kTemporalInputsFormats{
    SDL_GPU_SHADERFORMAT_SPIRV, SDL_GPU_SHADERFORMAT_MSL, SDL_GPU_SHADERFORMAT_DXIL};

// The uniform block of the HUD pass (std140).
struct TemporalHudBlock {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t preserve_artwork = 0;  // bit 0 preserve artwork, bit 1 blend artwork edges
  uint32_t protect_hud = 0;
};
// The struct is copied to the shader as raw bytes, so its size must be exactly one 16-byte std140
// row.
static_assert(sizeof(TemporalHudBlock) == 16);

// The uniform block of the inputs pass (std140).
struct TemporalInputsBlock {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t reset = 0;
  // Passed on as given even together with reset; the shader settles which of the two wins.
  uint32_t hold_still = 0;
  float near_plane = 0;
  float far_plane = 0;
  // Fills bytes 24 to 31, so that ground_enabled starts the next 16-byte row at 32. The four-float
  // arrays further down need such row starts in std140, and the asserts below pin them.
  float pad[2] = {};
  // With coverage mode 0 this holds 1 and with mode 1 it holds 2, so a zero block means that there
  // is no ground.
  uint32_t ground_enabled = 0;  // 0 none, else coverage mode + 1
  uint32_t ground_previous_valid = 0;
  std::array<float, 2> ground_jitter{};
  std::array<float, 4> ground_plane{};
  std::array<float, 4> projection{};
  std::array<float, 4> previous_projection{};
  std::array<std::array<float, 4>, 4> previous_rows{};
};
static_assert(sizeof(TemporalInputsBlock) == 160);
static_assert(offsetof(TemporalInputsBlock, near_plane) == 16);
static_assert(offsetof(TemporalInputsBlock, ground_enabled) == 32);
static_assert(offsetof(TemporalInputsBlock, ground_jitter) == 40);
static_assert(offsetof(TemporalInputsBlock, ground_plane) == 48);
static_assert(offsetof(TemporalInputsBlock, projection) == 64);
static_assert(offsetof(TemporalInputsBlock, previous_projection) == 80);
static_assert(offsetof(TemporalInputsBlock, previous_rows) == 96);

// The uniform block of the resample pass (std140).
struct TemporalResampleBlock {
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  uint32_t target_width = 0;
  uint32_t target_height = 0;
};
static_assert(sizeof(TemporalResampleBlock) == 16);

// False as soon as one element is NaN or infinite. The ground checks run this first, so their
// later comparisons work on finite numbers.
template <size_t N>
bool inputs_all_finite(const std::array<float, N>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// The ground inputs' refusals, in the order they are reported.
void check_ground_inputs(const TemporalGroundInputs& ground, const SDL_GPUBuffer* depth,
                         const SDL_GPUBuffer* motion) {
  // Coverage needs a buffer of its own, because depth and motion are bound beside it in the same
  // pass. In a reset frame motion may be null, which cannot equal the non-null coverage.
  if (ground.coverage == nullptr || ground.coverage == depth || ground.coverage == motion)
    throw std::runtime_error("Invalid terrain coverage");
  if (!inputs_all_finite(ground.plane) || !inputs_all_finite(ground.projection) ||
      !inputs_all_finite(ground.previous_projection)) {
    throw std::runtime_error("Invalid terrain projection");
  }
  if (!std::all_of(ground.previous_rows.begin(), ground.previous_rows.end(),
                   [](const std::array<float, 4>& row) { return inputs_all_finite(row); })) {
    throw std::runtime_error("Invalid terrain history");
  }
  // Only finiteness is asked of the jitter; no range is imposed.
  if (!inputs_all_finite(ground.jitter)) throw std::runtime_error("Invalid terrain jitter");
  const auto& rows = ground.previous_rows;
  // With row vectors, (x, y, z, 1) times these rows gives w = 0x + 0y + 0z + 1 = 1, so no
  // perspective divide is needed. The comparison is exact: a last element of 0.9999 is refused.
  if (rows[0][3] != 0 || rows[1][3] != 0 || rows[2][3] != 0 || rows[3][3] != 1)
    throw std::runtime_error("Terrain history must be affine");
  // Only an exactly zero normal is refused. The normal need not have unit length, and the offset
  // in plane[3] may take any finite value.
  if (ground.plane[0] == 0 && ground.plane[1] == 0 && ground.plane[2] == 0)
    throw std::runtime_error("Terrain plane has no normal");
  // Elements 0 and 1 are the focal lengths and must be above zero in both views. Writing the test
  // as !(x > 0) turns away zero and negative values, and would turn away NaN too.
  if (!(ground.projection[0] > 0) || !(ground.projection[1] > 0) ||
      !(ground.previous_projection[0] > 0) || !(ground.previous_projection[1] > 0)) {
    throw std::runtime_error("Invalid terrain focal length");
  }
}

}  // namespace

// Everything that belongs to one device. Each of the three passes has its own pipeline, textures
// and recorded size, so using one pass neither allocates for nor disturbs the others.
struct GpuTemporalInputs::Impl {
  GpuStatus status;
  // The inputs pass and its textures.
  SDL_GPUComputePipeline* inputs_pipeline = nullptr;
  SDL_GPUTexture* depth = nullptr;
  SDL_GPUTexture* motion = nullptr;
  SDL_GPUTexture* exposure = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  // The HUD pass and its result.
  SDL_GPUComputePipeline* hud_pipeline = nullptr;
  SDL_GPUTexture* hud_result = nullptr;
  uint32_t hud_width = 0;
  uint32_t hud_height = 0;
  // The resample pass and its targets.
  SDL_GPUComputePipeline* resample_pipeline = nullptr;
  SDL_GPUTexture* resampled_color = nullptr;
  SDL_GPUTexture* resampled_depth = nullptr;
  SDL_GPUTexture* resampled_motion = nullptr;
  uint32_t resampled_width = 0;
  uint32_t resampled_height = 0;
  // Declared last, so the members its callback releases are initialised before it and outlive it.
  // The callback captures this, which is why Impl can be neither copied nor moved.
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("Temporal textures unavailable"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  // Works on the device handed in by the binding. The loops walk over addresses of the members, so
  // the release helpers receive the members themselves and not copies. Zeroing the sizes makes the
  // next size_ call allocate again.
  void release_objects(SDL_GPUDevice* bound) {
    for (SDL_GPUComputePipeline** pipeline :
         {&inputs_pipeline, &hud_pipeline, &resample_pipeline}) {
      release_compute_pipeline(bound, *pipeline);
    }
    for (SDL_GPUTexture** texture : {&depth, &motion, &exposure, &hud_result, &resampled_color,
                                     &resampled_depth, &resampled_motion}) {
      release_texture(bound, *texture);
    }
    width = height = hud_width = hud_height = resampled_width = resampled_height = 0;
  }

  // Returns the pipeline kept in slot, building it on first use; slot is a reference, so the new
  // pipeline lands in the member. This must run before any size_ method, because it binds the
  // device and those methods allocate on device().
  SDL_GPUComputePipeline* pipeline(SDL_GPUDevice* target, SDL_GPUComputePipeline*& slot,
                                   const ComputeShaderBlobs& blobs, const char* name,
                                   const char* no_format_message) {
    binding.bind(target);
    if (slot == nullptr) {
      slot = make_compute_pipeline(target, blobs, name, no_format_message, kTemporalInputsFormats);
    }
    return slot;
  }

  // Keeps the texture while the size is unchanged, otherwise replaces it. The recorded size is
  // zeroed before the allocation and set after it, so if the allocation throws, the next call sees
  // 0 x 0, matches no real size and tries again.
  void size_hud_result(uint32_t w, uint32_t h) {
    if (hud_result != nullptr && hud_width == w && hud_height == h) return;
    release_texture(device(), hud_result);
    hud_width = hud_height = 0;
    hud_result = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, w, h);
    hud_width = w;
    hud_height = h;
  }

  // The three textures are replaced as a set. If motion fails after depth was made, width and
  // height are still 0, so the next call releases that depth and builds all three anew.
  void size_inputs(uint32_t w, uint32_t h) {
    if (depth != nullptr && motion != nullptr && exposure != nullptr && width == w && height == h)
      return;
    for (SDL_GPUTexture** texture : {&depth, &motion, &exposure})
      release_texture(device(), *texture);
    width = height = 0;
    depth = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R32_FLOAT, w, h);
    motion = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R32G32_FLOAT, w, h);
    // Exposure is a single value for the frame, hence 1 x 1 whatever the frame size. It is still
    // recreated with the other two when the size changes.
    exposure = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R32_FLOAT, 1, 1);
    width = w;
    height = h;
  }

  // Follows the same rule as size_inputs, but with the target size. These textures are separate
  // from depth and motion, so the output of enqueue can be read while they are written.
  void size_resampled(uint32_t w, uint32_t h) {
    if (resampled_color != nullptr && resampled_depth != nullptr && resampled_motion != nullptr &&
        resampled_width == w && resampled_height == h) {
      return;
    }
    for (SDL_GPUTexture** texture : {&resampled_color, &resampled_depth, &resampled_motion})
      release_texture(device(), *texture);
    resampled_width = resampled_height = 0;
    resampled_color = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, w, h);
    resampled_depth = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R32_FLOAT, w, h);
    resampled_motion = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R32G32_FLOAT, w, h);
    resampled_width = w;
    resampled_height = h;
  }
};

GpuTemporalInputs::GpuTemporalInputs() : impl_(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
GpuTemporalInputs::~GpuTemporalInputs() = default;

// Gives the Impl bound to device, or a new one after release_device or when the device differs.
// Replacing it drops pipelines, textures and status text together, so a caller that alternates
// between two devices rebuilds everything at each switch.
GpuTemporalInputs::Impl& GpuTemporalInputs::state_for(void* device) {
  if (impl_ == nullptr || impl_->device() != static_cast<SDL_GPUDevice*>(device)) {
    impl_.reset();  // the other device's objects go first
    impl_ = std::make_unique<Impl>();
  }
  return *impl_;
}

void* GpuTemporalInputs::restore_hud(void* device, void* command_buffer, void* composed,
                                     void* reconstructed, void* packed_pixels, uint32_t width,
                                     uint32_t height, bool preserve_artwork, bool protect_hud,
                                     bool blend_artwork_edges) {
  Impl& impl = state_for(device);
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  auto* original = static_cast<SDL_GPUTexture*>(composed);
  auto* rebuilt = static_cast<SDL_GPUTexture*>(reconstructed);
  SDL_GPUTexture* result = nullptr;
  impl.status.run([&] {
    // The null tests come first, so an hud_result not yet created cannot match an input. Passing
    // an earlier result back in is refused because the pass would read and write one texture; this
    // has to precede size_hud_result, which might release that very texture.
    if (gpu == nullptr || command_buffer == nullptr || original == nullptr || rebuilt == nullptr ||
        packed_pixels == nullptr || !temporal_size_within(width, height, kTemporalHudMaxPixels) ||
        impl.hud_result == original || impl.hud_result == rebuilt) {
      throw std::runtime_error("Invalid temporal HUD inputs");
    }
    SDL_GPUComputePipeline* pipeline =
        impl.pipeline(gpu, impl.hud_pipeline, temporal_hud_shader::blobs(), "temporal_hud",
                      "HUD reconstruction requires GPU shaders");
    impl.size_hud_result(width, height);
    // The two artwork flags share one word: preserve alone gives 1, blend alone gives 2 and both
    // give 3.
    const TemporalHudBlock block{
        .width = width,
        .height = height,
        .preserve_artwork = (preserve_artwork ? 1u : 0u) + (blend_artwork_edges ? 2u : 0u),
        .protect_hud = protect_hud ? 1u : 0u};
    const std::array<SDL_GPUTexture*, 2> read{original, rebuilt};
    // A named variable, because the pass description takes the address of the pointer as a list of
    // one buffer.
    SDL_GPUBuffer* const words = static_cast<SDL_GPUBuffer*>(packed_pixels);
    const std::array<SDL_GPUTexture*, 1> written{impl.hud_result};
    record_image_pass(
        static_cast<SDL_GPUCommandBuffer*>(command_buffer), pipeline, uniform_bytes(block),
        {.read_textures = read, .read_buffers = {&words, 1}, .written_textures = written}, width,
        height);
    // Assigned only after recording went through; if anything above throws, the caller gets null.
    result = impl.hud_result;
    return true;
  });
  return result;
}

GpuTemporalTextures GpuTemporalInputs::enqueue(void* device, void* command_buffer,
                                               void* camera_depth, void* motion, uint32_t width,
                                               uint32_t height, float near_plane, float far_plane,
                                               bool reset, const TemporalGroundInputs* ground,
                                               bool hold_still) {
  Impl& impl = state_for(device);
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  auto* depth = static_cast<SDL_GPUBuffer*>(camera_depth);
  auto* moved = static_cast<SDL_GPUBuffer*>(motion);
  GpuTemporalTextures result;
  impl.status.run([&] {
    // Motion may be absent only when reset is set. The near plane needs no finiteness test of its
    // own: NaN fails the comparisons, and infinity cannot lie below a finite far plane.
    const bool valid = gpu != nullptr && command_buffer != nullptr && depth != nullptr &&
                       (reset || (moved != nullptr && moved != depth)) &&
                       std::isfinite(far_plane) && far_plane > near_plane && near_plane > 0 &&
                       temporal_size_within(width, height, kTemporalHudMaxPixels);
    if (!valid) throw std::runtime_error("Invalid temporal texture inputs");
    if (ground != nullptr) check_ground_inputs(*ground, depth, moved);
    const uint64_t pixels = uint64_t{width} * height;
    // Called for its check alone, the returned size is not used. The product is formed in 64 bits:
    // 4096 x 4096 pixels need 67,108,864 bytes of depth and 268,435,456 bytes of motion, and each
    // must fit one storage binding.
    storage_binding_bytes(pixels, 4, "temporal camera depth");
    if (moved != nullptr) storage_binding_bytes(pixels, 16, "temporal motion");

    SDL_GPUComputePipeline* pipeline =
        impl.pipeline(gpu, impl.inputs_pipeline, temporal_inputs_shader::blobs(), "temporal_inputs",
                      "Temporal textures require a GPU shader backend");
    impl.size_inputs(width, height);
    TemporalInputsBlock block{.width = width,
                              .height = height,
                              .reset = reset ? 1u : 0u,
                              .hold_still = hold_still ? 1u : 0u,
                              .near_plane = near_plane,
                              .far_plane = far_plane};
    // Without ground these fields keep their zero defaults, and ground_enabled = 0 tells the
    // shader so.
    if (ground != nullptr) {
      block.ground_enabled = uint32_t{ground->coverage_mode} + 1;
      block.ground_previous_valid = ground->previous_valid ? 1u : 0u;
      block.ground_jitter = ground->jitter;
      block.ground_plane = ground->plane;
      block.projection = ground->projection;
      block.previous_projection = ground->previous_projection;
      block.previous_rows = ground->previous_rows;
    }
    // The pass has three read slots, and depth, already known to be non-null, fills those for
    // which the caller gave no buffer. Null motion implies reset = 1 and null ground implies
    // ground_enabled = 0, so the block tells the shader when a slot holds no real motion or
    // coverage.
    const std::array<SDL_GPUBuffer*, 3> read{depth, moved != nullptr ? moved : depth,
                                             ground != nullptr ? ground->coverage : depth};
    const std::array<SDL_GPUTexture*, 3> written{impl.depth, impl.motion, impl.exposure};
    record_image_pass(static_cast<SDL_GPUCommandBuffer*>(command_buffer), pipeline,
                      uniform_bytes(block), {.read_buffers = read, .written_textures = written},
                      width, height);
    impl.status.set("Temporal textures GPU resident");
    result = {gpu, impl.depth, impl.motion, impl.exposure, width, height};
    return true;
  });
  return result;
}

GpuTemporalResampled GpuTemporalInputs::resample(void* device, void* command_buffer, void* color,
                                                 const GpuTemporalTextures& textures,
                                                 uint32_t target_width, uint32_t target_height) {
  Impl& impl = state_for(device);
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  auto* source = static_cast<SDL_GPUTexture*>(color);
  GpuTemporalResampled result;
  impl.status.run([&] {
    // Depth, motion and their size come from textures, which must belong to this device; the
    // colour texture's own size is not checked. Each side is limited separately: from 1920 x 1080,
    // a target of 1280 x 720 passes but 1280 x 1440 does not, although it has fewer pixels.
    const bool valid = gpu != nullptr && command_buffer != nullptr && source != nullptr &&
                       textures.device == gpu && textures.depth != nullptr &&
                       textures.motion != nullptr && target_width != 0 && target_height != 0 &&
                       target_width <= textures.width && target_height <= textures.height &&
                       temporal_size_within(textures.width, textures.height, kTemporalHudMaxPixels);
    if (!valid) throw std::runtime_error("Invalid temporal resampling inputs");
    // Refuses the textures of an earlier resample as input, since they are about to be written.
    // The test stands before size_resampled, which could release them. Targets not yet created are
    // null and are skipped.
    for (const SDL_GPUTexture* target :
         {impl.resampled_color, impl.resampled_depth, impl.resampled_motion}) {
      if (target != nullptr &&
          (target == source || target == textures.depth || target == textures.motion)) {
        throw std::runtime_error("Aliased temporal resampling inputs");
      }
    }
    SDL_GPUComputePipeline* pipeline =
        impl.pipeline(gpu, impl.resample_pipeline, temporal_resample_shader::blobs(),
                      "temporal_resample", "Temporal resampling requires GPU shaders");
    impl.size_resampled(target_width, target_height);
    // Filled by position, so the source size must stay before the target size, as in the struct.
    const TemporalResampleBlock block{textures.width, textures.height, target_width, target_height};
    const std::array<SDL_GPUTexture*, 3> read{source, textures.depth, textures.motion};
    const std::array<SDL_GPUTexture*, 3> written{impl.resampled_color, impl.resampled_depth,
                                                 impl.resampled_motion};
    record_image_pass(static_cast<SDL_GPUCommandBuffer*>(command_buffer), pipeline,
                      uniform_bytes(block), {.read_textures = read, .written_textures = written},
                      target_width, target_height);
    // Exposure has no resolution to reduce, so the input's texture is handed on as it is and stays
    // with its owner. It is not checked for null.
    result = {impl.resampled_color,
              {gpu, impl.resampled_depth, impl.resampled_motion, textures.exposure, target_width,
               target_height}};
    return true;
  });
  return result;
}

// Leaves impl_ null, which status() reports as released and state_for answers with a new Impl.
void GpuTemporalInputs::release_device() {
  impl_.reset();
}

const std::string& GpuTemporalInputs::status() const {
  // Static, because status() returns a reference and there is no Impl left to hold the text.
  static const std::string released = "Temporal textures released";
  return impl_ != nullptr ? impl_->status.text() : released;
}

}  // namespace zorvane::render
