/*
 * Records two compute passes into a caller's command buffer: one expands model triangles into ray
 * vertices, the other writes a material record per triangle. Both entries check their arguments,
 * then work inside Impl::attempt, which turns an exception into a status and a null answer. There
 * they bind the device, create a missing pipeline, choose the caller's target or an internal
 * buffer, push the uniform block and dispatch. Pipelines and internal buffers belong to one device
 * at a time.
 */
#include "render/gpu/lighting/gpu_ray_geometry.h"

#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/lighting/ray_geometry_shader.h"
#include "shaders/lighting/ray_materials_shader.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kRayGroup = 64;
constexpr const char* kNoRayShaderFormat = "No supported ray geometry shader format";
constexpr SDL_GPUBufferUsageFlags kReadWrite =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

// The material pass's uniform block (std140).
struct RayMaterialSettings {
  uint32_t triangle_count = 0;
  uint32_t corner_count = 0;
  uint32_t material_count = 0;
  uint32_t texel_count = 0;
  uint32_t texel_base = 0;
  uint32_t output_base = 0;  // in 16-byte units
  uint32_t reject_all = 0;
  uint32_t lookup_count = 0;
};
// Eight 4-byte scalars pack without padding in std140, 8 x 4 = 32 bytes, so the struct can be
// pushed as it stands.
static_assert(sizeof(RayMaterialSettings) == 32);

SDL_GPUBuffer* buffer_of(void* pointer) {
  return static_cast<SDL_GPUBuffer*>(pointer);
}

// One compute pass writing `output`, reading `inputs` as read-only storage buffers 0 to n - 1.
void dispatch_rays(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* pipeline,
                   SDL_GPUBuffer* output, bool cycle, SDL_GPUBuffer* const* inputs,
                   uint32_t input_count, uint32_t items) {
  SDL_GPUStorageBufferReadWriteBinding written{};
  written.buffer = output;
  // With cycle set, SDL may give the buffer fresh storage when earlier work still uses it, and its
  // old contents are then lost. A pass that fills one range of a shared target has to pass false
  // to keep the other ranges.
  written.cycle = cycle;
  SDL_GPUComputePass* pass = scene_counters::begin_compute_pass(commands, nullptr, 0, &written, 1);
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, pipeline);
  SDL_BindGPUComputeStorageBuffers(pass, 0, inputs, input_count);
  SDL_DispatchGPUCompute(pass, static_cast<uint32_t>(work_groups(items, kRayGroup)), 1, 1);
  SDL_EndGPUComputePass(pass);
}

}  // namespace

struct GpuRayGeometry::Impl {
  std::string status = "GPU ray geometry unavailable";
  SDL_GPUComputePipeline* geometry_pipeline = nullptr;
  GpuBufferView geometry;
  SDL_GPUComputePipeline* material_pipeline = nullptr;
  GpuBufferView materials;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  ~Impl() { binding.release(); }

  SDL_GPUDevice* device() const { return binding.device(); }

  // Each pipeline is nulled after its release because initialize and enqueue_materials read null
  // as not yet created.
  void release_objects(SDL_GPUDevice* bound) {
    release_buffer(bound, materials);
    if (material_pipeline != nullptr) SDL_ReleaseGPUComputePipeline(bound, material_pipeline);
    material_pipeline = nullptr;
    release_buffer(bound, geometry);
    if (geometry_pipeline != nullptr) SDL_ReleaseGPUComputePipeline(bound, geometry_pipeline);
    geometry_pipeline = nullptr;
  }

  void initialize(SDL_GPUDevice* given) {
    // The pipeline is tested along with the device: if its creation threw after the bind, the next
    // call on the same device finds it null and starts over.
    if (device() == given && geometry_pipeline != nullptr) return;
    binding.release();
    binding.bind(given);
    geometry_pipeline = make_compute_pipeline(given, ray_geometry_shader::blobs(), "ray_geometry",
                                              kNoRayShaderFormat);
  }

  // Runs a recording step: a failure becomes the status and the answer null.
  template <typename Body>
  SDL_GPUBuffer* attempt(Body&& body) {
    try {
      return body();
    } catch (const std::exception& error) {
      status = error.what();
    } catch (...) {
      status = "unknown GPU failure";
    }
    return nullptr;
  }
};

GpuRayGeometry::GpuRayGeometry() : impl_(std::make_unique<Impl>()) {}

GpuRayGeometry::~GpuRayGeometry() = default;

const std::string& GpuRayGeometry::status() const {
  return impl_->status;
}

void GpuRayGeometry::release_device() {
  // The Impl and its status survive; the next valid enqueue binds a device and builds the
  // pipelines again.
  impl_->binding.release();
}

