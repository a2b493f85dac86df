/*
 * Uploads the prepared sources of several model requests once, so that requests naming the same
 * source share its GPU buffers. prepare() plans a list of distinct streams, builds one packet per
 * request, sizes the buffers and writes all bytes into one staging buffer; enqueue() then records
 * the copies on a command buffer. The stream index ties the plan, the buffers and the pending
 * sizes together, and the staging layout is the streams' padded sizes laid end to end. Buffers and
 * staging survive from one prepare to the next, while packets and pending sizes do not.
 */
#include "render/gpu/geometry/gpu_model_source_pool.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "assets/shape.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {

namespace {

constexpr const char* kSourcePoolExhausted = "Immutable stereo source upload budget exhausted";

// Rounds up to a multiple of four with a minimum of four, so an empty stream still gets a real
// buffer: 0 gives 4, 5 gives 8 and 8 stays 8.
uint32_t source_pool_padded(uint32_t size) {
  return size <= 4 ? 4 : (size + 3) & ~3u;
}

// Adds the streams of the distinct sources, checking the budget as it goes.
class SourceStreamBuilder {
 public:
  SourceStreamBuilder(SourceStreamLayout& layout, uint32_t budget)
      : layout_(layout), budget_(budget) {}

  template <typename Array>
  uint32_t add(const Array& array) {
    return add(reinterpret_cast<const uint8_t*>(array.data()), array.size() * sizeof(array[0]));
  }

  // Returns the index of the new stream, which callers store as a role. The size is compared with
  // the budget before it is narrowed to 32 bits, so the casts lose nothing.
  uint32_t add(const uint8_t* data, uint64_t size) {
    if (layout_.streams.size() >= kSourcePoolStreamLimit || size > budget_) {
      throw std::length_error(kSourcePoolExhausted);
    }
    const uint32_t padded = source_pool_padded(static_cast<uint32_t>(size));
    // The budget counts padded bytes and is tested before anything is recorded. With a budget of
    // 10, streams of 5 and 1 bytes fail, because 8 + 4 is 12.
    if (layout_.total_padded + padded > budget_) throw std::length_error(kSourcePoolExhausted);
    layout_.total_padded += padded;
    // Keeps the source pointer, not a copy, so the source must stay alive and unchanged until
    // stage() has copied it.
    layout_.streams.push_back({data, static_cast<uint32_t>(size), padded});
    return static_cast<uint32_t>(layout_.streams.size() - 1);
  }

 private:
  SourceStreamLayout& layout_;
  uint32_t budget_;
};

using SourceRoles = std::array<uint32_t, kPreparedStreamCount>;

void source_pool_set(SourceRoles& roles, PreparedStream role, uint32_t stream) {
  roles[static_cast<size_t>(role)] = stream;
}

// Both vertex formats go under the same role; which one a buffer holds follows from the source's
// continuous().
void add_projection(SourceStreamBuilder& builder, const PreparedProjectionSource& source,
                    SourceRoles& roles) {
  const uint32_t vertices = source.continuous() ? builder.add(source.continuous_vertices())
                                                : builder.add(source.native_vertices());
  source_pool_set(roles, PreparedStream::kProjectionVertices, vertices);
  source_pool_set(roles, PreparedStream::kProjectionVisibility,
                  builder.add(source.visibility_faces()));
}

void add_topology(SourceStreamBuilder& builder, const PreparedBspSource& source,
                  SourceRoles& roles) {
  source_pool_set(roles, PreparedStream::kTopologyNodes, builder.add(source.bsp().nodes));
  source_pool_set(roles, PreparedStream::kTopologyFaceList, builder.add(source.bsp().face_indices));
}

void add_texture(SourceStreamBuilder& builder, const assets::TextureImage& texture,
                 SourceRoles& roles) {
  // Each mask is a dimension minus one, so masks 63 and 31 need 64 * 32 = 2048 pixels. The 64-bit
  // arithmetic keeps a large mask from wrapping to a small requirement. Extra pixels are accepted
  // and uploaded too.
  const uint64_t needed = (uint64_t{texture.mask_x} + 1) * (uint64_t{texture.mask_y} + 1);
  if (texture.pixels.size() < needed) {
    throw std::runtime_error("Incomplete immutable billboard texture");
  }
  source_pool_set(roles, PreparedStream::kTexture, builder.add(texture.pixels));
}

void add_faces(SourceStreamBuilder& builder, const PreparedFacesSource& source,
               SourceRoles& roles) {
  const PackedFaces& faces = source.faces();
  source_pool_set(roles, PreparedStream::kCorners, builder.add(faces.corners));
  source_pool_set(roles, PreparedStream::kPolygons, builder.add(faces.polygons));
  source_pool_set(roles, PreparedStream::kMaterials, builder.add(faces.materials));
  source_pool_set(roles, PreparedStream::kTexels, builder.add(faces.texels));
}

void add_ray_topology(SourceStreamBuilder& builder, const PreparedRayTopology& source,
                      SourceRoles& roles) {
  // With no triangles both ray roles stay absent. This differs from the other sources, whose empty
  // arrays still become a four-byte stream of zeros.
  if (source.triangles().empty()) return;
  source_pool_set(roles, PreparedStream::kRayTriangles, builder.add(source.triangles()));
  if (!source.corner_triangles().empty()) {
    source_pool_set(roles, PreparedStream::kRayCorners, builder.add(source.corner_triangles()));
  }
}

}  // namespace

