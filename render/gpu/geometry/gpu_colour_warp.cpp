/*
 * Records the chain of compute passes that turns painter-ordered faces into coloured, textured
 * polygons. Descriptors are drawn first, resolved into materials next, and then used to expand
 * each slot into a polygon, corners and a command template; each pass reads what an earlier one
 * wrote, so their order is fixed. In reflection form an extra pass after the first puts every face
 * ahead of the painter order, later passes read those combined buffers instead, and a last pass
 * builds the face lookup. Pipelines and buffers live in `Impl` and are reused between calls.
 * Arguments and table sizes are checked before anything is recorded.
 */
#include "render/gpu/geometry/gpu_colour_warp.h"

#include <algorithm>
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/buffer_pass.h"
#include "shaders/geometry/colour_warp_shader.h"
#include "shaders/geometry/warp_expand_shader.h"
#include "shaders/geometry/warp_lookup_shader.h"
#include "shaders/geometry/warp_material_shader.h"
#include "shaders/geometry/warp_reflection_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kWarpNoFormat = "GPU colour warp requires Vulkan, Metal or D3D12";
constexpr SDL_GPUBufferUsageFlags kWarpBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
// Slots per workgroup of the material and expand passes. Both values have to agree with the thread
// counts declared in their shaders.
constexpr uint32_t kWarpMaterialGroup = 64;
constexpr uint32_t kWarpExpandGroup = 32;
// Size of one span-command template, the same 96 bytes per record as the caller's `materials`
// input.
constexpr uint32_t kWarpCommandBytes = 96;

// The generator stages' block: colour_warp's {capacity, faces, visibility flags, seed} and
// warp_reflection's {capacity, faces, seed, 0}.
struct WarpDrawBlock {
  uint32_t capacity = 0;
  uint32_t face_count = 0;
  // Its meaning depends on the stage: the visibility flag count for colour_warp, the seed for
  // warp_reflection.
  uint32_t third = 0;
  // Holds the seed for colour_warp only; warp_reflection gets 0 here.
  uint32_t seed = 0;
};

static_assert(sizeof(WarpDrawBlock) == 16);

// warp_material's block; the last row carries the table sizes every index is bounded by.
struct WarpMaterialBlock {
  // Slots, not faces: in reflection form this is capacity plus face count.
  uint32_t count = 0;
  uint32_t face_count = 0;
  uint32_t depth_band = 0;
  uint32_t flags = 0;
  // The two arrays start on 16-byte rows, as the asserts below check. A field added above them
  // must keep the four-word row full, and the shader's block must change with it.
  std::array<int32_t, 4> light{};
  std::array<uint32_t, 4> shade_counts{};
  uint32_t colour_base = 0;
  uint32_t override_colour = 0;
  uint32_t forced_colour = 0;
  uint32_t padding = 0;
  uint32_t lookup_count = 0;
  uint32_t diffuse_bytes = 0;
  uint32_t depth_colour_bytes = 0;
  // Fills the fifth row, bringing the block to 80 bytes.
  uint32_t table_padding = 0;
};

static_assert(sizeof(WarpMaterialBlock) == 80);
static_assert(offsetof(WarpMaterialBlock, light) == 16);
static_assert(offsetof(WarpMaterialBlock, shade_counts) == 32);
static_assert(offsetof(WarpMaterialBlock, colour_base) == 48);
static_assert(offsetof(WarpMaterialBlock, lookup_count) == 64);

struct WarpExpandBlock {
  uint32_t count = 0;
  uint32_t face_count = 0;
  uint32_t corner_count = 0;
  uint32_t texture_count = 0;
  // Field order is the layout the shader reads, and the block is filled by position in `enqueue`,
  // so moving a field means changing both places.
  uint32_t coordinate_count = 0;
  uint32_t colour_base = 0;
  uint32_t scroll_x = 0;
  uint32_t scroll_y = 0;
};

static_assert(sizeof(WarpExpandBlock) == 32);

struct WarpLookupBlock {
  uint32_t count = 0;
  uint32_t face_count = 0;
  // Total corner records in the expanded buffer, slots times `kWarpSlotCorners`.
  uint32_t corner_limit = 0;
  uint32_t padding = 0;
};

static_assert(sizeof(WarpLookupBlock) == 16);

