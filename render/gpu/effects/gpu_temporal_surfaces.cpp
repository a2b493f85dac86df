/*
 * Records one compute pass that rewrites a composed frame's pixel words and surface records into
 * two buffers owned by the object. enqueue validates, replaces the Impl when device or target size
 * changes, lets initialise build the pipeline and buffers once, and then has encode bind the
 * inputs and record. The target handed back is a copy of the source description pointing at those
 * two buffers. They are reused while device and size stay the same, so the next enqueue overwrites
 * them, and one with another size or device releases them.
 */
#include "render/gpu/effects/gpu_temporal_surfaces.h"

#include <SDL3/SDL_gpu.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/image_pass.h"
#include "render/gpu/effects/temporal_frame_limit.h"
#include "shaders/effects/temporal_surfaces_shader.h"

namespace zorvane::render {

namespace {

// The uniform block of the surfaces pass (std140).
struct TemporalSurfacesBlock {
  uint32_t width = 0;  // target size
  uint32_t height = 0;
  std::array<float, 2> jitter{};
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  // Fills bytes 24 to 31, rounding the block up to the two full 16-byte rows that the assert below
  // expects.
  uint32_t pad[2] = {};
};
static_assert(sizeof(TemporalSurfacesBlock) == 32);
static_assert(offsetof(TemporalSurfacesBlock, jitter) == 8);
static_assert(offsetof(TemporalSurfacesBlock, source_width) == 16);

// Written by this pass and then open to reading by later compute passes.
constexpr SDL_GPUBufferUsageFlags kSurfaceBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

// Accepts at most one pixel either way: -1.0 and 1.0 pass, 1.01 and NaN do not.
bool surface_jitter_valid(float value) {
  return std::isfinite(value) && std::fabs(value) <= 1.0f;
}

// The byte sizes of the pixel and surface buffers of a width x height frame, checked in 64 bits
// against one storage binding.
struct SurfaceBufferBytes {
  uint32_t pixels = 0;
  uint32_t surfaces = 0;
};
// One pixel takes a 4-byte word and a 16-byte record, so 1920 x 1080 gives 8,294,400 and
// 33,177,600 bytes. A size beyond the limit throws, so call it inside status.run.
SurfaceBufferBytes surface_buffer_bytes(uint32_t width, uint32_t height) {
  const uint64_t count = uint64_t{width} * height;
  return {storage_binding_bytes(count, 4, "temporal surface pixels"),
          storage_binding_bytes(count, 16, "temporal surface records")};
}

}  // namespace

struct GpuTemporalSurfaces::Impl {
  GpuStatus status;
  SDL_GPUComputePipeline* pipeline = nullptr;
  GpuBufferView pixels;
  GpuBufferView surfaces;
  // Target size of the finished buffers; 0 means that initialise has not completed.
  uint32_t width = 0;
  uint32_t height = 0;
  // Declared last, so that the pipeline and buffers its callback releases are initialised before
  // it and still exist when it goes.
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("Temporal surfaces not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  void release_objects(SDL_GPUDevice* bound) {
    release_compute_pipeline(bound, pipeline);
    release_buffer(bound, pixels);
    release_buffer(bound, surfaces);
    width = 0;
    height = 0;
  }

  bool matches(const SDL_GPUDevice* target, uint32_t w, uint32_t h) const {
    return device() == target && width == w && height == h;
  }

  // Runs on a fresh Impl. The size is recorded last: if a step throws, width stays 0, matches
  // fails on the next enqueue and the half-built Impl is replaced.
  void initialise(SDL_GPUDevice* target, uint32_t w, uint32_t h) {
    binding.bind(target);
    pipeline = make_compute_pipeline(target, temporal_surfaces_shader::blobs(), "temporal_surfaces",
                                     "Temporal surfaces require compute shaders");
    const SurfaceBufferBytes bytes = surface_buffer_bytes(w, h);
    grow_buffer(target, pixels, bytes.pixels, kSurfaceBufferUsage);
    grow_buffer(target, surfaces, bytes.surfaces, kSurfaceBufferUsage);
    width = w;
    height = h;
  }

