// The GPU road's choices as tables: which roads a frame takes from the renderer settings, the
// window, the run's raster failure and the switches; how a model draw's flags become its draw
// record; and the frame's reflection flag.
#include <gtest/gtest.h>

#include <optional>

#include "app/driver/frame/gpu_roads.h"
#include "app/driver/frame/recorded_model.h"
#include "assets/shape.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;

// In these rows gpu_raster needs RendererMode::kGpu, no raster failure, and either the native road
// or test_gpu_raster. gpu_recording needs the native road as well, and disable_geometry takes it
// away unless stereo_output is set, so that one switch has two rows. gpu_background goes with
// recording but yields to disable_background and capture_indexed. The late layers and late dust do
// not depend on the renderer or a failure, only on their own switches.
TEST(GpuRoadChoices, TheFramesRoadsFollowRendererWindowFailureAndSwitches) {
  const struct {
    const char* name;
    // Inputs a row leaves out keep their defaults: native road off, no raster failure, no switch
    // set. On the native GPU road, gpu_renderer 1 and 2 both give gpu_fast.
    GpuRoadInputs in;
    // A road left out here is expected to be off, not ignored. The Software row sets gpu_renderer
    // to 1 and enables the native road, and still expects only the two late roads.
    GpuRoads roads;
  } rows[] = {
      {.name = "Software renderer",
       .in = {.renderer = RendererMode::kSoftware, .gpu_renderer = 1, .native_gpu_enabled = true},
       .roads = {.late_cartridge = true, .late_dust = true}},
      {.name = "GPU without the native road",
       .in = {.renderer = RendererMode::kGpu},
       .roads = {.late_cartridge = true, .late_dust = true}},
      {.name = "GPU",
       .in = {.renderer = RendererMode::kGpu, .native_gpu_enabled = true},
       .roads = {.gpu_raster = true,
                 .gpu_recording = true,
                 .gpu_background = true,
                 .late_cartridge = true,
                 .late_dust = true}},
      {.name = "GPU FAST",
       .in = {.renderer = RendererMode::kGpu, .gpu_renderer = 1, .native_gpu_enabled = true},
       .roads = {.gpu_raster = true,
                 .gpu_recording = true,
                 .gpu_fast = true,
                 .boxed_model_raster = true,
                 .gpu_background = true,
                 .hud_recorder = true,
                 .drop_empty_host_ink = true,
                 .late_cartridge = true,
                 .late_dust = true}},
      {.name = "MODERN with the test switches",
       .in = {.renderer = RendererMode::kGpu,
              .gpu_renderer = 2,
              .native_gpu_enabled = true,
              .switches = {.unbatched_terrain = true,
                           .unrecorded_hud = true,
                           .keep_empty_host_ink = true,
                           .full_frame_model_raster = true}},
       .roads = {.gpu_raster = true,
                 .gpu_recording = true,
                 .gpu_fast = true,
                 .gpu_background = true,
                 .late_cartridge = true,
                 .late_dust = true,
                 .unbatched_terrain = true}},
      {.name = "after a raster failure",
       .in = {.renderer = RendererMode::kGpu, .native_gpu_enabled = true, .raster_failed = true},
       .roads = {.late_cartridge = true, .late_dust = true}},
      {.name = "geometry switched off",
       .in = {.renderer = RendererMode::kGpu,
              .native_gpu_enabled = true,
              .switches = {.disable_geometry = true}},
       .roads = {.gpu_raster = true, .late_cartridge = true, .late_dust = true}},
      {.name = "geometry switched off, stereo output",
       .in = {.renderer = RendererMode::kGpu,
              .stereo_output = 1,
              .native_gpu_enabled = true,
              .switches = {.disable_geometry = true}},
       .roads = {.gpu_raster = true,
                 .gpu_recording = true,
                 .gpu_background = true,
                 .late_cartridge = true,
                 .late_dust = true}},
      {.name = "background switched off",
       .in = {.renderer = RendererMode::kGpu,
              .native_gpu_enabled = true,
              .switches = {.disable_background = true}},
       .roads =
           {.gpu_raster = true, .gpu_recording = true, .late_cartridge = true, .late_dust = true}},
      {.name = "indexed capture",
       .in = {.renderer = RendererMode::kGpu,
              .native_gpu_enabled = true,
              .switches = {.capture_indexed = true}},
       .roads = {.gpu_raster = true,
                 .gpu_recording = true,
                 .late_cartridge = true,
                 .late_dust = true,
                 .capture_indexed = true}},
      {.name = "late layers and late dust switched off",
       .in = {.renderer = RendererMode::kGpu,
              .native_gpu_enabled = true,
              .switches = {.disable_late_cartridge = true, .disable_late_dust = true}},
       .roads = {.gpu_raster = true, .gpu_recording = true, .gpu_background = true}},
      // The driver's rasteriser without the native road: raster commands, nothing recorded.
      {.name = "GPU raster test switch without the native road",
       .in = {.renderer = RendererMode::kGpu, .switches = {.test_gpu_raster = true}},
       .roads = {.gpu_raster = true, .late_cartridge = true, .late_dust = true}},
      {.name = "GPU raster test switch after a raster failure",
       .in = {.renderer = RendererMode::kGpu,
              .raster_failed = true,
              .switches = {.test_gpu_raster = true}},
       .roads = {.late_cartridge = true, .late_dust = true}},
      {.name = "GPU raster test switch on the Software renderer",
       .in = {.renderer = RendererMode::kSoftware, .switches = {.test_gpu_raster = true}},
       .roads = {.late_cartridge = true, .late_dust = true}},
      {.name = "GPU effects switched off",
       .in = {.renderer = RendererMode::kGpu,
              .native_gpu_enabled = true,
              .switches = {.disable_effects = true}},
       .roads = {.gpu_raster = true,
                 .gpu_recording = true,
                 .gpu_background = true,
                 .late_cartridge = true,
                 .late_dust = true,
                 .disable_effects = true}},
  };
  // The rows share this one check, so the streamed name is what tells a failing case apart.
  for (const auto& row : rows) EXPECT_EQ(gpu_roads(row.in), row.roads) << row.name;
}

