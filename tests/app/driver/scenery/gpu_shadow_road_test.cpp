// The shadow request on the GPU road, against a window whose back ends answer as each case sets
// them: which back end serves in which order, the status each leaves with its trace, resident
// casters and their permission, and the per-eye passes of stereo output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/driver/scenery/scenery_diagnostics.h"
#include "app/driver/scenery/shadow_frame.h"
#include "app/driver/scenery/shadow_reference.h"
#include "diagnostics/trace.h"
#include "tests/app/driver/scenery/fake_ray_window.h"
#include "tests/app/driver/scenery/shadow_view_kit.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;
using testing::FakeRayWindow;
using testing::ShadowCall;

using testing::level_ray_view;

// A square 10 units above the ground, 400 to 440 ahead: its shadow falls inside the ray image.
void add_square(render::shadows::Scene& scene) {
  const double y = 30;
  // The two triangles share the diagonal from (-20, 400) to (20, 440) in x and z, so together they
  // cover the square once, with no gap or overlap.
  scene.add({.a = {-20, y, 400}, .b = {20, y, 400}, .c = {20, y, 440}});
  scene.add({.a = {-20, y, 400}, .b = {20, y, 440}, .c = {-20, y, 440}});
}

// Forcing portable shadows does not keep a Metal window from its hardware rays: with these
// settings the cases below still submit to hardware when `metal` is set, and go straight to the
// portable pass when it is not.
const ShadowSettings kForcedPortable{
    .renderer = RendererMode::kGpu, .ray_tracing = true, .force_portable_shadows = true};
const CasterNeeds kRayShadows{.ray_shadows = true};

// One window and one shadow frame that a test may run several times. The frame keeps its status
// between runs, which the tests of status changes depend on, so a test that needs a clean start
// makes a new RoadRun.
struct RoadRun {
  FakeRayWindow window;
  ShadowFrame frame;
  render::GpuSceneRecording recording;  // an empty recorded frame: the casters are added by hand

  // Runs one whole frame: start it, add the casters, then request the shadows. `road` is taken by
  // value, so filling in the window and the recording leaves the caller's case untouched. The
  // result is that of the shadow request, which is false when the frame has no casters.
  bool run(const ShadowSettings& s, ShadowRoadFrame road, bool square = true) {
    road.window = &window;
    // The recording goes along only when the scene counts as resident; a scene replayed on the CPU
    // has none to offer.
    if (road.scene_resident) road.recording = &recording;
    // This must come before the square is added. It starts the frame without the last run's
    // casters, so a later run with `square` false really has an empty scene.
    frame.begin_frame(false);
    if (square) add_square(frame.scene());
    return frame.select_shadow_pass(s, kRayShadows, true, level_ray_view(), nullptr, road);
  }
};

// Picks the status lines out of a capture and keeps their order, because the same trace channel
// carries other lines too, such as the stereo one.
std::vector<std::string> backend_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [](const std::string& line) { return line.starts_with("shadow-backend: "); });
  return out;
}

