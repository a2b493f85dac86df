/*
 * Records three test scenes with the scene kit's painter and turns them into eye lists, pictures
 * and a comparison. A recording passes through stereo_scene_eye to become one eye's list; the
 * picture a scene made on the device is read back, the same list is replayed in software, and the
 * two are compared. Eye lists keep pointing into the recording's batches, so the recorded frame
 * has to outlive them. Both scenes are function statics, so their state carries over from one test
 * to the next.
 */
#include "tests/render/gpu/scene/stereo_scene_kit.h"

#include <gtest/gtest.h>

#include "render/gpu/scene/stereo_scene_eye.h"
#include "tests/support/framebuffer_diff.h"

namespace zorvane::render::testing {

namespace {

// The painter also needs a framebuffer and surfaces to draw on; these are dropped on return and
// just the recording is kept.
StereoKitFrame stereo_kit_record(const std::function<void(Painter&)>& draw) {
  SceneKit kit;
  StereoKitFrame frame;
  Framebuffer recorded = SceneKit::blank_frame(frame.scale);
  SurfaceBuffer surfaces;
  surfaces.resize(recorded.width, recorded.height);
  Painter painter(kit, recorded, surfaces, &frame.recording);
  draw(painter);
  // The painter holds a pointer to frame.recording, so it has to finish before the frame is
  // returned.
  painter.finish();
  return frame;
}

}  // namespace

StereoKitFrame stereo_screen_frame() {
  return stereo_kit_record([](Painter& p) {
    p.backgrounds().draw_bg2(*p.kit().ppu, 5, 3, p.target(), TilePriorityPass::kBoth, 0, true, true,
                             0, {});
    p.raster(draw_dots);
    p.indexed_layer(2, {.offset_x = 16, .offset_y = 12}, draw_tagged_glyph);
    p.backgrounds().draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kHighOnly, 0, false);
    p.raster(draw_glyphs);
  });
}

StereoKitFrame stereo_overlay_frame() {
  return stereo_kit_record([](Painter& p) {
    p.backgrounds().draw_bg2(*p.kit().ppu, 0, 0, p.target(), TilePriorityPass::kBoth, 0, true, true,
                             0, {});
    // The projected kinds sit on both sides of a raster batch, so they are interleaved with
    // screen-space records.
    p.grid_lines(kGridEye, kGridCamera);
    p.dust(0);
    p.particles(1.0);
    p.raster(draw_dots);
    p.text();
    p.indexed_layer(1, {.offset_x = -4, .offset_y = 20}, draw_glyphs);
  });
}

StereoKitFrame stereo_model_frame() {
  return stereo_kit_record([](Painter& p) {
    p.backgrounds().draw_bg2(*p.kit().ppu, 5, 3, p.target(), TilePriorityPass::kBoth, 0, true, true,
                             0, {});
    p.model(square_shape(), matrix_pose(-20, -12, 200), true);
    p.raster(draw_dots);
    p.model(textured_shape(), matrix_pose(-4, -6, 170), true);
    p.model(sprite_shape(), sprite_pose(-10, 10, 300, 20), true);
    p.model(square_shape(), matrix_pose(6, 2, 240), true);
  });
}

std::vector<GpuDrawRecord> stereo_kit_eye(const StereoKitFrame& frame, uint32_t eye) {
  auto list =
      stereo_scene_eye(frame.recording.draws, eye, kStereoKitSeparation, kStereoKitConvergence);
  EXPECT_TRUE(list.has_value());
  // The expectation above does not stop the function, so a refused eye yields an empty list
  // instead of an access to an empty optional.
  return list.value_or(std::vector<GpuDrawRecord>{});
}

GpuStereoScene& stereo_kit_scene() {
  static GpuStereoScene scene;
  return scene;
}

GpuScene& stereo_kit_mono_scene() {
  static GpuScene scene;
  return scene;
}

void read_stereo_kit_eye(GpuScene& scene, uint32_t scale, StereoKitPicture& picture) {
  // Starts from a different fill than the software replay's blank frame, so a pixel the read-back
  // leaves untouched is not hidden by equal starting contents.
  picture.pixels = SceneKit::dirty_frame(scale);
  picture.surfaces.resize(picture.pixels.width, picture.pixels.height);
  // ASSERT_TRUE can only be used in a function returning void, which is why the picture is an
  // output parameter.
  ASSERT_TRUE(scene.readback(picture.pixels, &picture.surfaces)) << scene.status();
}

StereoKitPicture replay_stereo_kit_list(const StereoKitFrame& frame,
                                        const std::vector<GpuDrawRecord>& draws) {
  GpuSceneRecording eye;
  eye.width = frame.recording.width;
  eye.height = frame.recording.height;
  eye.draws = draws;  // pointing into the frame's batches
  StereoKitPicture picture;
  picture.pixels = SceneKit::blank_frame(frame.scale);
  picture.surfaces.resize(picture.pixels.width, picture.pixels.height);
  eye.replay(picture.pixels, &picture.surfaces);
  // The read-back makes a dither-pair plane at scale 2 and above, zero where the replay made none.
  picture.pixels.enable_dither_pairs(true);
  return picture;
}

std::string stereo_kit_difference(const StereoKitPicture& expected,
                                  const StereoKitPicture& actual) {
  // Surfaces are compared only once the pixels agree, so a surface difference is reported without
  // a pixel count.
  std::string first = zorvane::render::testing::first_difference(expected.pixels, actual.pixels);
  if (!first.empty()) {
    return first + " (" +
           std::to_string(
               zorvane::render::testing::count_differences(expected.pixels, actual.pixels)) +
           " pixels differ)";
  }
  return zorvane::render::testing::first_surface_difference(expected.surfaces, actual.surfaces);
}

}  // namespace zorvane::render::testing