SDL_GPUBuffer* GpuRayGeometry::enqueue(void* device, void* command_buffer, void* points,
                                       void* residuals, void* triangles,
                                       const GpuRayGeometrySettings& settings,
                                       const GpuRayGeometryTarget* target) {
  Impl& impl = *impl_;
  const bool buffers = device != nullptr && command_buffer != nullptr && points != nullptr &&
                       triangles != nullptr && (settings.mode != 2 || residuals != nullptr);
  // A target has to hold the triangle range and be none of the input buffers, since the pass reads
  // those while it writes the target.
  const bool target_ok =
      target == nullptr ||
      (ray_geometry_target_fits(*target, settings.triangle_count) &&
       target->buffer != buffer_of(points) && target->buffer != buffer_of(residuals) &&
       target->buffer != buffer_of(triangles));
  if (!buffers || !valid_ray_geometry_settings(settings) || !target_ok) {
    impl.status = "Invalid GPU ray geometry input";
    return nullptr;
  }
  return impl.attempt([&]() -> SDL_GPUBuffer* {
    // The result of an earlier call may come back as an input. It is refused before initialize or
    // grow_buffer can touch it and before anything is recorded, even when a target is given.
    SDL_GPUBuffer* const internal = impl.geometry.buffer;
    if (internal != nullptr && (buffer_of(points) == internal || buffer_of(residuals) == internal ||
                                buffer_of(triangles) == internal)) {
      throw std::runtime_error("Ray geometry input aliases output");
    }
    auto* const gpu = static_cast<SDL_GPUDevice*>(device);
    impl.initialize(gpu);
    GpuRayGeometrySettings block = settings;
    SDL_GPUBuffer* output = nullptr;
    bool cycle = true;
    // The start of the output range replaces the caller's settings.first_vertex: the target's own
    // first, or 0 for the internal buffer.
    if (target != nullptr) {
      block.first_vertex = target->first;
      output = target->buffer;
      cycle = target->cycle;
    } else {
      // Three vertices a triangle: 100 triangles need room for 300. cycle stays true because this
      // buffer holds only the current call's vertices.
      grow_buffer(gpu, impl.geometry, settings.triangle_count * 3 * kRayVertexBytes, kReadWrite);
      block.first_vertex = 0;
      output = impl.geometry.buffer;
    }
    auto* const commands = static_cast<SDL_GPUCommandBuffer*>(command_buffer);
    SDL_PushGPUComputeUniformData(commands, 0, &block, sizeof(block));
    // Three buffers are bound in every mode. Only mode 2 insists on residuals, so points fills
    // index 1 when they are null.
    SDL_GPUBuffer* const inputs[] = {buffer_of(points),
                                     buffer_of(residuals != nullptr ? residuals : points),
                                     buffer_of(triangles)};
    dispatch_rays(commands, impl.geometry_pipeline, output, cycle, inputs, 3,
                  settings.triangle_count);
    // Set once the pass is recorded; the vertices exist only after the caller has submitted the
    // command buffer and the GPU has run it.
    impl.status = "Ray triangle expansion GPU resident";
    return output;
  });
}

SDL_GPUBuffer* GpuRayGeometry::enqueue_materials(
    void* device, void* command_buffer, void* topology, void* corners, void* polygons,
    void* material_commands, uint32_t triangle_count, uint32_t corner_count,
    uint32_t material_count, uint32_t texel_count, uint32_t texel_base,
    const GpuRayMaterialTarget* target, bool reject_all, const GpuRayMaterialLookup* lookup) {
  Impl& impl = *impl_;
  const bool pointers = device != nullptr && command_buffer != nullptr && topology != nullptr &&
                        corners != nullptr && polygons != nullptr && material_commands != nullptr;
  if (!pointers || !valid_ray_material_counts(triangle_count, corner_count, material_count,
                                              texel_count, texel_base, reject_all)) {
    impl.status = "Invalid GPU ray material input";
    return nullptr;
  }
  if (target != nullptr && !ray_material_target_fits(*target, triangle_count)) {
    impl.status = "Invalid GPU ray material target range";
    return nullptr;
  }
  if (lookup != nullptr && !valid_ray_material_lookup(*lookup)) {
    impl.status = "Invalid GPU ray material lookup";
    return nullptr;
  }
  // Without a lookup, topology fills slot 4 so that five buffers are still bound, and the block
  // carries a lookup_count of 0.
  SDL_GPUBuffer* const lookup_buffer = lookup != nullptr ? lookup->buffer : buffer_of(topology);
  return impl.attempt([&]() -> SDL_GPUBuffer* {
    SDL_GPUBuffer* const inputs[] = {buffer_of(topology), buffer_of(corners), buffer_of(polygons),
                                     buffer_of(material_commands), lookup_buffer};
    for (SDL_GPUBuffer* input : inputs) {
      if ((impl.materials.buffer != nullptr && input == impl.materials.buffer) ||
          (target != nullptr && input == target->buffer)) {
        throw std::runtime_error("Ray material input aliases output");
      }
    }
    auto* const gpu = static_cast<SDL_GPUDevice*>(device);
    impl.initialize(gpu);
    // Made on the first material call, so using the expansion alone never creates it.
    if (impl.material_pipeline == nullptr) {
      impl.material_pipeline = make_compute_pipeline(gpu, ray_materials_shader::blobs(),
                                                     "ray_materials", kNoRayShaderFormat);
    }
    SDL_GPUBuffer* output = nullptr;
    bool cycle = true;
    // The values are positional and must follow the order of RayMaterialSettings. The 0 in sixth
    // place is output_base, right for the internal buffer and replaced below for a target.
    RayMaterialSettings block{triangle_count,       corner_count,
                              material_count,       texel_count,
                              texel_base,           0,
                              reject_all ? 1U : 0U, lookup != nullptr ? lookup->count : 0};
    if (target != nullptr) {
      output = target->buffer;
      cycle = target->cycle;
      // The block counts in 16-byte units: an offset of 640 bytes becomes 40. The division drops
      // any remainder, so the offset has to be a multiple of 16.
      block.output_base = target->offset / 16;
    } else {
      grow_buffer(gpu, impl.materials, triangle_count * kRayMaterialBytes, kReadWrite);
      output = impl.materials.buffer;
    }
    auto* const commands = static_cast<SDL_GPUCommandBuffer*>(command_buffer);
    SDL_PushGPUComputeUniformData(commands, 0, &block, sizeof(block));
    dispatch_rays(commands, impl.material_pipeline, output, cycle, inputs, 5, triangle_count);
    impl.status = "Resolved ray materials GPU resident";
    return output;
  });
}

}  // namespace zorvane::render