TEST(GpuShadowRoad, BackEndsInTheirOrderAndTheirStatuses) {
  // A case names only what departs from the defaults: a window without Metal whose portable pass
  // works and leaves its mask resident.
  struct Case {
    const char* name;
    ShadowSettings settings = kForcedPortable;
    ShadowSwitches switches{};
    bool metal = false;
    bool hardware = false;
    bool gpu_geometry = false;
    bool portable_resident = true;
    bool own_device = true;
    std::string status;
    bool gpu_mask = false;
    bool cpu_mask = false;
    // An empty list means the window was never asked, and {true, false} means hardware was tried
    // first and the portable pass second.
    std::vector<bool> submitted_hardware{};  // the mono submissions' hardware flags, in order
  };
  // The two cases with `portable_resident` false both list a single false submission. What follows
  // on the pass's own device adds no entry, so only the status tells success there from the fall
  // to the CPU.
  const Case cases[] = {
      {.name = "the window's portable pass",
       .status = "GPU resident compute shadows",
       .gpu_mask = true,
       .submitted_hardware = {false}},
      {.name = "portable shadows switched off",
       .switches = {.disable_portable = true},
       .status = "CPU shadows: Portable compute shadows",
       .cpu_mask = true},
      {.name = "the portable pass on its own device",
       .portable_resident = false,
       .status = "Portable compute shadows",
       .cpu_mask = true,
       .submitted_hardware = {false}},
      {.name = "every GPU back end fails",
       .portable_resident = false,
       .own_device = false,
       .status = "CPU shadows: Portable compute shadows",
       .cpu_mask = true,
       .submitted_hardware = {false}},
      {.name = "Metal hardware rays",
       .metal = true,
       .hardware = true,
       .status = "GPU-resident Metal hardware rays",
       .gpu_mask = true,
       .submitted_hardware = {true}},
      {.name = "Metal hardware rays over the GPU's casters",
       .metal = true,
       .hardware = true,
       .gpu_geometry = true,
       .status = "GPU-resident Metal hardware rays (GPU caster geometry)",
       .gpu_mask = true,
       .submitted_hardware = {true}},
      {.name = "hardware rays switched off",
       .switches = {.disable_dxr = true},
       .metal = true,
       .hardware = true,
       .status = "GPU resident compute shadows",
       .gpu_mask = true,
       .submitted_hardware = {false}},
      {.name = "hardware rays failing fall to the portable pass",
       .metal = true,
       .status = "GPU resident compute shadows",
       .gpu_mask = true,
       .submitted_hardware = {true, false}},
  };
  // The window and frame are new for each case. A status is traced only when it changes, so a
  // frame carried over could leave a case without its line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ForcedTrace trace(kTraceGpu);
    diagnostics::ScopedCapture capture;
    RoadRun run;
    run.window.metal = c.metal;
    run.window.hardware_shadows = c.hardware;
    run.window.gpu_geometry = c.gpu_geometry;
    run.window.portable_resident = c.portable_resident;
    run.window.own_device = c.own_device;
    EXPECT_TRUE(run.run(c.settings, {.switches = c.switches}));
    EXPECT_EQ(run.frame.status(), c.status);
    // In each of these cases exactly one of the two masks exists: resident on the GPU, or in CPU
    // memory.
    EXPECT_EQ(run.frame.gpu_mask(), c.gpu_mask);
    EXPECT_EQ(run.frame.has_mask(), c.cpu_mask);
    std::vector<bool> hardware;
    for (const ShadowCall& call : run.window.shadow_calls) hardware.push_back(call.hardware);
    EXPECT_EQ(hardware, c.submitted_hardware);
    // One line for each case, even where a back end failed on the way: only the final status is
    // traced, not the attempts before it.
    EXPECT_EQ(backend_lines(capture.lines()),
              std::vector<std::string>{"shadow-backend: " + c.status});
    if (c.cpu_mask) {
      // Made on the CPU or read back from the portable pass: the CPU's picture either way.
      std::vector<uint8_t> expected;
      // The status decides which reference applies. "CPU shadows: Portable compute shadows" is
      // checked against the CPU tracer, while plain "Portable compute shadows" is checked against
      // the fake window's portable mask.
      if (c.status.starts_with("CPU")) {
        render::shadows::render_mask(run.frame.scene(), run.frame.camera(), run.frame.light(),
                                     run.frame.plane(), expected, nullptr, false, false,
                                     std::nullopt);
      } else {
        FakeRayWindow::portable_mask(run.frame.scene(), run.frame.camera(), run.frame.light(),
                                     run.frame.plane(), expected);
      }
      EXPECT_EQ(run.frame.mask(), expected);
    }
  }
}

TEST(GpuShadowRoad, TheStatusIsTracedOnlyWhenItChanges) {
  const testing::ForcedTrace trace(kTraceGpu);
  diagnostics::ScopedCapture capture;
  RoadRun run;
  // The first run traces its status, the second ends with the same one and stays silent, and the
  // third changes it: three runs, two lines.
  run.run(kForcedPortable, {});
  run.run(kForcedPortable, {});
  run.run(kForcedPortable, {.switches = {.disable_portable = true}});
  // No casters: no shadows, and the status stays as the last frame left it.
  EXPECT_FALSE(run.run(kForcedPortable, {}, false));
  EXPECT_EQ(run.frame.status(), "CPU shadows: Portable compute shadows");
  // The outer parentheses keep the preprocessor from splitting the braced list at its comma into
  // extra macro arguments.
  EXPECT_EQ(backend_lines(capture.lines()),
            (std::vector<std::string>{"shadow-backend: GPU resident compute shadows",
                                      "shadow-backend: CPU shadows: Portable compute shadows"}));
}

