// The scene, depth and temporal stages of the effects kernel (trails and phosphor, the whole-frame
// enhancements, scene items, ambient occlusion and depth of field, adaptive exposure, the camera
// response) against their CPU twins on small frames mixing every layer tag. Every stage computes
// in floats: results must lie within 1 per channel; the count of differing pixels is printed.
// The temporal stages run a few frames, each compared.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "render/enhance/depth_enhancements.h"
#include "render/enhance/global_enhancements.h"
#include "render/enhance/scene_enhancements.h"
#include "render/glow/adaptive_exposure.h"
#include "render/glow/frame_persistence.h"
#include "render/presentation/camera_warp.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

// Surface samples for the frame's model pixels (tags 0 and 4): normals turning across the frame
// and depths in steps, so occluders, focus windows and depth bands all occur.
SurfaceBuffer scene_test_surfaces(const Framebuffer& frame) {
  SurfaceBuffer surfaces;
  surfaces.resize(frame.width, frame.height);
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = size_t{y} * frame.width + x;
      const uint8_t tag = frame.layer_tags[i];
      // Pixels with other tags are skipped without a write, so a frame whose tags are all 1 leaves
      // the buffer just as resize made it.
      if (tag != 0 && tag != 4) continue;
      // The remainder is made signed before 2 is taken off, because x is unsigned and 0 - 2 would
      // wrap. nx takes the values -0.6 to 0.6 in steps of 0.3.
      const float nx = static_cast<float>(static_cast<int32_t>(x % 5) - 2) * 0.3F;
      const float ny = static_cast<float>(static_cast<int32_t>(y % 3) - 1) * 0.4F;
      // Seven depths from 60 to 480 in steps of 70: x = 3, y = 2 gives 19 % 7 = 5 and so 410. The
      // focus distances of the depth cases fall on the nearest step (60), between two steps (300)
      // and past the farthest (500).
      const float depth = 60.0F + static_cast<float>((x * 3 + y * 5) % 7) * 70.0F;
      surfaces.write(x, y, {nx, ny, -0.8F, depth}, frame.pixels[i]);
    }
  }
  return surfaces;
}

// One item of a scene: (x, y, radius, strength), (kind, depth, phase) and its third row.
void scene_item(SceneFxFrame& scene, SceneFxFrame::Row position, SceneFxFrame::Row kind,
                SceneFxFrame::Row extra) {
  // camera[3] holds the item count as a float, so it is also the next free slot. It must start at
  // 0, and the caller must keep the number of items within the array.
  const auto i = static_cast<size_t>(scene.camera[3]);
  scene.items[i] = {position, kind, extra};
  scene.camera[3] = static_cast<float>(i + 1);
}

const SceneFxFrame& test_scene() {
  // Built once, on the first call. The kernel's settings and the CPU reference both take this
  // scene, so an item changed here changes on both sides; the count ends at 8, with the ring of
  // strength 0 included.
  static const SceneFxFrame scene = [] {
    SceneFxFrame s;
    s.camera = {8, 8, 40, 0};
    scene_item(s, {6, 5, 4, 0.9F}, {2, 100, 0, 0}, {0.9F, 0.5F, 0.2F, 0});     // glow
    scene_item(s, {10, 9, 5, 0.8F}, {1, 150, 1, 0}, {5, -3, 0, 400});          // surface light
    scene_item(s, {3, 12, 3, 0.7F}, {1, 90, 0, 0}, {-4, 6, 0, 300});           // shot light
    scene_item(s, {8, 8, 5, 0.6F}, {0, 50, 0, 0}, {0, 0, 0, 0});               // shock ring
    scene_item(s, {12, 4, 3, 1.0F}, {7, 80, 0.3F, 0}, {0.2F, 0.9F, 0.4F, 0});  // debris
    scene_item(s, {4, 4, 2, 0.5F}, {4, 70, 0, 0}, {0.3F, 0.3F, 0.8F, 0});      // rain
    scene_item(s, {9, 11, 6, 0.9F}, {8, 200, 0.7F, 0}, {130, 20, 0, 0});       // heat haze
    scene_item(s, {5, 9, 4, 0.0F}, {0, 40, 0, 0}, {0, 0, 0, 0});  // a ring of strength 0
    return s;
  }();
  return scene;
}

// A reference of one case: run on frame `index` of the case's frames.
using SceneReference =
    std::function<void(const Framebuffer&, std::vector<uint8_t>&, const SurfaceBuffer&, int)>;

// One row of the test table: `settings` feeds the kernel and `reference` builds the CPU side, so a
// value used by one must reach the other unchanged. Rows are written with designated initialisers,
// which must keep the order of these fields.
struct SceneStageCase {
  const char* name = "";
  uint32_t scale = 2;
  int frames = 1;
  bool surfaces = false;  // the frame carries model surface samples (byte planes only)
  // The default of -1 equals no frame index, so no frame is turned into HUD.
  int hud_frame = -1;     // this frame is all HUD
  // Called for each frame on fresh settings, so it must set its values again each time; nothing
  // carries over except the history key.
  std::function<void(GpuEffectSettings&, int)> settings;
  // Makes a fresh reference (with its own state) for one run of the case.
  std::function<SceneReference()> reference;
};

