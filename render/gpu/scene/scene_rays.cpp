/*
 * Gathers the triangles of a batch's ray-casting models in one GPU buffer, with vertices at the
 * front and, if reserved, material records behind them. A batch calls begin_batch(), then
 * prepare() with its total triangle count, then append() for each model, and finally output(). The
 * vertex cursor shared by these calls places both the vertices and the materials. A CPU mirror of
 * the materials is collected alongside and given up for the batch when a source does not fit.
 * Uploaded topologies are cached by content and survive from one batch to the next.
 */
#include "render/gpu/scene/scene_rays.h"

#include <cstring>
#include <stdexcept>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"

namespace zorvane::render {

namespace {

constexpr uint64_t kRayEntryBytes = sizeof(RayTriangle);
constexpr SDL_GPUBufferUsageFlags kRayBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

// A list of 16-byte entries: the resident pointer when it is counted, else the vector.
struct RayEntryList {
  // Borrowed from the source, so valid only while that source lives and its vector is not changed.
  const RayTriangle* entries = nullptr;
  uint64_t count = 0;
};

RayEntryList ray_entry_list(const RayTriangle* prepared, uint64_t prepared_count,
                            const std::vector<RayTriangle>& own) {
  // The count decides, not the pointer: a resident pointer with a count of zero falls back to the
  // vector.
  if (prepared_count != 0) return {prepared, prepared_count};
  return {own.data(), own.size()};
}

}  // namespace

// Resets cursors and mirror but keeps the GPU buffers and the topology cache for reuse.
void SceneRayBuffers::begin_batch() {
  vertex_slots_ = 0;
  material_offset_ = 0;
  resident_materials_ = false;
  mirror_.records.clear();
  mirror_.texels.clear();
  mirror_.mode = 0;
  mirror_enabled_ = true;
}

// Has to come before the first append(), because it fixes where the material area starts; moving
// that later would separate it from records already written.
void SceneRayBuffers::prepare(SDL_GPUDevice* device, uint32_t triangles, bool materials) {
  const uint64_t vertex_bytes = uint64_t{triangles} * kVertexBytesPerTriangle;
  const uint64_t bytes =
      vertex_bytes + (materials ? uint64_t{triangles} * kMaterialBytesPerTriangle : 0);
  // The sizes are summed in 64 bits, so this check sees the true total before the casts below
  // narrow it.
  if (bytes > UINT32_MAX) throw std::runtime_error("GPU ray scene exceeds reserved topology");
  // Zero stands for "no material area"; a real area never starts there, since the vertices come
  // first.
  material_offset_ = materials ? static_cast<uint32_t>(vertex_bytes) : 0;
  resident_materials_ = materials;
  grow_buffer(device, ray_buffer_, static_cast<uint32_t>(bytes), kRayBufferUsage);
}

// Adds one source's materials to the CPU mirror, or gives the mirror up until the next
// begin_batch().
void SceneRayBuffers::mirror_materials(const GpuModelRaySource& source, uint64_t triangles) {
  if (!mirror_enabled_) return;
  const std::vector<RayMaterial>& records = source.materials.records;
  const std::vector<uint8_t>& texels = source.materials.texels;
  // Empty records pass this test but add nothing, so the mirror falls behind the vertex count,
  // which output() checks.
  if (!source.materials_ready || (!records.empty() && records.size() != triangles) ||
      uint64_t{mirror_.texels.size()} + texels.size() > kMirrorTexelBytes) {
    mirror_enabled_ = false;
    return;
  }
  // The mirror's texels are one list: each source's texture offsets move past the earlier ones.
  const auto base = static_cast<uint32_t>(mirror_.texels.size());
  for (RayMaterial record : records) {
    // With 4096 texel bytes already mirrored, a texture at offset 100 moves to 4196.
    record.offset += base;
    mirror_.records.push_back(record);
  }
  mirror_.texels.insert(mirror_.texels.end(), texels.begin(), texels.end());
}

// Returns the number of vertices added, three per triangle, or 0 for a source without triangles,
// which leaves the cursor and the mirror untouched.
uint32_t SceneRayBuffers::append(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                 const GpuModelRaySource& source, GpuRayGeometry& geometry) {
  const RayEntryList triangles =
      ray_entry_list(source.prepared_triangles, source.prepared_triangle_count, source.triangles);
  if (triangles.count == 0) return 0;
  // Taken before mirror_materials() extends the list, so the GPU records get the same base as the
  // mirrored ones.
  const auto texel_base = static_cast<uint32_t>(mirror_.texels.size());
  mirror_materials(source, triangles.count);

  // The vertices may fill the buffer up to the material area, when one is reserved.
  const uint64_t bytes = kRayEntryBytes * triangles.count;
  const uint64_t vertex_capacity = material_offset_ != 0 ? material_offset_ : ray_buffer_.bytes;
  // Ten triangles after 30 used slots need (30 + 30) * 16 = 960 bytes. The first test also
  // guarantees that the count fits 32 bits before it is narrowed.
  if (bytes > UINT32_MAX ||
      (3 * triangles.count + vertex_slots_) * kRayEntryBytes > vertex_capacity) {
    throw std::runtime_error("GPU ray scene exceeds reserved topology");
  }
  const auto count = static_cast<uint32_t>(triangles.count);
  statistics_.requested_bytes += bytes;

  // A source with its own GPU buffer bypasses the cache and costs no upload.
  SDL_GPUBuffer* topology = source.prepared_triangle_buffer;
  if (topology != nullptr) {
    statistics_.resident_bytes += bytes;
    ++statistics_.resident_count;
  } else {
    topology = cached_topology(device, commands, triangles.entries, count);
  }

  // The rows form an identity transform without translation, so this step neither turns nor moves
  // the points.
  const GpuRayGeometrySettings settings{.triangle_count = count,
                                        .point_count = source.point_count,
                                        .mode = source.mode,
                                        .first_vertex = 0,
                                        .row0 = {1, 0, 0, 0},
                                        .row1 = {0, 1, 0, 0},
                                        .row2 = {0, 0, 1, 0}};
  // A batch's first vertices start the buffer afresh: an earlier frame may still read it.
  const GpuRayGeometryTarget target{.buffer = ray_buffer_.buffer,
                                    .capacity = static_cast<uint32_t>(vertex_capacity / 16),
                                    .first = vertex_slots_,
                                    .cycle = vertex_slots_ == 0};
  if (geometry.enqueue(device, commands, source.points, source.residuals, topology, settings,
                       &target) == nullptr) {
    throw std::runtime_error(geometry.status());
  }
  // Must run before the cursor advances, since the record position is derived from the slots used
  // so far.
  if (material_offset_ != 0 && resident_materials_) {
    append_materials(device, commands, source, geometry, topology, count, texel_base);
  }
  vertex_slots_ += 3 * count;
  return 3 * count;
}

void SceneRayBuffers::append_materials(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                       const GpuModelRaySource& source, GpuRayGeometry& geometry,
                                       SDL_GPUBuffer* topology, uint32_t triangles,
                                       uint32_t texel_base) {
  // Three slots make a triangle, so with 12 slots used the records start four entries into the
  // area. Cycling is off because it would discard the vertices already written to this same
  // buffer.
  const GpuRayMaterialTarget target{
      .buffer = ray_buffer_.buffer,
      .capacity = ray_buffer_.bytes,
      .offset = material_offset_ + (vertex_slots_ / 3) * kMaterialBytesPerTriangle,
      .cycle = false};
  const RayEntryList positions =
      ray_entry_list(source.prepared_topology, source.prepared_topology_count, source.topology);
  SDL_GPUBuffer* written = nullptr;
  if (source.reject_all && mirror_enabled_) {
    // Every triangle gets the no-material record: the topology alone is enough.
    written = geometry.enqueue_materials(device, commands, topology, topology, topology, topology,
                                         triangles, 0, 0, 0, 0, &target, true, nullptr);
  } else if (source.corners != nullptr && source.polygons != nullptr &&
             source.material_commands != nullptr && positions.count == triangles &&
             mirror_enabled_) {
    // Positions without a resident buffer are uploaded to one scratch buffer that later sources
    // reuse; commands run in recorded order, so each material pass reads its own positions.
    SDL_GPUBuffer* position_buffer = source.prepared_topology_buffer;
    if (position_buffer == nullptr) {
      const auto bytes = static_cast<uint32_t>(positions.count * kRayEntryBytes);
      grow_buffer(device, positions_, bytes, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
      upload(device, commands, positions.entries, bytes, positions_.buffer, positions_transfer_,
             positions_transfer_capacity_);
      position_buffer = positions_.buffer;
    }
    const GpuRayMaterialLookup lookup{source.face_lookup, source.lookup_count};
    written = geometry.enqueue_materials(
        device, commands, position_buffer, source.corners, source.polygons,
        source.material_commands, triangles, source.corner_count, source.material_count,
        static_cast<uint32_t>(source.materials.texels.size()), texel_base, &target, false,
        source.face_lookup != nullptr ? &lookup : nullptr);
  } else {
    // One source that cannot supply GPU materials turns them off for the rest of the batch;
    // output() can then still offer the mirror if it is complete.
    resident_materials_ = false;
    return;
  }
  if (written == nullptr) throw std::runtime_error(geometry.status());
}

// Finds a topology by comparing sizes and then bytes, so equal lists from different models share
// one buffer. The cache owns the returned buffer, and callers must not release it.
SDL_GPUBuffer* SceneRayBuffers::cached_topology(SDL_GPUDevice* device,
                                                SDL_GPUCommandBuffer* commands,
                                                const RayTriangle* triangles, uint32_t count) {
  const size_t bytes = size_t{count} * kRayEntryBytes;
  for (const SceneRayTopology& entry : cache_) {
    if (entry.triangles.size() == count &&
        std::memcmp(entry.triangles.data(), triangles, bytes) == 0) {
      ++statistics_.cache_hits;
      return entry.buffer;
    }
  }
  // A full cache is emptied completely, persistent entries included. A list larger than the byte
  // limit is still cached afterwards, as the only entry.
  if (cache_.size() >= kCacheEntries || cache_bytes_ + bytes > kCacheBytes) {
    clear_topologies(device, true);
  }
  // Keeps a CPU copy of the list, which later lookups compare against.
  SceneRayTopology entry{.triangles = {triangles, triangles + count}};
  const SDL_GPUBufferCreateInfo info{.usage = SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                     .size = static_cast<uint32_t>(bytes),
                                     .props = 0};
  entry.buffer = SDL_CreateGPUBuffer(device, &info);
  require(entry.buffer != nullptr);
  cache_.push_back(std::move(entry));
  cache_bytes_ += bytes;
  upload(device, commands, triangles, static_cast<uint32_t>(bytes), cache_.back().buffer,
         topology_transfer_, topology_transfer_capacity_);
  statistics_.uploaded_bytes += bytes;
  ++statistics_.uploads;
  return cache_.back().buffer;
}

void SceneRayBuffers::upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                             const void* bytes, uint32_t size, SDL_GPUBuffer* target,
                             SDL_GPUTransferBuffer*& transfer, uint32_t& transfer_capacity) {
  // The qualifier is needed because the parameter `transfer` hides the function of that name.
  // Buffer and capacity are references so that growth reaches the caller's members.
  render::transfer(device, transfer, transfer_capacity, size, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  // Cycling: an upload recorded earlier in this frame may not have run yet.
  void* mapped = SDL_MapGPUTransferBuffer(device, transfer, true);
  require(mapped != nullptr);
  std::memcpy(mapped, bytes, size);
  SDL_UnmapGPUTransferBuffer(device, transfer);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  scene_counters::upload_buffer(copy, {transfer, 0}, {target, 0, size}, false);
  SDL_EndGPUCopyPass(copy);
}

void SceneRayBuffers::clear_topologies(SDL_GPUDevice* device, bool all) {
  std::erase_if(cache_, [&](const SceneRayTopology& entry) {
    if (entry.persistent && !all) return false;
    SDL_ReleaseGPUBuffer(device, entry.buffer);
    // Subtracts exactly what cached_topology() added, which keeps the byte total in step with the
    // entries.
    cache_bytes_ -= entry.triangles.size() * kRayEntryBytes;
    return true;
  });
}

GpuRayGeometryOutput SceneRayBuffers::output(SDL_GPUDevice* device) const {
  const bool resident = material_offset_ != 0 && resident_materials_;
  // Materials are offered only when they cover every triangle: 300 vertex slots need 100 mirrored
  // records, unless the GPU area was written for all sources. A mirror that was given up withholds
  // them in both cases.
  const bool materials =
      mirror_enabled_ && (resident || uint64_t{mirror_.records.size()} * 3 == vertex_slots_);
  // The materials pointer refers to this object's mirror, so the next begin_batch() empties what
  // it shows.
  return {.device = device,
          .buffer = vertex_slots_ != 0 ? ray_buffer_.buffer : nullptr,
          .vertex_count = vertex_slots_,
          .complete = true,
          .materials = materials ? &mirror_ : nullptr,
          .record_offset = resident ? material_offset_ : 0,
          .material_bytes = 0};
}

void SceneRayBuffers::release(SDL_GPUDevice* device) {
  statistics_ = {};
  release_buffer(device, ray_buffer_);
  release_buffer(device, positions_);
  release_transfer(device, positions_transfer_, positions_transfer_capacity_);
  clear_topologies(device, true);
  release_transfer(device, topology_transfer_, topology_transfer_capacity_);
  // Resets the cursors last, so output() reports no vertices and a null buffer after a release.
  begin_batch();
}

}  // namespace zorvane::render
