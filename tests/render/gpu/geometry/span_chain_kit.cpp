/*
 * Runs a model's faces through the GPU chain of painter order, clipping, span generation and span
 * drawing, and draws the same faces with the software fills for comparison. A scene is first
 * packed on the CPU into the arrays that the stages read, as rounded integers or as floats in
 * continuous mode. The chain records its stages into one command buffer and reads their results
 * back after the submit. The software picture takes its face order and clipped corners from that
 * readback, so the comparison tests the fills and not the ordering or clipping.
 */
#include "tests/render/gpu/geometry/span_chain_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "render/gpu/geometry/gpu_bsp.h"
#include "render/software/model_draw.h"
#include "render/software/raster_replay.h"
#include "render/software/screen_clip.h"
#include "render/software/span_fill.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

namespace {

// Created on first use and shared by later runs. Its status describes the latest enqueue, so a
// failure has to be read before the next one.
GpuBsp& chain_bsp() {
  static GpuBsp bsp;
  return bsp;
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t chain_round(double value) {
  return static_cast<int32_t>(std::llround(value));
}

// A material's texture as the software fills read it.
assets::TextureImage chain_texture(const SpanScene& scene, const RasterCommand& material) {
  assets::TextureImage texture;
  texture.mask_x = static_cast<uint8_t>(material.u_mask);
  texture.mask_y = static_cast<uint8_t>(material.v_mask);
  // The masks are sizes minus one, so 15 and 15 mean 16 * 16 = 256 bytes. That range must lie
  // inside the scene's texels, since the copy below does not check it.
  const size_t size = size_t{material.u_mask + 1u} * (material.v_mask + 1u);
  const auto first = scene.faces.texels.begin() + material.texture_offset;
  texture.pixels.assign(first, first + static_cast<ptrdiff_t>(size));
  return texture;
}

// A clipped vertex component: an integer for word geometry, float bits for continuous.
double chain_clipped_value(int32_t raw, bool continuous) {
  // The same 32 bits are read in two ways, so the flag must match the mode the clip ran in:
  // 0x40200000 is 2.5 as a float but 1075838976 as an integer.
  return continuous ? double(std::bit_cast<float>(raw)) : double(raw);
}

}  // namespace

// Adds one float point and one residual, which must stay at the same index. Narrowing the camera
// position to float loses bits, so the residual carries the full doubles as two 32-bit halves.
void add_continuous_point(SpanScene& scene, const Vec3& camera, const ScreenPoint& screen) {
  const auto f = [](double value) { return static_cast<float>(value); };
  // Eight floats, matching the 32 bytes per point that the upload counts. The last one is 1 for a
  // camera z of zero or more and 0 for a negative one.
  scene.continuous_points.push_back({f(camera.x), f(camera.y), f(camera.z), 1, f(screen.x),
                                     f(screen.y), f(camera.z), camera.z >= 0 ? 1.0F : 0.0F});
  const auto word = [](double value) { return std::bit_cast<uint64_t>(value); };
  const uint64_t x = word(camera.x), y = word(camera.y), z = word(camera.z);
  // Low halves come first and high halves in the second group of four: 1.0 has the bits
  // 0x3FF0000000000000, so its low half is 0 and its high half 0x3FF00000.
  scene.residuals.push_back({uint32_t(x), uint32_t(y), uint32_t(z), std::bit_cast<uint32_t>(3.0F),
                             uint32_t(x >> 32), uint32_t(y >> 32), uint32_t(z >> 32), 0});
}

GpuClip& span_clip() {
  static GpuClip clip;
  return clip;
}

// Fills the scene by appending, so it must be given one whose lists are empty, with the settings
// already chosen because packing reads them. It returns false when packing throws or when there
// are no faces or points to draw, and the scene is then only partly filled.
bool span_scene(const assets::Shape& shape, const RenderPose& pose, SpanScene& scene) {
  scene.pose = pose;
  scene.shape = shape;
  scene.continuous = pose.continuous;
  try {
    scene.bsp = pack_bsp(scene.shape, scene.shape.bsp_root == 0);
    scene.faces = pack_faces(scene.shape, scene.bsp, pose, scene.settings);
  } catch (const std::exception&) {
    return false;
  }
  if (scene.bsp.output_faces == 0 || scene.faces.polygons.empty()) return false;
  SoftwarePoints points = software_points(scene.shape, pose, scene.settings);
  scene.rotated = std::move(points.rotated);
  scene.projected = std::move(points.projected);
  if (scene.projected.empty()) return false;
  // Rotated and projected points share an index. The integer points are also built in continuous
  // mode, because the chain takes its point count from them.
  for (size_t i = 0; i < scene.projected.size(); ++i) {
    const ScreenPoint& p = scene.projected[i];
    const Vec3& c = scene.rotated[i];
    scene.points.push_back({chain_round(p.x), chain_round(p.y), chain_round(c.z), 0});
    ClipCameraPoint camera;
    camera.coordinate = {chain_round(c.x), chain_round(c.y), chain_round(c.z), 0};
    camera.vanish = {chain_round(pose.vanish[0]), chain_round(pose.vanish[1]), 0, 0};
    scene.cameras.push_back(camera);
    if (scene.continuous) add_continuous_point(scene, c, p);
  }
  // A one-pixel target is enough, since this draw only answers which faces turn towards the
  // viewer.
  Framebuffer target(1, 1, 1);
  ModelDraw draw(scene.shape, scene.pose, scene.settings, target);
  draw.rotated = scene.rotated;
  draw.projected = scene.projected;
  // One flag per visibility record, in the shape's order, so that the polygons' visibility indices
  // fit. The sentinel has to follow them, or it would shift those indices.
  for (const assets::Visibility& record : scene.shape.visibility) {
    scene.visibility.push_back(faces_viewer(draw, record) ? 1 : 0);
  }
  scene.visibility.push_back(1);  // the always-visible sentinel
  for (const PackedPolygon& polygon : scene.faces.polygons) {
    scene.polygons.push_back(
        {polygon.first_corner, polygon.corner_count, polygon.visibility, polygon.flags});
    // Continuous mode needs one projection per polygon, while integer mode uses the one camera per
    // point built above.
    if (scene.continuous) {
      scene.projections.push_back({static_cast<float>(pose.vanish[0]),
                                   static_cast<float>(pose.vanish[1]),
                                   static_cast<float>(scene.settings.focal_length), 0});
    }
  }
  // A default corner keeps the upload and the corner count from being zero.
  if (scene.faces.corners.empty()) scene.faces.corners.push_back({});
  return true;
}

// Each stage runs only if the one before it was recorded, and the first failure message is kept.
// The uploaded buffers are locals that the recorded commands use, so they must live until the wait
// is over.
SpanChainResult run_span_chain(SDL_GPUDevice* device, const SpanScene& scene,
                               const SpanRaster& raster) {
  SpanChainResult out;
  const PackedBsp& bsp = scene.bsp;
  const UploadedBuffer nodes(device, bsp.nodes.data(), bsp.nodes.size() * sizeof(PackedBspNode));
  const UploadedBuffer visibility(device, scene.visibility.data(), scene.visibility.size() * 4);
  const UploadedBuffer face_indices(device, bsp.face_indices.data(), bsp.face_indices.size() * 4);
  const GpuBspTree tree{bsp.root, 0, bsp.output_faces, bsp.step_bound};
  const UploadedBuffer trees(device, &tree, sizeof(tree));
  const bool continuous = scene.continuous;
  // Both kinds go to the same clip argument but differ in size: 32 bytes per float point, 16 per
  // integer point. The continuous flag passed to the clip must agree with this choice.
  const UploadedBuffer points =
      continuous ? UploadedBuffer(device, scene.continuous_points.data(),
                                  scene.continuous_points.size() * 32)
                 : UploadedBuffer(device, scene.points.data(), scene.points.size() * 16);
  const UploadedBuffer cameras =
      continuous ? UploadedBuffer(device, scene.projections.data(), scene.projections.size() * 16)
                 : UploadedBuffer(device, scene.cameras.data(),
                                  scene.cameras.size() * sizeof(ClipCameraPoint));
  const uint32_t camera_count =
      static_cast<uint32_t>(continuous ? scene.projections.size() : scene.cameras.size());
  // Integer mode has no residuals, so the upload is empty and the clip gets a null buffer with a
  // count of 0.
  const uint32_t residual_count = continuous ? static_cast<uint32_t>(scene.residuals.size()) : 0;
  const UploadedBuffer residuals(device, continuous ? scene.residuals.data() : nullptr,
                                 residual_count * 32);
  const UploadedBuffer corners(device, scene.faces.corners.data(),
                               scene.faces.corners.size() * sizeof(PackedCorner));
  const UploadedBuffer polygons(device, scene.polygons.data(), scene.polygons.size() * 16);
  const UploadedBuffer materials(device, scene.faces.materials.data(),
                                 scene.faces.materials.size() * sizeof(RasterCommand));
  std::vector<uint8_t> texels = scene.faces.texels;
  // A scene without textures still gets a four-byte prefix, so the buffer is not empty. Its size
  // is used again below to find where the masks begin.
  if (texels.empty()) texels.resize(4, 0);
  const UploadedBuffer prefix(device, texels.data(), texels.size());

  GpuBspSettings order_settings;
  order_settings.tree_count = 1;
  order_settings.node_count = static_cast<uint32_t>(bsp.nodes.size());
  order_settings.visibility_count = static_cast<uint32_t>(scene.visibility.size());
  order_settings.face_count = static_cast<uint32_t>(bsp.face_indices.size());
  order_settings.output_count = bsp.output_faces;
  NativeClipSettings clip_settings;
  clip_settings.polygon_count = static_cast<uint32_t>(scene.polygons.size());
  clip_settings.point_count = static_cast<uint32_t>(scene.points.size());
  clip_settings.corner_count = static_cast<uint32_t>(scene.faces.corners.size());
  clip_settings.visibility_count = static_cast<uint32_t>(scene.visibility.size());
  clip_settings.width = raster.width;
  clip_settings.height = raster.height;
  // Clipping is set up in unscaled units, but spans are drawn in physical pixels: a 113 by 81
  // raster at scale 2 gives 226 by 162.
  const uint32_t width = static_cast<uint32_t>(raster.width) * raster.scale;
  const uint32_t height = static_cast<uint32_t>(raster.height) * raster.scale;

  GpuClip& clip = span_clip();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  const GpuBspOutput order = chain_bsp().enqueue(device, commands, nodes.get(), visibility.get(),
                                                 face_indices.get(), trees.get(), order_settings);
  SDL_GPUBuffer* clipped = nullptr;
  SDL_GPUBuffer* spans = nullptr;
  SDL_GPUBuffer* masks = nullptr;
  GpuRasterOutput drawn;
  if (order.ordered == nullptr) {
    out.failure = chain_bsp().status();
  } else {
    clipped = clip.enqueue(device, commands, points.get(), corners.get(), polygons.get(),
                           visibility.get(), clip_settings, continuous, cameras.get(), camera_count,
                           continuous ? residuals.get() : nullptr, residual_count, kClipMaxCorners,
                           raster.scale, {0, 0});
  }
  // Built even when ordering failed, but then clipped is null and it is not used.
  const GpuSpanOrder span_order{order.ordered, order.results, 0, bsp.output_faces, 0};
  if (clipped != nullptr) {
    // The mask buffer that comes back begins with a copy of the texel prefix, so textures and
    // masks can be read from one buffer.
    spans = clip.enqueue_spans(commands, materials.get(), raster.scale > 1, raster.scale,
                               &span_order, raster.line_thickness, prefix.get(),
                               static_cast<uint32_t>(texels.size()), &masks, {0, 0}, false,
                               raster.samples, false);
  } else if (out.failure.empty()) {
    out.failure = clip.status();
  }
  if (spans != nullptr) {
    GpuRowSpans draw;
    draw.spans = spans;
    // The real number of ordered faces is known only on the GPU at this point, so the draw covers
    // the upper bound, one span per order slot.
    draw.span_count = bsp.output_faces;
    draw.width = width;
    draw.height = height;
    draw.texels = masks;
    draw.texel_bytes = clip.mask_buffer_bytes();
    draw.wave_rows = scene.pose.wabble;
    draw.wave_phase = scene.pose.sine_offset;
    draw.wave_offset = scene.pose.frame & 15u;
    drawn = span_raster().enqueue_row_spans(device, commands, draw);
    if (drawn.pixels == nullptr) out.failure = span_raster().status();
  } else if (out.failure.empty()) {
    out.failure = clip.status();
  }
  // Submitted before the failure check, so that an acquired command buffer is not left behind when
  // a stage was refused.
  submit_and_wait_commands(device, commands);
  if (drawn.pixels == nullptr) return out;
  using zorvane::testing::read_gpu_words;
  const std::vector<GpuBspResult> results = read_gpu_words<GpuBspResult>(device, order.results, 1);
  // Recording the order without error does not prove that the GPU finished it; the status it wrote
  // can be read only after the submit.
  if (results.size() != 1 || results[0].status != 0) {
    out.failure = "the painter order failed";
    return out;
  }
  // Reads only the faces that were ordered, which can be fewer than the bound.
  out.order = read_gpu_words<uint32_t>(device, order.ordered, results[0].faces);
  out.clipped = read_gpu_words<std::array<int32_t, 4>>(
      device, clipped, clip_settings.polygon_count * kClippedRecords);
  out.commands = read_gpu_words<RasterCommand>(device, spans, bsp.output_faces * height);
  const std::vector<uint8_t> mask_bytes =
      read_gpu_words<uint8_t>(device, masks, clip.mask_buffer_bytes());
  // Drops the texel prefix, so that only the generated masks are kept.
  if (mask_bytes.size() >= texels.size()) {
    out.masks.assign(mask_bytes.begin() + static_cast<ptrdiff_t>(texels.size()), mask_bytes.end());
  }
  out.picture = read_output(device, drawn, 1);
  out.ok = true;
  return out;
}

// Needs a chain that succeeded, because its clipped records are indexed by face without a check.
// The fills run against a recording target, and the picture comes from replaying the recorded
// list.
Picture software_span_picture(const SpanScene& scene, const SpanRaster& raster,
                              const SpanChainResult& chain) {
  const uint32_t s = raster.scale;
  Framebuffer target(static_cast<uint32_t>(raster.width), static_cast<uint32_t>(raster.height), s);
  RasterCommands list(target.width, target.height);
  target.recorder = &list;
  // The word draw's projection and colour base; the target's scale places the sprites.
  ModelDraw draw(scene.shape, scene.pose, scene.settings, target);
  draw.rotated = scene.rotated;
  draw.projected = scene.projected;
  const bool hi_res = s > 1;
  for (const uint32_t face : chain.order) {
    if (face >= scene.polygons.size()) continue;
    // A face owns a fixed block of records: record 0 holds the count, status and kind, and its
    // corners start at record 1.
    const auto* record = &chain.clipped[size_t{face} * kClippedRecords];
    const auto [count, status, kind, unused] = record[0];
    // A nonzero status or a count of zero leaves nothing to fill, so the face is skipped and the
    // painter order goes on.
    if (status != 0 || count == 0) continue;
    const RasterCommand& material = scene.faces.materials[face];
    const FaceColour colour{static_cast<uint8_t>(material.even), static_cast<uint8_t>(material.odd),
                            material.dither != 0};
    const ScopedPixelLayer layer(target, static_cast<PixelLayer>(material.tag));
    // Sprites are placed from the model's projected points and scaled by the target, so they must
    // be drawn before the switch to physical pixels below.
    if (kind == 2) {
      const assets::TextureImage texture = chain_texture(scene, material);
      draw_sprite_face(draw, scene.bsp.faces[face], {colour, &texture}, {0, 0, 0});
      continue;
    }
    const PhysicalPixels physical(target, true);
    const auto corner = [&](int k) {
      RasterVertex v;
      // Positions are scaled by hand because the target now takes physical pixels: x 10.5 at scale
      // 2 becomes 21. Texture coordinates do not depend on the scale and stay as they are.
      v.x = chain_clipped_value(record[k][0], scene.continuous) * s;
      v.y = chain_clipped_value(record[k][1], scene.continuous) * s;
      v.u = chain_clipped_value(record[k][2], scene.continuous);
      v.v = chain_clipped_value(record[k][3], scene.continuous);
      return v;
    };
    if (kind == 1) {
      // A line uses only its first two corners, whatever the count says.
      draw_line(target, corner(1), corner(2), colour, 0, s,
                static_cast<uint8_t>(raster.line_thickness));
      continue;
    }
    std::vector<RasterVertex> polygon;
    for (int k = 1; k <= count; ++k) polygon.push_back(corner(k));
    if (material.textured != 0) {
      const assets::TextureImage texture = chain_texture(scene, material);
      fill_source_textured_polygon(target, polygon, texture, {material.scroll_x, material.scroll_y},
                                   static_cast<uint8_t>(material.colour_base), hi_res, nullptr, {});
    } else {
      fill_source_polygon(target, polygon, colour, 0, scene.pose, hi_res, nullptr, {});
    }
  }
  return replayed(list, 1);
}

// Each scale has two sizes close to 224 by 160 physical pixels, so partial tiles and mask words at
// the right edge are covered too: 75 by 54 at scale 3 gives 225 by 162.
const std::vector<SpanRaster>& span_rasters() {
  static const std::vector<SpanRaster> rasters = {
      {224, 160, 1}, {225, 161, 1}, {112, 80, 2}, {113, 81, 2},
      {75, 54, 3},   {74, 53, 3},   {56, 40, 4},  {57, 41, 4},
  };
  return rasters;
}

// Gives the physical width: 113 at scale 2 is named "226 wide at scale 2".
std::string span_raster_name(const SpanRaster& raster) {
  return std::to_string(raster.width * raster.scale) + " wide at scale " +
         std::to_string(raster.scale);
}

// Returns how many ordered faces have at least one row with pixels, so a caller can tell a real
// match from two empty pictures. A failed chain is reported and gives 0.
size_t expect_software_fills(SDL_GPUDevice* device, const SpanScene& scene,
                             const SpanRaster& raster) {
  const SpanChainResult chain = run_span_chain(device, scene, raster);
  EXPECT_TRUE(chain.ok) << chain.failure;
  if (!chain.ok) return 0;
  const Picture want = software_span_picture(scene, raster, chain);
  const std::string difference = picture_difference(want, chain.picture, false);
  EXPECT_EQ(difference, "");
  size_t drawn = 0;
  const uint32_t height = static_cast<uint32_t>(raster.height) * raster.scale;
  for (size_t slot = 0; slot < chain.order.size(); ++slot) {
    for (uint32_t row = 0; row < height; ++row) {
      // Commands lie slot by slot in painter order, with one per physical row, so the index uses
      // the position in the order and not the face number.
      const RasterCommand& c = chain.commands[slot * height + row];
      if (c.right > c.left) {
        ++drawn;
        // One row with pixels is enough; without the break a face would be counted once per row.
        break;
      }
    }
  }
  return drawn;
}

}  // namespace zorvane::render::testing