// Gives each request a table from role to stream index, adding a source's streams only at its
// first appearance. Two requests with the same projection and faces need 2 + 4 = 6 streams, not
// 12, and their tables hold the same indices. Identity is the address, so equal sources at
// different addresses are uploaded separately.
SourceStreamLayout plan_source_streams(std::span<const GpuModelSourceRequest> requests,
                                       uint32_t budget) {
  SourceStreamLayout layout;
  SourceStreamBuilder builder(layout, budget);
  // The roles each source already added, by its address.
  std::unordered_map<const void*, SourceRoles> added;
  // Roles start as absent rather than zero because 0 is the index of the first real stream.
  SourceRoles none;
  none.fill(kSourceStreamAbsent);
  auto roles_of = [&](const void* source, auto&& add) -> const SourceRoles& {
    // If adding throws, the half-filled entry does no harm: the map and the layout are local and
    // vanish with the exception.
    auto [entry, fresh] = added.try_emplace(source, none);
    if (fresh) add(entry->second);
    return entry->second;
  };
  for (const GpuModelSourceRequest& request : requests) {
    // The match is by pointer, so a topology built from an equal but separate face source is
    // refused, as is one given without faces.
    if (request.ray_topology != nullptr &&
        (request.faces == nullptr || request.ray_topology->source() != request.faces)) {
      throw std::runtime_error("Immutable ray upload does not match its face source");
    }
    SourceRoles roles = none;
    // Copies only the roles a source has, so merging one source does not erase what an earlier one
    // set.
    auto merge = [&roles](const SourceRoles& source) {
      for (size_t role = 0; role < kPreparedStreamCount; ++role) {
        if (source[role] != kSourceStreamAbsent) roles[role] = source[role];
      }
    };
    if (request.projection != nullptr) {
      merge(roles_of(request.projection,
                     [&](SourceRoles& r) { add_projection(builder, *request.projection, r); }));
    }
    if (request.topology != nullptr) {
      merge(roles_of(request.topology,
                     [&](SourceRoles& r) { add_topology(builder, *request.topology, r); }));
    }
    if (request.billboard_texture != nullptr) {
      merge(roles_of(request.billboard_texture,
                     [&](SourceRoles& r) { add_texture(builder, *request.billboard_texture, r); }));
    }
    if (request.faces != nullptr) {
      merge(
          roles_of(request.faces, [&](SourceRoles& r) { add_faces(builder, *request.faces, r); }));
    }
    if (request.ray_topology != nullptr) {
      merge(roles_of(request.ray_topology,
                     [&](SourceRoles& r) { add_ray_topology(builder, *request.ray_topology, r); }));
    }
    layout.requests.push_back(roles);
  }
  return layout;
}

struct GpuModelSourcePool::Impl {
  SDL_GPUDevice* device = nullptr;
  std::vector<GpuPreparedModelSource> packets;
  GpuUploadInfo info;
  // Every packet holds the address of this flag, so Impl must not move while packets are in use;
  // the pool keeps it on the heap.
  uint8_t uploaded = 0;
  std::vector<GpuBufferView> buffers;  // one per stream index, kept across frames
  std::vector<uint32_t> pending;       // padded sizes of the staged streams
  SDL_GPUTransferBuffer* staging = nullptr;
  uint32_t staging_bytes = 0;

