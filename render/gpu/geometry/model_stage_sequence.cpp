// The fixed compute stages of a packed model draw, recorded on the caller's command buffer in
// order: projection, visibility and painter order (or their fused forms), surface records,
// colour warp, clipping, spans, MSAA faces and the rasteriser.
#include <SDL3/SDL_log.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>

#include "render/gpu/geometry/model_gpu_timing_hook.h"
#include "render/gpu/geometry/model_impl.h"

namespace zorvane::render {
namespace {

// Turns a stage's null output into an exception carrying that stage's status text, and otherwise
// passes the buffer through so that the check can wrap the enqueue call.
template <typename Buffer>
Buffer* stage_result(Buffer* buffer, const std::string& status) {
  if (buffer == nullptr) throw std::runtime_error(status);
  return buffer;
}

// The projection of the draw: its points, residuals and (native) camera points.
struct ModelProjected {
  SDL_GPUBuffer* points = nullptr;
  SDL_GPUBuffer* residuals = nullptr;
  // Filled by the native projection alone; it stays null on the continuous and fused paths.
  SDL_GPUBuffer* cameras = nullptr;
  GpuBspOutput order;
  bool fused_visibility = false;
};

// The veto wins: with both switches set the result is false, as it is with neither.
bool stage_switch_pair(const char* allow, const char* veto) {
  return model_switch_set(allow) && !model_switch_set(veto);
}

}  // namespace

// Each stage reads buffers returned by the ones before it, so the order of the blocks is fixed. A
// failing stage throws std::runtime_error at once, and the stages recorded before it remain on the
// caller's command buffer.
ModelStageResult GpuModel::Impl::run_stages(const GpuModelRequest& draw,
                                            const ModelDrawFrame& frame,
                                            const ModelPacking& packing) {
  SDL_GPUDevice* const gpu = draw.device;
  SDL_GPUCommandBuffer* const commands = draw.command_buffer;
  const RenderPose& pose = packing.pose;
  const auto stream = [&](ModelStream s) { return upload.buffer(s); };
  GpuBspSettings order_settings;
  // A draw holds one model, hence a single tree.
  order_settings.tree_count = 1;
  order_settings.node_count = packing.node_count;
  order_settings.visibility_count = packing.visibility_count;
  order_settings.face_count = static_cast<uint32_t>(packing.bsp->face_indices.size());
  order_settings.output_count = packing.slot_count;

  // Projection, visibility and painter order.
  ModelProjected projected;
  // With inline poses no pose buffer is bound; the separate projection passes below take the poses
  // as a span instead.
  SDL_GPUBuffer* const poses = packing.inline_poses ? nullptr : stream(ModelStream::kPoses);
  // The axis step further down takes the residuals as an input, so an axis draw asks the
  // projection for the exact ones.
  const bool exact_residuals = packing.axis;
  // The fused pass returns points, residuals, visibility and painter order from one call, which is
  // why the separate visibility and order block below is skipped for it.
  if (packing.fused_small) {
    projected.order = bsp.enqueue_continuous_model(
        gpu, commands, stream(ModelStream::kVertices), poses, packing.pose_count(),
        stream(ModelStream::kBspNodes), stream(ModelStream::kVisibility),
        stream(ModelStream::kBspFaceList), stream(ModelStream::kTree), order_settings,
        packing.vertex_count, exact_residuals);
    // Checked before the other outputs are taken, so a failed pass never hands its points on.
    stage_result(projected.order.ordered, bsp.status());
    projected.points = projected.order.points;
    projected.residuals = projected.order.residuals;
  } else if (packing.continuous) {
    // Either this span or the pose buffer carries the poses: the span is empty whenever the buffer
    // is bound.
    const std::span<const ContinuousTransformPose> inline_poses =
        packing.inline_poses ? std::span<const ContinuousTransformPose>(packing.continuous_poses)
                             : std::span<const ContinuousTransformPose>();
    projected.points =
        stage_result(model_projection.enqueue_continuous(
                         gpu, commands, stream(ModelStream::kVertices), packing.vertex_count, poses,
                         packing.pose_count(), &projected.residuals, exact_residuals, inline_poses),
                     model_projection.status());
  } else {
    const std::span<const NativeTransformPose> inline_poses =
        packing.inline_poses ? std::span<const NativeTransformPose>(packing.native_poses)
                             : std::span<const NativeTransformPose>();
    // The native pass returns projected points and also writes the camera-space points, which the
    // axis step and the clipper need later.
    projected.points =
        stage_result(model_projection.enqueue_transformed(
                         gpu, commands, stream(ModelStream::kVertices), packing.vertex_count, poses,
                         packing.pose_count(), &projected.cameras, inline_poses),
                     model_projection.status());
  }
  ModelStageResult result;
  // These are the points before any axis reduction, which the surface pass and the ray source
  // read. reduced_points is what visibility and clipping work on; the two differ in count once the
  // axis road is taken.
  result.points = packing.continuous ? projected.points : projected.cameras;
  result.residuals = projected.residuals;
  result.reduced_points = projected.points;
  result.point_count = packing.vertex_count;
  SDL_GPUBuffer* cameras = projected.cameras;
  // The axis road replaces the whole point list by two end points. On this road the normals stream
  // holds the axis index list, so its count comes from axis_indices. The input is the continuous
  // points or, for a native draw, the camera points.
  if (packing.axis) {
    SDL_GPUBuffer* ends = stage_result(
        model_projection.enqueue_axis_points(
            gpu, commands, packing.continuous ? projected.points : projected.cameras,
            packing.vertex_count, stream(ModelStream::kNormals),
            static_cast<uint32_t>(packing.axis_indices.size()), packing.axis_ranges.data(),
            packing.continuous, static_cast<float>(pose.vanish[0]),
            static_cast<float>(pose.vanish[1]), static_cast<float>(draw.settings.focal_length),
            projected.residuals, nullptr, !packing.continuous),
        model_projection.status());
    if (packing.continuous) {
      result.reduced_points = ends;
    } else {
      // Native ends are still camera points, so they need a projection of their own. They also
      // replace the camera buffer, so that the clipper's camera points and projected points
      // describe the same two entries.
      cameras = ends;
      result.reduced_points =
          stage_result(model_projection.enqueue(gpu, commands, ends, 2), model_projection.status());
    }
    // For a 40-vertex model result.points still holds 40 entries, while every later stage that
    // reads reduced_points must be told 2.
    result.point_count = 2;
  }
  // Set already when the small-model pass ran; otherwise null until one of the two branches below
  // fills it.
  SDL_GPUBuffer* visibility = projected.order.visibility;
  if (!packing.fused_small) {
    // The combined pass is taken only for a visibility list within the limit and with its switch
    // set and not vetoed. Every other draw runs the two separate passes, which yield the same pair
    // of visibility and order buffers.
    if (packing.visibility_count <= kFusedVisibilityLimit &&
        stage_switch_pair("ZORVANE_TEST_FUSED_VISIBILITY_BSP",
                          "ZORVANE_TEST_SEPARATE_VISIBILITY_BSP")) {
      projected.order = bsp.enqueue_projected(
          gpu, commands, stream(ModelStream::kBspNodes), result.reduced_points,
          stream(ModelStream::kVisibility), stream(ModelStream::kBspFaceList),
          stream(ModelStream::kTree), order_settings, result.point_count, packing.continuous);
      stage_result(projected.order.ordered, bsp.status());
      visibility = projected.order.visibility;
      projected.fused_visibility = true;
    } else {
      // These calls are given no point buffer and rely on what model_projection holds from the
      // calls above, so they must stay behind the projection and the axis step.
      visibility = stage_result(
          packing.continuous
              ? model_projection.enqueue_continuous_visibility(
                    commands, stream(ModelStream::kVisibility), packing.visibility_count)
              : model_projection.enqueue_visibility(commands, stream(ModelStream::kVisibility),
                                                    packing.visibility_count),
          model_projection.status());
      // The painter order is built from the visibility results, so it can only be recorded after
      // them.
      projected.order = bsp.enqueue(gpu, commands, stream(ModelStream::kBspNodes), visibility,
                                    stream(ModelStream::kBspFaceList), stream(ModelStream::kTree),
                                    order_settings);
      stage_result(projected.order.ordered, bsp.status());
    }
  }
  // The hook is called twice in a draw: here, once projection, visibility and order are recorded,
  // and again after the spans.
  call_model_gpu_timing_hook(commands);
  if (packing.fused_small && !small_line_shown &&
      model_switch_set("ZORVANE_TEST_SMALL_MODEL_RESULT")) {
    small_line_shown = true;
    SDL_Log("model-small-stage: projection visibility painter in one resident pass");
  }
  if (projected.fused_visibility && !visibility_line_shown &&
      model_switch_set("ZORVANE_TEST_VISIBILITY_BSP_RESULT")) {
    visibility_line_shown = true;
    SDL_Log("model-visibility-bsp: fused resident pass");
  }

  // Surface records.
  const uint32_t style = model_style(pose);
  // Planes are wanted only for a plain draw: no axis, no warp, no wabble and style 0. Since
  // motion_planes is part of this test and of the next one, a true value here also means that the
  // surface pass runs and fills surfaces.planes for the rasteriser.
  result.geometry_planes =
      !packing.axis && !packing.warp && frame.motion_planes && !pose.wabble && style == 0;
  // Starts as the packed list; the surface pass and then the warp may each replace it, and later
  // stages read whichever came last.
  result.materials = stream(ModelStream::kMaterials);
  GpuSurfaceOutput surfaces;
  if (!packing.axis && (draw.want_surfaces || frame.motion_planes)) {
    // The counts describe the full, unwarped model, because this pass reads result.points and the
    // packed face streams.
    GpuSurfaceSettings surface_settings;
    surface_settings.count = packing.polygon_count;
    surface_settings.point_count = packing.vertex_count;
    surface_settings.corner_count = static_cast<uint32_t>(packing.faces->corners.size());
    surface_settings.fractional_camera = packing.continuous ? 1 : 0;
    set_surface_rotation(surface_settings, pose);
    surface_settings.want_geometry = result.geometry_planes ? 1 : 0;
    surfaces = surface.enqueue(gpu, commands, result.points, stream(ModelStream::kCorners),
                               stream(ModelStream::kPolygons), result.materials,
                               stream(ModelStream::kNormals), surface_settings);
    result.materials = stage_result(surfaces.materials, surface.status());
  }

  // Saved before the warp can replace result.materials, because the ray source pairs this list
  // with the unwarped corners and polygons.
  result.face_materials = result.materials;

  // Colour warp.
  SDL_GPUBuffer* polygons = stream(ModelStream::kPolygons);
  SDL_GPUBuffer* corners = stream(ModelStream::kCorners);
  uint32_t polygon_count = packing.polygon_count;
  uint32_t corner_count = static_cast<uint32_t>(packing.faces->corners.size());
  if (packing.warp) {
    // The warp receives the painter order and visibility as inputs, so it must follow both, and
    // the surface pass as well because of the materials.
    const GpuWarpInputs inputs{
        projected.order.ordered,
        projected.order.results,
        polygons,
        corners,
        visibility,
        result.materials,
        stream(packing.axis ? ModelStream::kAxisNormals : ModelStream::kNormals),
        stream(ModelStream::kWarpShading),
        stream(ModelStream::kDepthTables),
        stream(ModelStream::kWarpLookup),
        stream(ModelStream::kWarpTextures),
        stream(ModelStream::kWarpCoordinates)};
    GpuWarpSettings warp_settings;
    warp_settings.capacity = packing.slot_count;
    warp_settings.face_count = packing.polygon_count;
    warp_settings.visibility_count = packing.visibility_count;
    // The sum is cut to 16 bits: 100 input vertices with an address of 65280 give 600 + 65280 =
    // 65880, which wraps to 344.
    warp_settings.seed =
        ((6u * packing.input_vertex_count) + pose.projected_points_address) & 0xFFFF;
    // Added after the mask above, so the cut to 16 bits cannot remove it.
    if (packing.explodes) warp_settings.seed |= kWarpDrawAll;
    warp_settings.corner_count = corner_count;
    warp_settings.texture_count = static_cast<uint32_t>(packing.warp_textures.textures.size());
    warp_settings.coordinate_count =
        static_cast<uint32_t>(packing.warp_textures.coordinates.size());
    warp_settings.colour_base = packing.shading.colour_base;
    warp_settings.depth_band = packing.shading.depth_band;
    warp_settings.flags = packing.shading.flags;
    warp_settings.override_colour = packing.shading.ramp_colour;
    warp_settings.light = {packing.shading.light[0], packing.shading.light[1],
                           packing.shading.light[2], 0};
    for (size_t i = 0; i < 4; ++i) warp_settings.shade_counts[i] = packing.shading.shade_rows[i];
    warp_settings.scroll_x = packing.shading.texture_scroll[0];
    warp_settings.scroll_y = packing.shading.texture_scroll[1];
    warp_settings.lookup_count = static_cast<uint32_t>(packing.warp_textures.lookup.size());
    warp_settings.diffuse_bytes = kWarpDiffuseBytes;
    warp_settings.depth_colour_bytes = kWarpDepthColourBytes;
    const GpuWarpOutput warped = model_warp.enqueue(gpu, commands, inputs, warp_settings);
    stage_result(warped.polygons, model_warp.status());
    // The ray source gets a second warp from the same inputs, with the reflection flag raised only
    // after the drawn warp was recorded without it. It runs through its own warp object, so both
    // sets of outputs are available together.
    if (draw.ray_source != nullptr && draw.ray_source->want_materials && !packing.axis) {
      warp_settings.reflection = true;
      result.ray_warp = ray_warp.enqueue(gpu, commands, inputs, warp_settings);
      stage_result(result.ray_warp.polygons, ray_warp.status());
    }
    // From here on faces are counted in output slots. With the 32 corners per slot noted at
    // ModelRayWarp, 10 slots make 10 polygons and 320 corners. Buffers and counts must change
    // together, or the clipper would read the new streams with the old sizes.
    polygons = warped.polygons;
    corners = warped.corners;
    result.materials = warped.materials;
    polygon_count = packing.slot_count;
    corner_count = packing.slot_count * kWarpSlotCorners;
  }

  // Clipping.
  const uint32_t largest_corners =
      !packing.warp && stage_switch_pair("ZORVANE_TEST_SMALL_CLIP", "ZORVANE_TEST_FULL_CLIP")
          ? packing.largest_corner_count
          : 0;
  NativeClipSettings clip_settings;
  clip_settings.polygon_count = polygon_count;
  // This has to be the count of reduced_points, which is 2 on the axis road and not the vertex
  // count.
  clip_settings.point_count = result.point_count;
  clip_settings.corner_count = corner_count;
  clip_settings.visibility_count = packing.visibility_count;
  clip_settings.width = static_cast<int32_t>(draw.width);
  clip_settings.height = static_cast<int32_t>(draw.height);
  // The residuals belong to the full point list, so they are dropped once only the two axis ends
  // are left.
  SDL_GPUBuffer* const residuals = packing.axis ? nullptr : result.residuals;
  // The parameter buffer and its count depend on the form: a continuous draw passes projection
  // parameters counted per polygon, a native one camera points counted per point.
  result.clipped = stage_result(
      clip.enqueue(gpu, commands, result.reduced_points, corners, polygons, visibility,
                   clip_settings, packing.continuous,
                   packing.continuous ? stream(ModelStream::kProjectionParameters) : cameras,
                   packing.continuous ? polygon_count : result.point_count, residuals,
                   residuals != nullptr ? result.point_count : 0, largest_corners,
                   draw.settings.scale, draw.raster_size),
      clip.status());
  result.clip_polygon_count = polygon_count;
  result.slot_count = packing.slot_count;

  // Spans.
  const bool masks = (style & 1) != 0;
  // Never below the minimum stream size: an empty texel list counts as 4 bytes, one of 100 bytes
  // as 100.
  const uint32_t texel_bytes = std::max<uint32_t>(
      static_cast<uint32_t>(packing.faces->texels.size()), kModelMinimumStreamBytes);
  SDL_GPUBuffer* const texels = stream(ModelStream::kTexels);
  // Used for unwarped draws alone. The warp has already consumed the painter order, so a warped
  // draw passes null for it below.
  const GpuSpanOrder span_order{projected.order.ordered, projected.order.results, 0,
                                packing.slot_count, 0};
  SDL_GPUBuffer* mask_buffer = nullptr;
  // Mask samples are requested only when the style repeats rows and the caller also wants MSAA
  // faces; otherwise the count is 0.
  const uint32_t samples = masks && draw.msaa_faces != nullptr ? draw.msaa_samples : 0;
  SDL_GPUBuffer* spans = stage_result(
      clip.enqueue_spans(
          commands, result.materials, draw.settings.scale >= 2 || draw.raster_size[0] != 0,
          draw.settings.scale, packing.warp ? nullptr : &span_order, draw.settings.line_width,
          masks ? texels : nullptr, masks ? texel_bytes : 0, masks ? &mask_buffer : nullptr,
          draw.raster_size, draw.diagnostics == nullptr, samples, draw.parallel_span_clear),
      clip.status());
  // With masks the span pass's own buffer takes the place of the texels for both the MSAA faces
  // and the rasteriser. It begins with a copy of the texels, so its byte size has to be switched
  // along with it.
  SDL_GPUBuffer* const texture_or_mask = masks ? mask_buffer : texels;
  const uint32_t texture_or_mask_bytes = masks ? clip.mask_buffer_bytes() : texel_bytes;
  call_model_gpu_timing_hook(commands);

  // Test counters.
  if (model_switch_set("ZORVANE_TEST_MODEL_PATH_RESULT")) count_path(ModelPath::kSpans);
  // The bound on style protects the index into style_counts and the shift below.
  if (style < kModelStyleCount && model_switch_set("ZORVANE_TEST_MODEL_STYLE_RESULT")) {
    ++style_counts[style];
    // Each style owns one bit, so style 2 tests bit value 4 and prints a single line until
    // release() clears the set.
    if ((style_lines_shown & (1u << style)) == 0) {
      style_lines_shown |= 1u << style;
      std::fprintf(stderr, "model-style: actual-wobble=%u repeated-rows=%s span-slots=%u\n", style,
                   masks ? "true" : "false", packing.slot_count);
    }
  }

  // MSAA faces.
  if (draw.msaa_faces != nullptr) {
    // Stays at its defaults without masks. With them, the second value rounds the width up to
    // whole 32-pixel groups, in bytes: width 320 gives 351 / 8 = 43, cut to 40, while 321 gives
    // 352 / 8 = 44.
    GpuMsaaMaskLayout layout;
    if (masks) {
      // The masks follow the texel prefix the span pass copied.
      layout = {texel_bytes, ((frame.width + 31) / 8) / 4 * 4, frame.height, draw.msaa_samples};
    }
    GpuMsaaFaces faces =
        msaa.pack_faces(gpu, commands, result.clipped, result.materials, nullptr, polygon_count,
                        polygon_count, packing.continuous,
                        {static_cast<float>(frame.ratio[0]), static_cast<float>(frame.ratio[1])},
                        nullptr, draw.settings.line_width, layout);
    // Thrown before the assignment below, so a failed pack leaves the caller's faces untouched.
    stage_result(faces.triangles, msaa.status());
    faces.masks = texture_or_mask;
    faces.mask_bytes = texture_or_mask_bytes;
    *draw.msaa_faces = faces;
  }

  // The rasteriser.
  GpuGeometryDepthInput depth;
  // Without planes this struct stays at its defaults, and the rasteriser gets a null depth pointer
  // instead.
  if (result.geometry_planes) {
    // The centre must come from the pose of the form in use: the render pose for a continuous
    // draw, the packed native pose otherwise.
    const double centre_x =
        packing.continuous ? pose.vanish[0] : packing.projection.native_pose.vanish[0];
    const double centre_y =
        packing.continuous ? pose.vanish[1] : packing.projection.native_pose.vanish[1];
    const double focal = draw.settings.focal_length;
    depth.planes = surfaces.planes;
    depth.plane_count = packing.polygon_count;
    // Focal length and centre are scaled to the frame's pixels: a focal length of 256 and a centre
    // of 128 at ratio 2 become 512 and 256.
    depth.depth_projection = {static_cast<float>(focal * frame.ratio[0]),
                              static_cast<float>(focal * frame.ratio[1]),
                              static_cast<float>(centre_x * frame.ratio[0]),
                              static_cast<float>(centre_y * frame.ratio[1])};
  }
  GpuRowSpans row_spans;
  row_spans.spans = spans;
  // Spans are counted per output slot, whether the draw was warped or not.
  row_spans.span_count = packing.slot_count;
  row_spans.width = frame.width;
  row_spans.height = frame.height;
  row_spans.want_surfaces = draw.want_surfaces;
  row_spans.texels = texture_or_mask;
  row_spans.mark_drawn = true;
  row_spans.background = draw.background;
  row_spans.wave_rows = pose.wabble;
  row_spans.wave_phase = pose.sine_offset;
  row_spans.wave_offset = pose.frame;
  row_spans.texel_bytes = texture_or_mask_bytes;
  // Points at a local, which therefore has to live until enqueue_row_spans has returned.
  row_spans.depth = result.geometry_planes ? &depth : nullptr;
  row_spans.painter_policy = draw.raster_u32;
  row_spans.allow_sparse = draw.raster_flag_a;
  row_spans.allow_box = draw.raster_flag_b;
  row_spans.allow_compact = draw.parallel_span_clear;
  result.output = raster.enqueue_row_spans(gpu, commands, row_spans);
  stage_result(result.output.pixels, raster.status());
  return result;
}

}  // namespace zorvane::render