// Resident casters are used only if the scene is resident, the permission stands and the window
// reports a count above zero. When one of these is missing, or the resident pass fails, the frame
// gathers the casters on the CPU and submits those.
TEST(GpuShadowRoad, ResidentCastersWhileTheirPermissionHolds) {
  const ShadowSettings metal_rays{.renderer = RendererMode::kGpu, .ray_tracing = true};
  struct Case {
    const char* name;
    ShadowRoadFrame road;
    uint64_t resident_count = 12;
    bool resident_succeeds = true;
    // {true, false} is the retry: the first submission uses the resident casters and fails, the
    // second brings the CPU's.
    std::vector<bool> resident_flags;  // of the hardware submissions, in order
    bool collected;
  };
  const Case cases[] = {
      {.name = "resident casters",
       .road = {.scene_resident = true},
       .resident_flags = {true},
       .collected = false},
      {.name = "a software draw withdrew the permission",
       .road = {.scene_resident = true, .resident_permitted = false},
       .resident_flags = {false},
       .collected = true},
      {.name = "the scene was replayed on the CPU",
       .road = {.scene_resident = false},
       .resident_flags = {false},
       .collected = true},
      {.name = "the GPU scene made no ray geometry",
       .road = {.scene_resident = true},
       .resident_count = 0,
       .resident_flags = {false},
       .collected = true},
      {.name = "the resident pass fails: again with the CPU's casters",
       .road = {.scene_resident = true},
       .resident_succeeds = false,
       .resident_flags = {true, false},
       .collected = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ForcedTrace trace(kTraceGpuRays);
    diagnostics::ScopedCapture capture;
    RoadRun run;
    run.window.metal = true;
    run.window.hardware_shadows = true;
    // Set apart from `hardware_shadows`, so the pass over resident casters can fail while the
    // retry with the CPU's casters still succeeds.
    run.window.hardware_with_resident = c.resident_succeeds;
    run.window.resident_casters = c.resident_count;
    EXPECT_TRUE(run.run(metal_rays, c.road));
    std::vector<bool> flags;
    for (const ShadowCall& call : run.window.shadow_calls) flags.push_back(call.resident_casters);
    EXPECT_EQ(flags, c.resident_flags);
    EXPECT_EQ(run.frame.casters_collected(), c.collected);
    const std::vector<std::string> lines = capture.lines();
    // The fallback line must appear exactly once when casters were collected and not at all
    // otherwise, so the trace and `casters_collected` have to agree.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ray-scene CPU caster fallback"),
              c.collected ? 1 : 0);
  }
}

TEST(GpuShadowRoad, TestCopiesKeepHardwareOutAndReadTheResidentMaskBack) {
  RoadRun run;
  run.window.metal = true;
  run.window.hardware_shadows = true;
  const ShadowSettings metal_rays{.renderer = RendererMode::kGpu, .ray_tracing = true};
  // The window offers hardware rays here, so it is the two switches that keep them out. They also
  // bring the mask back to the CPU although the status still calls it resident.
  ASSERT_TRUE(run.run(metal_rays, {.switches = {.shadow_reference = true, .test_run = true}}));
  ASSERT_EQ(run.window.shadow_calls.size(), 1u);
  EXPECT_FALSE(run.window.shadow_calls[0].hardware);
  EXPECT_EQ(run.frame.status(), "GPU resident compute shadows");
  ASSERT_TRUE(run.frame.has_mask());
  EXPECT_EQ(run.frame.mask(), *run.window.mono_mask);
}

TEST(GpuShadowRoad, EachEyeTracesTheSceneFromItsOwnPlace) {
  const testing::ForcedTrace trace(kTraceGpu);
  diagnostics::ScopedCapture capture;
  ShadowSettings stereo = kForcedPortable;
  stereo.stereo_output = 1;
  RoadRun run;
  run.window.separation = 20;
  ASSERT_TRUE(run.run(stereo, {.switches = {.stereo_shadow_download = true, .test_run = true}}));
  // The mono pass is submitted first, then eye 0 and eye 1, so the eye's call is found at index 1
  // + eye.
  ASSERT_EQ(run.window.shadow_calls.size(), 3u);
  const ShadowCall& mono = run.window.shadow_calls[0];
  EXPECT_EQ(mono.eye, -1);
  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    const ShadowCall& call = run.window.shadow_calls[1 + eye];
    EXPECT_EQ(call.eye, eye);
    EXPECT_FALSE(call.hardware);
    EXPECT_FALSE(call.resident_casters);
    // Half the separation of 20 to each side. Moving the eye by -10 moves the casters and the
    // ground point by +10 as that eye sees them, hence the minus signs below.
    const double offset = eye == 0 ? -10 : 10;
    EXPECT_DOUBLE_EQ(call.mean_x, mono.mean_x - offset);
    ASSERT_TRUE(call.receiver && mono.receiver);
    EXPECT_DOUBLE_EQ(call.receiver->point.x, mono.receiver->point.x - offset);
    // The picture centre moves with the eye, not against it: 512 * -10 / 1024 shifts it by -5 for
    // the left eye and by +5 for the right.
    EXPECT_DOUBLE_EQ(call.camera.center_x, mono.camera.center_x + 512.0 * offset / 1024);
    EXPECT_TRUE(run.frame.eye_resident(eye));
    ASSERT_TRUE(run.frame.eye_has_mask(eye)) << "read back for the test";
  }
  EXPECT_EQ(run.window.own_device_renders, 2);
  // The eyes see the shadow from 20 units apart.
  EXPECT_NE(run.frame.eye_mask(0), run.frame.eye_mask(1));
  EXPECT_FALSE(run.frame.stereo_shadows()) << "no hardware rays: the mono passes ran too";
  EXPECT_EQ(run.frame.status(), "GPU resident compute shadows");
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "stereo-shadow-resident: left=1 right=1"), 1);
}