constexpr double kSceneFrameStep = 0.1;
// The first key is 7001 and each call gives a higher one, so two tests in one process do not share
// a key.
uint64_t next_history_key() {
  static uint64_t key = 7000;
  return ++key;
}

// With kPhosphor, only `level` matters: `model`, `world` and `strength` are ignored on both sides.
SceneStageCase trails_case(const char* name, PersistenceMode mode, bool model, bool world,
                           uint32_t strength, uint32_t level) {
  return {.name = name,
          .frames = 3,
          .settings =
              [=](GpuEffectSettings& s, int index) {
                // Phosphor has a setting of its own, so the persistence fields keep their defaults
                // in that mode.
                if (mode == PersistenceMode::kPhosphor) {
                  s.phosphor_level = level;
                } else {
                  s.persistence_mode = static_cast<uint32_t>(mode);
                  s.persistence_models = model;
                  s.persistence_world = world;
                  s.persistence_strength = strength;
                }
                s.time_seconds = 20.0 + index * kSceneFrameStep;
              },
          .reference = [=]() -> SceneReference {
            // The state must last over the case's frames, so it is made here and not inside the
            // inner function. std::function needs a copyable callable, and copies made through the
            // shared pointer still use one state.
            auto persistence = std::make_shared<FramePersistence>();
            return [=](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&,
                       int index) {
              // Phosphor has no model or world choice in the settings, so the CPU call gets both
              // layers switched on and the full strength of 100.
              const bool phosphor = mode == PersistenceMode::kPhosphor;
              persistence->apply(f, rgba, mode, phosphor || model, phosphor || world,
                                 20.0 + index * kSceneFrameStep, 1, phosphor ? 100 : strength,
                                 level);
            };
          }};
}

// The clock is fixed at 3.3 seconds on both sides, so effects that move with time are compared at
// the same moment.
SceneStageCase global_case(const char* name, uint32_t flags, uint32_t scale) {
  return {.name = name,
          .scale = scale,
          .settings =
              [flags](GpuEffectSettings& s, int) {
                s.global_enhancements = flags;
                s.time_seconds = 3.3;
              },
          .reference = [flags]() -> SceneReference {
            return [flags](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&,
                           int) {
              std::vector<uint8_t> scratch;
              apply_global_enhancements(flags, f, rgba, scratch, 3.3F);
            };
          }};
}

SceneStageCase depth_case(const char* name, uint32_t modes, float focus) {
  return {.name = name,
          .surfaces = true,
          .settings =
              [modes, focus](GpuEffectSettings& s, int) {
                s.depth_modes = modes;
                // The order is centre x, centre y, focal length and focus distance, and must agree
                // with the named fields given to the CPU twin below.
                s.depth_camera = {7.5F, 8.5F, 60.0F, focus};
              },
          .reference = [modes, focus]() -> SceneReference {
            return [modes, focus](const Framebuffer& f, std::vector<uint8_t>& rgba,
                                  const SurfaceBuffer& surfaces, int) {
              std::vector<uint8_t> scratch;
              const DepthEnhancements settings{.flags = modes,
                                               .centre_x = 7.5F,
                                               .centre_y = 8.5F,
                                               .focal_x = 60.0F,
                                               .focus_distance = focus};
              apply_depth_enhancements(settings, f, rgba, scratch, &surfaces, 0, 0);
            };
          }};
}

// Frames lie 0.3 seconds apart, from 50.0. A hold applies only to index 2, which is the last frame
// of the default three; the test with an all-HUD frame runs five, so two frames follow it.
SceneStageCase exposure_case(const char* name, uint32_t level, bool hold, int frames = 3,
                             int hud_frame = -1) {
  return {.name = name,
          .frames = frames,
          .hud_frame = hud_frame,
          .settings =
              [=](GpuEffectSettings& s, int index) {
                s.exposure_mode = level;
                s.exposure_hold = hold && index == 2;
                s.time_seconds = 50.0 + index * 0.3;
              },
          .reference = [=]() -> SceneReference {
            auto exposure = std::make_shared<AdaptiveExposure>();
            return [=](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&,
                       int index) {
              exposure->apply(f, rgba, level, 50.0 + index * 0.3, 1, hold && index == 2);
            };
          }};
}

SceneStageCase camera_case(const char* name, std::array<double, 3> angles, uint32_t scale) {
  return {.name = name,
          .scale = scale,
          .settings =
              [angles](GpuEffectSettings& s, int) {
                s.camera_response = angles;
                // The same 90 and 80 are passed to the CPU function below; changing one side alone
                // breaks the comparison.
                s.camera_reference = {90, 80};
              },
          .reference = [angles]() -> SceneReference {
            return [angles](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&,
                            int) {
              // The warp reads from one buffer and writes to another, so the input is copied
              // before rgba is overwritten.
              const std::vector<uint8_t> source = rgba;
              // A failed ASSERT leaves only this function, which must therefore return void; the
              // test itself goes on to its comparison.
              ASSERT_TRUE(apply_camera_response(source, rgba, f.width, f.height, 90, 80,
                                                {angles[0], angles[1], angles[2]}));
            };
          }};
}

