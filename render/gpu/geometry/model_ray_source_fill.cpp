#include "render/gpu/geometry/model_ray_source_fill.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvane::render {

namespace {

// The draw's own projection: its points serve the rays without a second projection.
void take_draw_points(const ModelRayDraw& draw, GpuModelRaySource& source) {
  source.points = draw.points;
  source.residuals = draw.continuous ? draw.residuals : nullptr;
  source.point_count = draw.point_count;
  source.mode = draw.continuous ? (source.residuals != nullptr ? 2 : 1) : 0;
}

// A resident copy of a prepared list: the packet's buffer for `role` when the packet was
// uploaded on this device for this topology and faces and the buffer holds exactly the list.
SDL_GPUBuffer* resident_ray_list(const ModelRayDraw& draw, PreparedStream role,
                                 const std::vector<RayTriangle>& list) {
  const GpuPreparedModelSource* packet = draw.prepared_packet;
  if (packet == nullptr || packet->device != draw.device || packet->uploaded == nullptr ||
      *packet->uploaded == 0 || packet->ray_topology != draw.ray_topology ||
      packet->faces_source != draw.faces_source || packet->buffer(role) == nullptr) {
    return nullptr;
  }
  const uint64_t bytes = list.size() * sizeof(RayTriangle);
  return packet->size(role) == bytes ? packet->buffer(role) : nullptr;
}

// The triangles of a prepared topology, referenced rather than copied.
void take_prepared_triangles(const ModelRayDraw& draw, GpuModelRaySource& source) {
  const PreparedRayTopology& topology = *draw.ray_topology;
  source.prepared_triangles = topology.triangles().data();
  source.prepared_triangle_count = topology.triangles().size();
  source.prepared_triangle_buffer =
      resident_ray_list(draw, PreparedStream::kRayTriangles, topology.triangles());
  if (!source.want_materials) return;
  source.prepared_topology = topology.corner_triangles().data();
  source.prepared_topology_count = topology.corner_triangles().size();
  source.prepared_topology_buffer =
      resident_ray_list(draw, PreparedStream::kRayCorners, topology.corner_triangles());
}

// The ray warp's expanded records feed the GPU material pass; the topology names faces.
void take_warp_materials(const ModelRayDraw& draw, std::vector<RayTriangle>& corner_list,
                         GpuModelRaySource& source) {
  const auto polygon_count = static_cast<uint32_t>(draw.faces->polygons.size());
  const ModelRayWarp& warp = draw.ray_warp;
  rewrite_warp_ray_topology(corner_list);
  source.materials.texels = draw.faces->texels;
  source.materials_ready = true;
  source.corners = warp.corners;
  source.polygons = warp.polygons;
  source.material_commands = warp.materials;
  source.corner_count = (warp.slot_count + polygon_count) * 32;
  source.material_count = warp.slot_count + polygon_count;
  source.face_lookup = warp.face_lookup;
  source.lookup_count = polygon_count;
}

// The draw's packed faces feed the material pass or the CPU packer.
void take_face_materials(const ModelRayDraw& draw, const std::vector<RayTriangle>& corner_list,
                         GpuModelRaySource& source) {
  const PackedFaces& faces = *draw.faces;
  if (source.cpu_materials) {
    const std::span<const RayTriangle> list =
        draw.ray_topology != nullptr
            ? std::span<const RayTriangle>(source.prepared_topology, source.prepared_topology_count)
            : std::span<const RayTriangle>(corner_list);
    source.materials_ready = pack_ray_materials(faces, list, source.materials);
  } else {
    source.materials.texels = faces.texels;
    source.materials_ready = true;
  }
  source.corners = draw.corner_stream;
  source.polygons = draw.polygon_stream;
  source.material_commands = draw.material_stream;
  source.corner_count = static_cast<uint32_t>(faces.corners.size());
  source.material_count = static_cast<uint32_t>(faces.polygons.size());
}

}  // namespace

void fill_model_ray_source(const ModelRayDraw& draw, ExplodingAxisCasters& casters,
                           GpuModelRaySource& source) {
  if (draw.axis_road) {
    if (draw.explodes) {
      casters.enqueue(draw.device, draw.command_buffer, *draw.shape, *draw.pose, *draw.settings,
                      source);
    } else {
      take_draw_points(draw, source);
      append_axis_ray_triangles(*draw.shape, source.triangles);
    }
    // The axis draw has no faces to colour a hit with.
    if (source.want_materials) reject_all_ray_materials(source);
    return;
  }

  take_draw_points(draw, source);
  std::vector<RayTriangle> corner_list;
  const bool local_list = draw.ray_topology == nullptr;
  if (local_list) {
    append_model_ray_triangles(*draw.faces, source.triangles,
                               source.want_materials ? &corner_list : nullptr);
  } else {
    take_prepared_triangles(draw, source);
  }

  if (!source.want_materials || (draw.colour_warp && source.cpu_materials)) return;
  if (draw.colour_warp) {
    take_warp_materials(draw, corner_list, source);
  } else {
    take_face_materials(draw, corner_list, source);
  }
  if (local_list) source.topology = std::move(corner_list);
}

}  // namespace zorvane::render