TEST(GpuShadowRoad, StereoEyesWithoutPortableShadowsTraceOnTheCpu) {
  ShadowSettings stereo = kForcedPortable;
  stereo.stereo_output = 3;
  RoadRun run;
  // With hardware absent and the portable pass switched off, nothing is submitted to the window,
  // yet each eye still gets a mask of its own, held by the CPU.
  ASSERT_TRUE(run.run(stereo, {.switches = {.disable_portable = true}}));
  EXPECT_TRUE(run.window.shadow_calls.empty());
  for (uint32_t eye = 0; eye < 2; ++eye) {
    EXPECT_TRUE(run.frame.eye_has_mask(eye));
    EXPECT_FALSE(run.frame.eye_resident(eye));
  }
  EXPECT_NE(run.frame.eye_mask(0), run.frame.eye_mask(1));
  // Run again for the mono road after a stereo fall-back: no eye passes.
  ASSERT_TRUE(run.run(stereo, {.mono_only = true, .switches = {.disable_portable = true}}));
  EXPECT_FALSE(run.frame.eye_has_mask(0));
  EXPECT_TRUE(run.frame.has_mask());
}

TEST(GpuShadowRoad, StereoHardwareOverResidentCastersMakesOnlyEyeMasks) {
  ShadowSettings stereo{.renderer = RendererMode::kGpu, .ray_tracing = true, .stereo_output = 2};
  RoadRun run;
  run.window.metal = true;
  run.window.hardware_shadows = true;
  run.window.resident_casters = 40;
  run.run(stereo, {.scene_resident = true});
  EXPECT_TRUE(run.frame.stereo_shadows());
  // Counted after the first run, when the list holds that run's submissions alone: one for each
  // eye.
  ASSERT_EQ(run.window.shadow_calls.size(), 2u) << "no mono pass";
  EXPECT_EQ(run.frame.status(), "GPU-resident Metal hardware rays (stereo CPU casters)");
  run.window.gpu_geometry = true;
  run.run(stereo, {.scene_resident = true});
  EXPECT_EQ(run.frame.status(), "GPU-resident Metal hardware rays (stereo GPU casters)");
  // Both flags are cleared so that neither the pass over resident casters nor one with the CPU's
  // casters can succeed; the window still reports Metal.
  run.window.hardware_with_resident = false;
  run.window.hardware_shadows = false;
  run.run(stereo, {.scene_resident = true});
  EXPECT_EQ(run.frame.status(), "Stereo shadow fallback (CPU/compute)");
}

TEST(ShadowReference, AMaskEqualToTheCpusDiffersNowhere) {
  render::shadows::Scene scene;
  add_square(scene);
  // The scene is used here without a ShadowFrame, so the test builds it itself once both triangles
  // are in.
  scene.build();
  const ShadowRays rays = shadow_rays(level_ray_view());
  std::vector<uint8_t> cpu;
  render::shadows::render_mask(scene, rays.camera, rays.light, rays.plane, cpu, nullptr, false,
                               false, std::nullopt);
  const std::vector<std::string> lines =
      shadow_reference_lines(scene, rays.camera, rays.light, rays.plane, cpu, nullptr);
  // One line for the whole comparison and one for each of the three float references. The
  // assertion also guards the indexing below.
  ASSERT_EQ(lines.size(), 4u);
  const std::string total = std::to_string(cpu.size());
  EXPECT_TRUE(
      lines[0].starts_with("shadow-reference: differing=0/" + total + " max_delta=0 light="))
      << lines[0];
  const char* topics[] = {"shadow-float-geometry-reference", "shadow-float-camera-plane-reference",
                          "shadow-float-upload-reference"};
  // Only the start of these lines is checked, leaving their counts open: they may differ from the
  // CPU's mask even when the mask under test does not.
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(lines[k + 1].starts_with(std::string(topics[k]) + ": differing=")) << lines[k + 1];
  }
  // A mask missing its shadow differs wherever the CPU's is shadowed.
  const std::vector<uint8_t> lit(cpu.size(), 0);
  const auto shadowed = std::count_if(cpu.begin(), cpu.end(), [](uint8_t m) { return m != 0; });
  // Without a shadowed texel the all-lit mask would equal the CPU's, and the check below would
  // prove nothing.
  ASSERT_GT(shadowed, 0);
  // The closing slash makes the count exact: without it an expected 12 would also accept 120.
  EXPECT_TRUE(shadow_reference_lines(scene, rays.camera, rays.light, rays.plane, lit, nullptr)[0]
                  .starts_with("shadow-reference: differing=" + std::to_string(shadowed) + "/"));
}

}  // namespace
}  // namespace zorvane::app
