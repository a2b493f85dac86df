// The ray source of a packed model draw: what the draw projected and packed, handed to the fill
// step of the ray sources (model_ray_source_fill.h).
#include "render/gpu/geometry/model_impl.h"
#include "render/gpu/geometry/model_ray_source_fill.h"

namespace zorvane::render {

// Only borrowed pointers are collected here, so packing, result and the upload buffers must stay
// as they are until the fill returns. The caller must have set draw.ray_source, since it is
// dereferenced without a test.
void GpuModel::Impl::fill_ray_source(const GpuModelRequest& draw, const ModelPacking& packing,
                                     const ModelStageResult& result) {
  ModelRayDraw rays;
  rays.device = draw.device;
  rays.command_buffer = draw.command_buffer;
  rays.shape = draw.shape;
  rays.pose = &packing.pose;
  rays.settings = &draw.settings;
  rays.points = result.points;
  rays.residuals = result.residuals;
  rays.point_count = packing.vertex_count;
  rays.continuous = packing.continuous;
  rays.axis_road = packing.axis;
  rays.explodes = packing.explodes;
  rays.faces = packing.faces;
  // Faces held in the packing's own local_faces do not come from a prepared source, so none is
  // named for them.
  rays.faces_source = packing.faces == &packing.local_faces ? nullptr : draw.faces_source;
  rays.corner_stream = upload.buffer(ModelStream::kCorners);
  rays.polygon_stream = upload.buffer(ModelStream::kPolygons);
  // The list from before the colour warp, which matches the unwarped corner and polygon streams
  // above; result.materials may already be the warped list.
  rays.material_stream = result.face_materials;
  rays.ray_topology = draw.ray_topology;
  rays.prepared_packet = draw.prepared_packet;
  rays.colour_warp = packing.warp;
  // These buffers stay null unless run_stages ran the ray warp, while the slot count is set either
  // way.
  rays.ray_warp = {result.ray_warp.corners, result.ray_warp.polygons, result.ray_warp.materials,
                   result.ray_warp.face_lookup, packing.slot_count};
  fill_model_ray_source(rays, casters, *draw.ray_source);
}

}  // namespace zorvane::render