// The message of the first table the colour decision could index past, or null. Forced and
// override colours read no table.
const char* warp_short_table(const GpuWarpSettings& settings) {
  if ((settings.flags & (kWarpOverrideColour | kWarpForcedColour)) != 0) return nullptr;
  // Clamped before it is used as an index: a depth band of 7 reads `shade_counts[3]` rather than
  // running past the four entries.
  const uint32_t band = std::min<uint32_t>(settings.depth_band, 3);
  // The whole table is demanded, since the descriptors are drawn on the GPU and their values are
  // not known here.
  if ((settings.flags & kWarpNoTextureLookup) == 0 && settings.lookup_count < kWarpLookupEntries) {
    return "GPU warp texture lookup is shorter than the texture descriptors";
  }
  const uint32_t shades = std::min(settings.shade_counts[band], kWarpShadeLimit);
  // Rows are laid out as 62 shades per band with 10 bytes each, so only the part up to the last
  // shade in use is required. Band 2 with 5 shades needs (2 * 62 + 5) * 10 = 1290 bytes; band 3
  // with all 62 needs 2480, which is `kWarpDiffuseBytes`. A band without shades needs nothing.
  if ((settings.flags & kWarpLitShades) != 0 && shades != 0 &&
      settings.diffuse_bytes < (band * kWarpShadeLimit + shades) * 10) {
    return "GPU warp shade table is shorter than its shades";
  }
  // Each band takes 32 bytes, so band 1 needs 64 and band 3 needs 128.
  if ((settings.flags & kWarpDepthColours) != 0 && settings.depth_colour_bytes < (band + 1) * 32) {
    return "GPU warp depth colours are shorter than their band";
  }
  return nullptr;
}

}  // namespace

struct GpuColourWarp::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* draw = nullptr;
  SDL_GPUComputePipeline* material = nullptr;
  SDL_GPUComputePipeline* expand = nullptr;
  SDL_GPUComputePipeline* reflection = nullptr;
  SDL_GPUComputePipeline* lookup = nullptr;
  // The ten held buffers, in their fixed order.
  GpuBufferView descriptors;           // one per painter-order slot
  GpuBufferView traversal;             // colour_warp's (count, status)
  GpuBufferView resolved;              // a GpuWarpMaterial per slot
  GpuBufferView polygons;              // expanded
  GpuBufferView corners;               // kWarpSlotCorners per slot
  GpuBufferView materials;             // kWarpCommandBytes per slot
  GpuBufferView combined_descriptors;  // reflection form: every face, then the painter order
  GpuBufferView combined_traversal;
  GpuBufferView combined_order;
  // Written in reflection form only, with one word per face rather than per slot.
  GpuBufferView face_lookup;  // face -> slot + 1

  // Both `release` and the aliasing check in `enqueue` walk this list. A buffer added to `Impl`
  // must be added here too, or it would leak and could be passed back as an input unnoticed.
  std::array<GpuBufferView*, 10> held() {
    return {&descriptors,
            &traversal,
            &resolved,
            &polygons,
            &corners,
            &materials,
            &combined_descriptors,
            &combined_traversal,
            &combined_order,
            &face_lookup};
  }

  // Runs again without effect once the device is null, so the destructor, `release_device` and the
  // binding's callback can all call it. The device is cleared last because each release above
  // needs it.
  void release() {
    if (device == nullptr) return;
    for (SDL_GPUComputePipeline** slot : {&draw, &material, &expand, &reflection, &lookup}) {
      release_compute_pipeline(device, *slot);
    }
    for (GpuBufferView* view : held()) release_buffer(device, *view);
    device = nullptr;
  }

  // Builds on first use and stores the result through the reference. The two reflection pipelines
  // are thus not built until a reflection call asks for them.
  SDL_GPUComputePipeline* pipeline(SDL_GPUComputePipeline*& slot, const ComputeShaderBlobs& blobs,
                                   const char* name) {
    if (slot == nullptr) slot = make_compute_pipeline(device, blobs, name, kWarpNoFormat);
    return slot;
  }

  // Counts are 64-bit and the size goes through `storage_binding_bytes`, because the slot limit
  // alone does not keep buffers small: 1048576 slots of 32 corners at 16 bytes come to 536870912
  // bytes. `what` names the buffer concerned.
  void grow(GpuBufferView& view, uint64_t count, uint64_t record_bytes, const char* what) {
    grow_buffer(device, view, storage_binding_bytes(count, record_bytes, what), kWarpBufferUsage);
  }
};

// `binding_` is declared after `impl_`, so the callback's target exists before the binding and
// outlives it.
GpuColourWarp::GpuColourWarp()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("GPU colour warp unavailable");
}

GpuColourWarp::~GpuColourWarp() {
  impl_->release();
}

void GpuColourWarp::release_device() {
  binding_.release();
  impl_->release();
}

// In reflection form these are still the painter order's descriptors only, while `resolved` covers
// the combined slots, so the two are not indexed alike.
SDL_GPUBuffer* GpuColourWarp::descriptors() const {
  return impl_->descriptors.buffer;
}

SDL_GPUBuffer* GpuColourWarp::resolved() const {
  return impl_->resolved.buffer;
}