  void release_buffers() {
    for (GpuBufferView& view : buffers) release_buffer(device, view);
    buffers.clear();
    release_transfer(device, staging, staging_bytes);
  }

  // May run repeatedly: once `device` is null the GPU releases are skipped and the rest only
  // clears empty lists. The buffers must go before the device pointer is dropped, since freeing
  // them needs it.
  void release() {
    if (device != nullptr) release_buffers();
    buffers.clear();
    packets.clear();
    pending.clear();
    uploaded = 0;
    device = nullptr;
  }

  void stage(const SourceStreamLayout& layout, uint32_t budget);
};

// Fits the kept buffers to the new plan, links them into the packets and fills the staging buffer.
// It expects prepare() to have pushed one packet per layout request already, because packets are
// indexed by request.
void GpuModelSourcePool::Impl::stage(const SourceStreamLayout& layout, uint32_t budget) {
  const size_t count = layout.streams.size();
  // Surplus buffers are released before resize() drops their views, otherwise their handles would
  // be lost.
  for (size_t index = count; index < buffers.size(); ++index) {
    release_buffer(device, buffers[index]);
  }
  buffers.resize(count);
  uint64_t held = 0;
  for (size_t index = 0; index < count; ++index) {
    // Adds up what would be held if no buffer shrank: the larger of the present capacity and the
    // need. With a budget of 100, capacities 80 and 8 and needs 20 and 40, that is 80 + 40 = 120,
    // so the 80-byte buffer is released below and made again for 20.
    held += std::max(buffers[index].bytes, layout.streams[index].padded);
  }
  if (held > budget) {
    for (size_t index = 0; index < count; ++index) {
      if (buffers[index].bytes > layout.streams[index].padded) {
        release_buffer(device, buffers[index]);
      }
    }
  }
  for (size_t index = 0; index < count; ++index) {
    grow_buffer(device, buffers[index], layout.streams[index].padded,
                SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
  }
  // Handles are copied after the sizing above, since growing a buffer can replace it and a handle
  // taken earlier would be stale.
  for (size_t request = 0; request < layout.requests.size(); ++request) {
    for (size_t role = 0; role < kPreparedStreamCount; ++role) {
      const uint32_t stream = layout.requests[request][role];
      if (stream != kSourceStreamAbsent) packets[request].buffers[role] = buffers[stream].buffer;
    }
  }
  const auto total = static_cast<uint32_t>(layout.total_padded);
  // A larger staging buffer is kept for reuse unless it exceeds this call's budget.
  if (staging == nullptr || staging_bytes < total || staging_bytes > budget) {
    release_transfer(device, staging, staging_bytes);
    transfer(device, staging, staging_bytes, total, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  }
  // The last argument lets SDL cycle the buffer, so bytes still in use by an earlier command
  // buffer are not overwritten.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, staging, true));
  require(mapped != nullptr);
  uint32_t offset = 0;
  for (const SourceStream& stream : layout.streams) {
    // An empty stream may have a null pointer, so the copy is skipped. The padding is zeroed
    // because the upload sends the padded size, and stale bytes would go with it.
    if (stream.size != 0) std::memcpy(mapped + offset, stream.data, stream.size);
    std::memset(mapped + offset + stream.size, 0, stream.padded - stream.size);
    offset += stream.padded;
  }
  SDL_UnmapGPUTransferBuffer(device, staging);
}

GpuModelSourcePool::GpuModelSourcePool()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("GPU model source pool unavailable");
}

GpuModelSourcePool::~GpuModelSourcePool() {
  impl_->release();
}

void GpuModelSourcePool::release_device() {
  binding_.release();
  impl_->release();
}

std::span<const GpuPreparedModelSource> GpuModelSourcePool::packets() const {
  return impl_->packets;
}

// Spans from packets() become invalid here. Buffers and staging are kept for the next prepare(),
// which calls this first.
void GpuModelSourcePool::end_recording() {
  impl_->uploaded = 0;
  impl_->packets.clear();
  impl_->pending.clear();
}

// `held` is the capacity kept across frames, staging included, and can exceed what the current
// plan uses.
GpuUploadInfo GpuModelSourcePool::upload_info() const {
  GpuUploadInfo info = impl_->info;
  uint64_t held = impl_->staging_bytes;
  for (const GpuBufferView& view : impl_->buffers) held += view.bytes;
  info.pool_buffer_bytes = held;
  return info;
}

// Earlier packets and counters are dropped before the arguments are checked, so even a rejected
// call leaves nothing to enqueue. On success the packets carry their buffers, but the data reaches
// those buffers only through enqueue().
bool GpuModelSourcePool::prepare(SDL_GPUDevice* device,
                                 std::span<const GpuModelSourceRequest> requests, uint32_t budget) {
  Impl& impl = *impl_;
  end_recording();
  impl.info = {};
  if (device == nullptr || budget == 0 || budget > kSourcePoolBudgetLimit || requests.empty() ||
      requests.size() > kSourcePoolRequestLimit) {
    return false;
  }
  binding_.bind(device);  // a different device releases every buffer first
  // Set after bind(), because a device change runs Impl::release(), which nulls this pointer.
  impl.device = device;
  return status_.run([&] {
    try {
      const SourceStreamLayout layout = plan_source_streams(requests, budget);
      for (size_t request = 0; request < requests.size(); ++request) {
        const GpuModelSourceRequest& sources = requests[request];
        GpuPreparedModelSource packet;
        packet.device = device;
        packet.projection_source = sources.projection;
        packet.topology_source = sources.topology;
        packet.billboard_texture = sources.billboard_texture;
        packet.faces_source = sources.faces;
        packet.ray_topology = sources.ray_topology;
        // One flag serves all packets: enqueue() sets it for the whole set and end_recording()
        // resets it.
        packet.uploaded = &impl.uploaded;
        for (size_t role = 0; role < kPreparedStreamCount; ++role) {
          const uint32_t stream = layout.requests[request][role];
          if (stream == kSourceStreamAbsent) continue;
          // Texture and texel roles report the padded size, the others the exact one: 5 bytes of
          // texture are reported as 8.
          const bool padded = role == static_cast<size_t>(PreparedStream::kTexture) ||
                              role == static_cast<size_t>(PreparedStream::kTexels);
          packet.sizes[role] = padded ? layout.streams[stream].padded : layout.streams[stream].size;
        }
        impl.packets.push_back(packet);
      }
      // Requests that name no source leave nothing to upload, so this stops before stage() would
      // ask for a zero-byte staging buffer.
      if (layout.streams.empty()) {
        impl.packets.clear();
        return false;
      }
      impl.stage(layout, budget);
      for (const SourceStream& stream : layout.streams) impl.pending.push_back(stream.padded);
      impl.info.input_bytes = layout.total_padded;
      status_.set("Immutable stereo model sources prepared");
      return true;
    } catch (...) {
      // Drops packets whose buffers may still be null and leaves no pending sizes, so enqueue()
      // returns false after a failure. The exception goes on to status_.run.
      impl.packets.clear();
      impl.pending.clear();
      throw;
    }
  });
}

// Records the copies at most once per prepare(): a second call finds the flag set and returns
// false. If the copy pass cannot begin, the flag stays clear and the call can be repeated.
bool GpuModelSourcePool::enqueue(SDL_GPUCommandBuffer* command_buffer) {
  Impl& impl = *impl_;
  if (command_buffer == nullptr || impl.uploaded != 0 || impl.pending.empty()) return false;
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
  if (copy == nullptr) {
    status_.set(SDL_GetError());
    return false;
  }
  // Walks the staging buffer in the order and with the padded sizes stage() used. Streams of 5 and
  // 8 bytes lie at offsets 0 and 8, and the final offset, 16, is the uploaded total.
  uint32_t offset = 0;
  for (size_t stream = 0; stream < impl.pending.size(); ++stream) {
    scene_counters::upload_buffer(copy, {impl.staging, offset},
                                  {impl.buffers[stream].buffer, 0, impl.pending[stream]}, true);
    offset += impl.pending[stream];
  }
  SDL_EndGPUCopyPass(copy);
  // Set after the pass has ended, so packet holders see it only when all copies are recorded.
  // Submitting the command buffer remains with the caller.
  impl.uploaded = 1;
  impl.info.uploaded_bytes = offset;
  impl.info.set_copies(static_cast<uint32_t>(impl.pending.size()), 0);
  status_.set("Immutable stereo model sources uploaded once");
  return true;
}

}  // namespace zorvane::render