// Global enhancement levels are two-bit fields: 3u << 22 is level 3 in bits 22 and 23. The mask
// 0x03CFFF3F puts 3 in each of the eleven fields used by the cases above it. Depth modes hold
// occlusion in bits 0 and 1 and depth of field in bits 2 and 3, so 1u | (3u << 2) is 13.
const SceneStageCase kSceneStageCases[] = {
    trails_case("32 trails on the world", PersistenceMode::kTrails, false, true, 100, 0),
    trails_case("32 trails on models and the world at 60 percent", PersistenceMode::kTrails, true,
                true, 60, 0),
    trails_case("32 long exposure of models only", PersistenceMode::kLongExposure, true, false, 100,
                0),
    trails_case("32 phosphor level 2", PersistenceMode::kPhosphor, false, false, 100, 2),
    global_case("33 lens curvature and shimmer", (3u << 22) | (2u << 10), 2),
    global_case("33 sharpen and glow", (3u << 12) | (2u << 4), 2),
    global_case("33 zoom blur and streaks", (3u << 8) | (3u << 2), 1),
    global_case("33 light shafts and ghosts", (3u << 0) | (3u << 24), 2),
    global_case("33 vignette, grain and scanlines", (2u << 14) | (3u << 16) | (3u << 18), 2),
    global_case("33 every enhancement", 0x03CFFF3Fu, 2),
    {.name = "34 scene items",
     .surfaces = true,
     .settings = [](GpuEffectSettings& s, int) { s.scene = test_scene(); },
     .reference = []() -> SceneReference {
       return [](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer& surfaces,
                 int) {
         std::vector<uint8_t> scratch;
         apply_scene_enhancements(test_scene(), f, rgba, scratch, &surfaces, 0, 0);
       };
     }},
    depth_case("35 ambient occlusion level 3", 3, 500),
    depth_case("35 depth of field level 2", 2u << 2, 60),
    depth_case("35 occlusion 1 and depth of field 3", 1u | (3u << 2), 300),
    exposure_case("36 to 38 adaptive exposure level 1", 1, false),
    exposure_case("36 to 38 adaptive exposure level 3, held on the last frame", 3, true),
    exposure_case("36 to 38 adaptive exposure easing back after an all-HUD frame", 2, false, 5, 2),
    camera_case("39 camera response", {0.006, -0.01, 0.0}, 2),
    camera_case("39 camera response at scale 1", {-0.012, 0.004, 0.0}, 1),
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const SceneStageCase& c, std::ostream* out) {
  *out << c.name;
}

class SceneStageParityTest : public testing::GpuDeviceTest,
                             public ::testing::WithParamInterface<SceneStageCase> {};

// Each frame is made afresh and given to both sides; only the reference's state and the history
// key link one frame to the next. The key is therefore taken once, before the loop.
TEST_P(SceneStageParityTest, MatchesItsCpuTwin) {
  const SceneStageCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const uint32_t size = 16;
  const SceneReference reference = c.reference();
  const uint64_t key = next_history_key();
  // Guards against a case that passes because neither side does anything. One changed frame is
  // enough.
  bool changed = false;
  for (int index = 0; index < c.frames; ++index) {
    SCOPED_TRACE("frame " + std::to_string(index));
    EffectsTestFrame input = mixed_tag_frame(size, size, c.scale, 11 + index);
    // The tags must be replaced before the surfaces are built: with only tag 1 left, no model
    // sample is written for this frame.
    if (index == c.hud_frame)
      std::fill(input.frame.layer_tags.begin(), input.frame.layer_tags.end(), uint8_t{1});
    const SurfaceBuffer surfaces = scene_test_surfaces(input.frame);
    GpuEffectSettings settings;
    settings.history_key = key;
    c.settings(settings, index);
    // The settings hold a pointer to this iteration's buffer, which outlives the calls below. The
    // reference gets the surfaces in each case, but only those marked `surfaces` give them to the
    // kernel.
    if (c.surfaces) settings.model_surfaces = &surfaces;
    std::vector<uint8_t> expected = input.rgba;
    reference(input.frame, expected, surfaces, index);
    changed = changed || expected != input.rgba;
    EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, settings), size, 1), "");
    // The resident path is compared only for single frames without surfaces. In a longer case a
    // second call would present the same frame twice under one history key.
    if (c.frames == 1 && !c.surfaces) {
      EXPECT_EQ(
          effects_difference(expected, apply_effects_resident(device(), input, settings), size, 1),
          "");
    }
  }
  EXPECT_TRUE(changed) << "the case changes nothing";
}

// Test names allow no spaces, so the index is used and not the case's name. Inserting a row
// renames the tests after it.
INSTANTIATE_TEST_SUITE_P(Stages, SceneStageParityTest, ::testing::ValuesIn(kSceneStageCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace zorvane::render::test