GpuColourWarp::Impl& GpuColourWarp::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  // Must follow `bind`, whose release callback sets this field to null.
  impl_->device = device;
  return *impl_;
}

// Setting errors return early, before the device is bound, so they leave held buffers alone.
// Errors inside the lambda are thrown, and `output` then stays null.
GpuWarpOutput GpuColourWarp::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                     const GpuWarpInputs& inputs, const GpuWarpSettings& settings) {
  GpuWarpOutput output;
  if (device == nullptr || command_buffer == nullptr || settings.capacity < 1 ||
      settings.capacity > kWarpSlotLimit || settings.face_count == 0) {
    status_.set("Invalid GPU warp settings");
    return output;
  }
  // Added in 64 bits so the limit check cannot be fooled by wrapping: capacity 1048576 plus
  // 4294967295 faces would wrap to 1048575 in 32 bits and pass.
  const uint64_t slots =
      uint64_t{settings.capacity} + (settings.reflection ? settings.face_count : 0);
  if (slots > kWarpSlotLimit) {
    status_.set("GPU reflection warp capacity exceeded");
    return output;
  }
  // A band has room for 62 shades; a larger count would index into the rows of the next band. All
  // four bands are checked, not just the one in use.
  if (std::any_of(settings.shade_counts.begin(), settings.shade_counts.end(),
                  [](uint32_t count) { return count > kWarpShadeLimit; })) {
    status_.set("Invalid GPU warp shade count");
    return output;
  }
  // The shaders bound every table index as well; a short table would only draw wrong colours.
  if (const char* short_table = warp_short_table(settings); short_table != nullptr) {
    status_.set(short_table);
    return output;
  }
  status_.run([&] {
    // All twelve are required on every call, even tables the flags rule out, because the passes
    // below bind them regardless.
    const std::array<SDL_GPUBuffer*, 12> given = {
        inputs.ordered,       inputs.traversal,      inputs.polygons, inputs.corners,
        inputs.visibility,    inputs.materials,      inputs.normals,  inputs.diffuse,
        inputs.depth_colours, inputs.texture_lookup, inputs.textures, inputs.coordinates};
    if (std::find(given.begin(), given.end(), nullptr) != given.end()) {
      throw std::runtime_error("Missing GPU warp input");
    }
    Impl& impl = bound(device);
    // Outputs of an earlier call cannot be fed back in, as the passes would read and write the
    // same buffer. This runs before any `grow`, which could replace a held buffer and hide the
    // match.
    for (SDL_GPUBuffer* input : given) {
      for (const GpuBufferView* view : impl.held()) {
        if (view->buffer != nullptr && input == view->buffer) {
          throw std::runtime_error("GPU warp input aliases output");
        }
      }
    }
    SDL_GPUComputePipeline* const draw =
        impl.pipeline(impl.draw, colour_warp_shader::blobs(), "colour_warp");
    SDL_GPUComputePipeline* const material =
        impl.pipeline(impl.material, warp_material_shader::blobs(), "warp_material");
    SDL_GPUComputePipeline* const expand =
        impl.pipeline(impl.expand, warp_expand_shader::blobs(), "warp_expand");
    // Grown before the first pass is recorded, so the handles bound below stay the current ones.
    // The first two follow the painter order's capacity; the rest are sized for all slots.
    impl.grow(impl.descriptors, settings.capacity, 4, "GPU warp descriptors");
    impl.grow(impl.traversal, 1, 8, "GPU warp traversal");
    impl.grow(impl.resolved, slots, sizeof(GpuWarpMaterial), "GPU warp resolved materials");
    impl.grow(impl.polygons, slots, 16, "GPU warp expanded polygons");
    impl.grow(impl.corners, slots, kWarpSlotCorners * 16, "GPU warp expanded corners");
    impl.grow(impl.materials, slots, kWarpCommandBytes, "GPU warp expanded materials");
    if (settings.reflection) {
      impl.grow(impl.combined_descriptors, slots, 4, "GPU warp combined descriptors");
      impl.grow(impl.combined_traversal, 1, 8, "GPU warp combined traversal");
      impl.grow(impl.combined_order, slots, 4, "GPU warp combined order");
    }

    const WarpDrawBlock draw_block{settings.capacity, settings.face_count,
                                   settings.visibility_count, settings.seed};
    // A single workgroup, unlike the per-slot passes: the descriptors come from one seeded
    // pseudo-random sequence, so what a face receives depends on the draws made for the faces
    // before it.
    record_buffer_pass(command_buffer, draw,
                       {inputs.ordered, inputs.traversal, inputs.polygons, inputs.visibility},
                       {impl.descriptors.buffer, impl.traversal.buffer}, &draw_block,
                       sizeof(draw_block), 1);
    // These three names are what later passes read. They start as the plain painter order and are
    // switched to the combined buffers in reflection form, so the later passes need no case of
    // their own.
    SDL_GPUBuffer* descriptors = impl.descriptors.buffer;
    SDL_GPUBuffer* traversal = impl.traversal.buffer;
    SDL_GPUBuffer* order = inputs.ordered;
    if (settings.reflection) {
      SDL_GPUComputePipeline* const reflection =
          impl.pipeline(impl.reflection, warp_reflection_shader::blobs(), "warp_reflection");
      const WarpDrawBlock block{settings.capacity, settings.face_count, settings.seed, 0};
      // Reads the descriptors and traversal record written just above, so it cannot come earlier.
      // Faces fill the first slots and the painter order follows: with 100 faces and capacity 80
      // there are 180 slots, and painter position 5 lands in slot 105.
      record_buffer_pass(command_buffer, reflection,
                         {impl.descriptors.buffer, impl.traversal.buffer, inputs.ordered},
                         {impl.combined_descriptors.buffer, impl.combined_traversal.buffer,
                          impl.combined_order.buffer},
                         &block, sizeof(block), 1);
      descriptors = impl.combined_descriptors.buffer;
      traversal = impl.combined_traversal.buffer;
      order = impl.combined_order.buffer;
    }

    // The cast loses nothing, since `slots` was checked against `kWarpSlotLimit`.
    const auto slot_count = static_cast<uint32_t>(slots);
    // The two padding words are not named and keep their zero defaults.
    const WarpMaterialBlock material_block{.count = slot_count,
                                           .face_count = settings.face_count,
                                           .depth_band = settings.depth_band,
                                           .flags = settings.flags,
                                           .light = settings.light,
                                           .shade_counts = settings.shade_counts,
                                           .colour_base = settings.colour_base,
                                           .override_colour = settings.override_colour,
                                           .forced_colour = settings.forced_colour,
                                           .lookup_count = settings.lookup_count,
                                           .diffuse_bytes = settings.diffuse_bytes,
                                           .depth_colour_bytes = settings.depth_colour_bytes};
    // Turns descriptors into materials for every slot, so the dispatch grows with `slots` and
    // includes the reflection faces.
    record_buffer_pass(command_buffer, material,
                       {descriptors, order, inputs.normals, inputs.diffuse, inputs.depth_colours,
                        inputs.texture_lookup},
                       {impl.resolved.buffer}, &material_block, sizeof(material_block),
                       static_cast<uint32_t>(work_groups(slots, kWarpMaterialGroup)));

    const WarpExpandBlock expand_block{slot_count,
                                       settings.face_count,
                                       settings.corner_count,
                                       settings.texture_count,
                                       settings.coordinate_count,
                                       settings.colour_base,
                                       settings.scroll_x,
                                       settings.scroll_y};
    // Must follow the material pass, whose `resolved` buffer it reads. It also takes the traversal
    // record, which carries the number of slots in use, so that record has to match the `order`
    // buffer passed with it.
    record_buffer_pass(command_buffer, expand,
                       {order, traversal, inputs.polygons, inputs.corners, inputs.materials,
                        impl.resolved.buffer, inputs.textures, inputs.coordinates},
                       {impl.polygons.buffer, impl.corners.buffer, impl.materials.buffer},
                       &expand_block, sizeof(expand_block),
                       static_cast<uint32_t>(work_groups(slots, kWarpExpandGroup)));

    if (settings.reflection) {
      SDL_GPUComputePipeline* const lookup =
          impl.pipeline(impl.lookup, warp_lookup_shader::blobs(), "warp_lookup");
      // Grown this late because no other pass touches it; nothing recorded so far holds its
      // handle.
      impl.grow(impl.face_lookup, settings.face_count, 4, "GPU warp face lookup");
      // With 180 slots the corner limit is 5760. At the slot limit it is 33554432, which still
      // fits 32 bits.
      const WarpLookupBlock block{slot_count, settings.face_count, slot_count * kWarpSlotCorners,
                                  0};
      // Works from the expanded buffers, where a corner's fourth word holds face + 1, so it has to
      // come after the expand pass.
      record_buffer_pass(command_buffer, lookup, {impl.polygons.buffer, impl.corners.buffer},
                         {impl.face_lookup.buffer}, &block, sizeof(block), 1);
      output.face_lookup = impl.face_lookup.buffer;
    }

    // Filled in only after the passes are recorded, so a throw in any of them leaves these null.
    output.polygons = impl.polygons.buffer;
    output.corners = impl.corners.buffer;
    output.materials = impl.materials.buffer;
    // The combined record in reflection form, otherwise the one colour_warp wrote.
    output.traversal = traversal;
    status_.set("Ordered colour warp GPU resident");
    return true;
  });
  return output;
}

}  // namespace zorvane::render