  void encode(SDL_GPUCommandBuffer* commands, const GpuCompositeOutput& source,
              SDL_GPUBuffer* protected_pixels, const std::array<float, 2>& jitter) {
    // The target of an earlier enqueue carries these very buffers. Used as the source again, it
    // would have the pass read and write the same memory.
    if (source.pixels == pixels.buffer || protected_pixels == pixels.buffer ||
        source.surfaces == surfaces.buffer) {
      throw std::runtime_error("Aliased temporal surface inputs");
    }
    const TemporalSurfacesBlock block{.width = width,
                                      .height = height,
                                      .jitter = jitter,
                                      .source_width = source.width,
                                      .source_height = source.height};
    const std::array<SDL_GPUBuffer*, 4> read{source.pixels, source.surfaces, source.geometry_depth,
                                             protected_pixels};
    const std::array<SDL_GPUBuffer*, 2> written{pixels.buffer, surfaces.buffer};
    // Dispatched over the target size; the source size travels in the block so that the shader can
    // map between the two.
    record_image_pass(commands, pipeline, uniform_bytes(block),
                      {.read_buffers = read, .written_buffers = written}, width, height);
  }
};

GpuTemporalSurfaces::GpuTemporalSurfaces() : impl_(std::make_unique<Impl>()) {}

GpuTemporalSurfaces::~GpuTemporalSurfaces() = default;

// Clears target before reading source, so the two must be different objects. From then on each
// failing path returns false with target still empty.
bool GpuTemporalSurfaces::enqueue(void* command_buffer, const GpuCompositeOutput& source,
                                  void* protected_pixels, const std::array<float, 2>& jitter,
                                  GpuCompositeOutput& target, const std::array<uint32_t, 2>& size) {
  target = {};
  // Only (0, 0) selects the source's size. With (1280, 720) both sides are taken from size, and a
  // single zero is not filled in from the source.
  const bool same_size = size[0] == 0 && size[1] == 0;
  const uint32_t width = same_size ? source.width : size[0];
  const uint32_t height = same_size ? source.height : size[1];
  const bool valid = command_buffer != nullptr && source.device != nullptr &&
                     source.pixels != nullptr && source.surfaces != nullptr &&
                     source.geometry_depth != nullptr && protected_pixels != nullptr &&
                     temporal_sides_fit(source.width, source.height) &&
                     temporal_sides_fit(width, height) && surface_jitter_valid(jitter[0]) &&
                     surface_jitter_valid(jitter[1]);
  if (!valid) {
    impl_->status.set("Invalid temporal surface inputs");
    return false;
  }
  // Checks both sizes before the old Impl is given up, because source and target buffers are all
  // bound in the pass. A frame that is too large thus leaves the existing buffers alone, and its
  // message goes to the current status.
  if (!impl_->status.run([&] {
        surface_buffer_bytes(source.width, source.height);
        surface_buffer_bytes(width, height);
        return true;
      })) {
    return false;
  }
  if (!impl_->matches(source.device, width, height)) {
    impl_.reset();  // the old buffers go first
    impl_ = std::make_unique<Impl>();
  }
  Impl& impl = *impl_;
  return impl.status.run([&] {
    // True just after the Impl was replaced or first used; otherwise the pipeline and buffers are
    // already there.
    if (impl.width == 0) impl.initialise(source.device, width, height);
    impl.encode(static_cast<SDL_GPUCommandBuffer*>(command_buffer), source,
                static_cast<SDL_GPUBuffer*>(protected_pixels), jitter);
    target = source;
    target.pixels = impl.pixels.buffer;
    target.surfaces = impl.surfaces.buffer;
    target.width = width;
    target.height = height;
    // At another size these would no longer match target.width and height, so they are dropped. At
    // the same size they remain the source's own.
    if (width != source.width || height != source.height) {
      target.texture = nullptr;
      target.geometry_depth = nullptr;
      target.motion = nullptr;
    }
    impl.status.set("Temporal surfaces aligned");
    return true;
  });
}

// Builds the new Impl at once, because enqueue and status() use impl_ without a null test. The
// reset comes first so that the old GPU objects are gone before the new state exists.
void GpuTemporalSurfaces::release_device() {
  impl_.reset();
  impl_ = std::make_unique<Impl>();
}

const std::string& GpuTemporalSurfaces::status() const {
  return impl_->status.text();
}

}  // namespace zorvane::render