// A triangle face, a point face and a line: only the first casts.
assets::Shape shape_with(std::initializer_list<assets::Face> faces) {
  // Only the faces are filled in. That is enough for these tests, which depend on how many
  // vertices a face names and whether it is marked as a point, not on where the vertices lie.
  assets::Shape shape;
  shape.faces = faces;
  return shape;
}

// The rows combine flags to show which one wins. Surfaces are written unless the model is a beam.
// A caster needs casters and polygon_faces together and must be neither a beam nor a sprite.
// resident_rays needs a caster that is also reflected, so reflection alone leaves it off.
TEST(GpuRoadChoices, ModelFlagsMapOntoTheDrawRecord) {
  // The draw record keeps the address of this shape, not a copy, so the shape has to outlive the
  // records made from it.
  const assets::Shape shape = shape_with({{.vertices = {0, 1, 2}}});
  render::RenderPose sprite;
  sprite.sprite_model = true;
  // The fields hold different values, so a field that is dropped or swapped on the way into the
  // record shows up in the comparison.
  const render::GpuModelIdentity identity{
      .slot = 7, .generation = 3, .model = 0x8123, .object_word = 0x00C2F0, .object_byte = 4};
  // Name, flags and sprite are the inputs; the remaining fields are the expected record. Their
  // defaults describe a model with no flags, which lets the "nothing" row stay empty and the other
  // rows name only what changes.
  struct Row {
    const char* name;
    RecordedModelFlags flags{};
    // This goes into the pose, not into the flags: the sprite row has the same flags as "casters
    // with faces" and loses its caster only through the pose.
    bool sprite = false;
    bool write_surfaces = false;
    bool ray_caster = false;
    bool resident_rays = false;
    bool bounded_raster = false;
    // The colour base expected when a row's flags name no colour row; the terrain row replaces it
    // with 48.
    uint8_t colour_base = 112;
    uint8_t temporal_camera = 0;
  };
  const Row rows[] = {
      {.name = "nothing"},
      {.name = "surfaces", .flags = {.surfaces = true}, .write_surfaces = true},
      {.name = "laser with surfaces and casters",
       .flags = {.surfaces = true, .polygon_faces = true, .beam = true, .casters = true}},
      {.name = "casters with faces",
       .flags = {.polygon_faces = true, .casters = true},
       .ray_caster = true},
      {.name = "casters without faces", .flags = {.casters = true}},
      {.name = "faces without casters", .flags = {.polygon_faces = true}},
      {.name = "a sprite does not cast",
       .flags = {.polygon_faces = true, .casters = true},
       .sprite = true},
      {.name = "reflected caster",
       .flags = {.polygon_faces = true, .reflection = true, .casters = true},
       .ray_caster = true,
       .resident_rays = true},
      {.name = "reflection alone", .flags = {.reflection = true}},
      {.name = "fast raster", .flags = {.fast_raster = true}, .bounded_raster = true},
      {.name = "terrain colour row",
       .flags = {.surfaces = true, .colour_row = 48},
       .write_surfaces = true,
       .colour_base = 48},
      {.name = "world camera", .flags = {.world_camera = true}, .temporal_camera = 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    render::RenderPose pose;
    pose.sprite_model = row.sprite;
    render::RenderSettings settings;
    // The scale is set by hand to show that the caller's settings reach the record, although the
    // colour base in them is decided by the flags.
    settings.scale = 2;
    const render::GpuModelDraw draw =
        recorded_model_draw(shape, pose, settings, identity, row.flags);
    EXPECT_EQ(draw.shape, &shape);
    EXPECT_EQ(draw.pose.sprite_model, row.sprite);
    EXPECT_EQ(draw.settings.scale, 2u);
    // This test never sets a colour base in the settings, so the 48 of the terrain row can only
    // have come from the flags' colour_row.
    EXPECT_EQ(draw.settings.colour_base, row.colour_base);
    EXPECT_EQ(draw.write_surfaces, row.write_surfaces);
    EXPECT_EQ(draw.ray_caster, row.ray_caster);
    EXPECT_EQ(draw.resident_rays, row.resident_rays);
    EXPECT_EQ(draw.bounded_raster, row.bounded_raster);
    EXPECT_EQ(draw.temporal_camera, row.temporal_camera);
    // No flag in the table turns this on, not even world_camera, which changes only
    // temporal_camera.
    EXPECT_FALSE(draw.world_model);
    EXPECT_EQ(draw.identity, identity);
    // What only the window's motion history and the stereo scene fill.
    EXPECT_FALSE(draw.motion_vectors);
    EXPECT_FALSE(draw.ray_cpu_lists);
    EXPECT_FALSE(draw.previous_pose);
  }
  // The identity is optional: given none, the record must hold none rather than a default-built
  // one, which could pass for a real model's identity.
  EXPECT_FALSE(recorded_model_draw(shape, {}, {}, std::nullopt, {}).identity);
}

// A face counts when it has three vertices and is not marked as a point, and one such face is
// enough for the whole shape.
TEST(GpuRoadChoices, OnlyTriangleFacesCast) {
  // The line comes first, so the search has to go on past a face that does not count.
  EXPECT_TRUE(shape_has_polygon_faces(shape_with({{.vertices = {0, 1}}, {.vertices = {0, 1, 2}}})));
  EXPECT_FALSE(shape_has_polygon_faces(shape_with({{.vertices = {0, 1}}})));
  // The point mark outweighs the vertex count: these are the triangle's three vertices, and the
  // face is still refused.
  EXPECT_FALSE(shape_has_polygon_faces(shape_with({{.vertices = {0, 1, 2}, .is_point = 1}})));
  // A shape without faces gives false, so callers need no check of their own for an empty shape.
  EXPECT_FALSE(shape_has_polygon_faces(shape_with({})));
}

// Two separate paths set the flag. Reflective surfaces, 1 or 2, need the Software renderer or ray
// tracing beside them. The environment path needs ray tracing: with environment_0 at 1,
// environment_1 values 0, 5, 6 and 7 set the flag while 3 and 8 do not, and the Software renderer
// does not open this path.
TEST(GpuRoadChoices, TheReflectionFlag) {
  const struct {
    ReflectionFlagInputs in;
    bool flag;
  } rows[] = {
      {{}, false},
      {{.reflective_surfaces = 1}, false},
      {{.reflective_surfaces = 1, .software_renderer = true}, true},
      {{.reflective_surfaces = 2, .ray_tracing = true}, true},
      {{.ray_tracing = true}, false},
      {{.ray_tracing = true, .environment_0 = 1, .environment_1 = 0}, true},
      {{.ray_tracing = true, .environment_0 = 1, .environment_1 = 3}, false},
      {{.ray_tracing = true, .environment_0 = 1, .environment_1 = 5}, true},
      {{.ray_tracing = true, .environment_0 = 1, .environment_1 = 6}, true},
      {{.ray_tracing = true, .environment_0 = 1, .environment_1 = 7}, true},
      {{.ray_tracing = true, .environment_0 = 1, .environment_1 = 8}, false},
      {{.software_renderer = true, .environment_0 = 1, .environment_1 = 0}, false},
  };
  // The rows carry no names, so the index, counted from 0, identifies a failing one.
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(model_reflection_flag(rows[i].in), rows[i].flag) << "row " << i;
  }
}

}  // namespace
}  // namespace zorvane::app
