// The scenery stage's shadow and reflection requests of a demo flight frame through the frame
// loop's adapter over a real window on SDL's GPU renderer: resident casters only while the scene
// stayed on the GPU with its models and no software draw withdrew the permission; forced portable
// shadows left resident in the window, equal to the CPU's mask but for rare edge texels, and taken
// by the software presentation of a frame whose scene came back to the CPU; reflections that find
// no back-end and leave the frame's record cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/driver/loop/window_ray_window.h"
#include "app/driver/scenery/scenery_diagnostics.h"
#include "app/driver/scenery/scenery_stage.h"
#include "render/raylight/shadow_mask.h"
#include "tests/app/driver/scenery/scenery_frames_kit.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

// The adapter as the stage sees it, with a hardware tracer offered: the window's Direct3D tracer
// declines every pass here, so each request ends on the portable pass, but its submissions show
// whether the stage let the hardware trace the resident casters.
class HardwareOfferingRays final : public RayWindow {
 public:
  explicit HardwareOfferingRays(WindowRayWindow& rays) : rays_(rays) {}

  bool native_gpu_enabled() const override { return rays_.native_gpu_enabled(); }
  bool metal_hardware_ray_tracing_available() const override {
    return rays_.metal_hardware_ray_tracing_available();
  }
  bool dxr_available() const override { return true; }
  uint64_t resident_caster_count() const override { return rays_.resident_caster_count(); }
  float stereo_separation() const override { return rays_.stereo_separation(); }
  bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                      render::shadows::Vec3 light,
                      const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
                      bool resident_casters) override {
    submissions.push_back({hardware, resident_casters});
    return rays_.submit_shadows(scene, camera, light, receiver, hardware, resident_casters);
  }
  bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                             render::shadows::Camera camera, render::shadows::Vec3 light,
                             const std::optional<render::shadows::ReceiverPlane>& receiver,
                             bool hardware, bool resident_casters) override {
    return rays_.submit_stereo_shadows(eye, scene, camera, light, receiver, hardware,
                                       resident_casters);
  }
  bool shadow_gpu_geometry() const override { return rays_.shadow_gpu_geometry(); }
  bool stereo_shadow_gpu_geometry(uint32_t eye) const override {
    return rays_.stereo_shadow_gpu_geometry(eye);
  }
  bool render_dxr_shadows(const render::shadows::Scene& scene,
                          const render::shadows::Camera& camera, const render::shadows::Vec3& light,
                          const std::optional<render::shadows::ReceiverPlane>& receiver,
                          std::vector<uint8_t>& mask) override {
    return rays_.render_dxr_shadows(scene, camera, light, receiver, mask);
  }
  std::string dxr_status() const override { return rays_.dxr_status(); }
  bool render_portable_shadows(const render::shadows::Scene& scene,
                               const render::shadows::Camera& camera,
                               const render::shadows::Vec3& light,
                               const std::optional<render::shadows::ReceiverPlane>& receiver,
                               std::vector<uint8_t>& mask) override {
    return rays_.render_portable_shadows(scene, camera, light, receiver, mask);
  }
  std::string portable_status() const override { return rays_.portable_status(); }
  std::optional<uint64_t> shadow_owner(RaySlot slot) const override {
    return rays_.shadow_owner(slot);
  }
  bool read_back_shadows(RaySlot slot, std::vector<uint8_t>& mask) override {
    return rays_.read_back_shadows(slot, mask);
  }
  bool submit_reflections(render::shadows::Camera camera, std::span<const render::Rgba8> palette,
                          uint32_t slot, render::Effect material,
                          const render::GpuBackgroundDraw* background,
                          const std::optional<render::shadows::ReceiverPlane>& receiver,
                          const render::shadows::RayWater* water, uint8_t quality) override {
    return rays_.submit_reflections(camera, palette, slot, material, background, receiver, water,
                                    quality);
  }
  std::optional<uint64_t> reflection_owner(RaySlot slot) const override {
    return rays_.reflection_owner(slot);
  }

  struct Submission {
    bool hardware = false;
    bool resident_casters = false;
    bool operator==(const Submission&) const = default;
  };
  std::vector<Submission> submissions;

 private:
  WindowRayWindow& rays_;
};

// Where a frame's scene goes: to the window, or back to the CPU (its models dropped when asked).
struct SceneFate {
  SceneFate(Window& window, bool on_gpu, bool models = true)
      : native(window, !models), replay(!models), on_gpu(on_gpu) {}
  GpuSceneRoad& road() { return on_gpu ? static_cast<GpuSceneRoad&>(native) : replay; }

  NativeWindowRoad native;
  ReplayRoad replay;
  bool on_gpu;
};

class WindowRayRequests : public GpuWindowTest {
 protected:
  // One window for the suite, made under the first test's switches.
  void SetUp() override {
    GpuWindowTest::SetUp();
    if (!window_) window_ = GpuWindowTest::window(simulation::RendererMode::kGpu);
  }
  static void TearDownTestSuite() {
    window_.reset();
    GpuWindowTest::TearDownTestSuite();
  }

  WindowRayRequests()
      : demo_(testing::demo_with_backgrounds(), testing::DemoSoundPorts::kConsoleEcho) {
    low_ray_traced_flight(demo_);
  }

  // A one-frame test run's frame with forced portable shadows, through `road`: the scene handed
  // to the window (its models dropped when asked) or replayed on the CPU. The shadow request
  // waits for the scene's fate and runs as composition runs it.
  std::unique_ptr<SceneryFrames> draw(RayWindow& rays, WindowRayWindow& adapter, GpuSceneRoad& road,
                                      SceneryDiagnostics diagnostics = {},
                                      bool withdraw_permission = false, bool casters = true) {
    diagnostics.test_run = true;
    diagnostics.frame_limit = 1;
    diagnostics.force_portable_shadows = true;
    auto frames =
        std::make_unique<SceneryFrames>(testing::demo_with_backgrounds(), std::move(diagnostics));
    frames->stage.attach_ray_window(&rays);
    frames->draw(demo_.game, road);
    EXPECT_TRUE(frames->stage.shadows_wait_for_scene());
    if (withdraw_permission) frames->resources.recordings.withdraw_resident_casters();
    const bool native = frames->composer.scene_resident();
    adapter.set_native_frame(native);
    EXPECT_EQ(frames->stage.select_shadow_pass(frames->resources, native, false), casters);
    return frames;
  }

  std::vector<uint8_t> presented(const SceneryFrames& frames, const PresentationEffects& effects) {
    window_->present(frames.resources.canvas, frames.composer.palette(), {}, effects);
    const std::span<const uint8_t> rgba = window_->rgba();
    return {rgba.begin(), rgba.end()};
  }

  static std::unique_ptr<Window> window_;
  testing::DemoGame demo_;
};

std::unique_ptr<Window> WindowRayRequests::window_;

uint64_t window_mask_differing(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  uint64_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

// The window's count of resident casters follows its last scene submission, and the stage lets
// the hardware trace them only while the frame's own scene stayed on the GPU and kept the
// permission. Every row with casters ends on the window's portable pass; a frame without models
// has none, resident or on the CPU, and draws no shadows.
TEST_F(WindowRayRequests, ResidentCastersNeedTheScenesGeometryAndThePermission) {
  ASSERT_TRUE(window_->native_gpu_enabled());
  const HardwareOfferingRays::Submission resident{true, true};
  const HardwareOfferingRays::Submission hardware{true, false};
  const HardwareOfferingRays::Submission portable{false, false};
  struct Row {
    const char* name;
    bool on_gpu;  // the scene goes to the window, else it is replayed on the CPU
    bool models;
    bool withdraw;
    bool casters;  // the window reports resident casters after the frame
    std::vector<HardwareOfferingRays::Submission> submissions;
  };
  // The replayed row follows a submission with models, so the window still reports casters.
  const Row rows[] = {
      {"the scene stayed on the GPU", true, true, false, true, {resident, hardware, portable}},
      {"a software draw withdrew the permission", true, true, true, true, {hardware, portable}},
      {"the scene came back to the CPU", false, true, false, true, {hardware, portable}},
      {"a scene without models", true, false, false, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WindowRayWindow adapter(*window_);
    HardwareOfferingRays rays(adapter);
    SceneFate fate(*window_, row.on_gpu, row.models);
    const bool casters = !row.submissions.empty();
    const std::unique_ptr<SceneryFrames> frames =
        draw(rays, adapter, fate.road(), {}, row.withdraw, casters);
    EXPECT_EQ(frames->composer.scene_resident(), row.on_gpu);
    EXPECT_EQ(adapter.resident_caster_count() != 0, row.casters) << adapter.resident_caster_count();
    EXPECT_EQ(adapter.resident_caster_count(), window_->resident_caster_count());
    EXPECT_EQ(rays.submissions, row.submissions);
    EXPECT_EQ(frames->stage.shadows().status(), casters ? "GPU resident compute shadows" : "");
  }
}

// Forced portable shadows on the GPU renderer stay resident in the window, native frame or not.
// Read back, the mask is the CPU's (single-precision directions) but for rare edge texels; a frame
// whose scene came back to the CPU is presented with that mask; without the portable pass the CPU
// traces it.
TEST_F(WindowRayRequests, PortableShadowsStayResidentAndTheSoftwareRoadTakesThem) {
  for (const bool on_gpu : {true, false}) {
    SCOPED_TRACE(on_gpu ? "native frame" : "frame replayed on the CPU");
    WindowRayWindow rays(*window_);
    SceneFate fate(*window_, on_gpu);
    const std::unique_ptr<SceneryFrames> frames = draw(rays, rays, fate.road());
    const ShadowFrame& shadows = frames->stage.shadows();
    EXPECT_EQ(shadows.status(), "GPU resident compute shadows");
    ASSERT_TRUE(shadows.gpu_mask());

    std::vector<uint8_t> resident;
    ASSERT_TRUE(rays.read_back_shadows(RaySlot::kMono, resident));
    std::vector<uint8_t> cpu;
    render::shadows::render_mask(shadows.scene(), shadows.camera(), shadows.light(),
                                 shadows.plane(), cpu, nullptr, true, false, std::nullopt);
    const auto shadowed = static_cast<uint64_t>(
        std::count_if(cpu.begin(), cpu.end(), [](uint8_t texel) { return texel != 0; }));
    ASSERT_GT(shadowed, 0u);
    const uint64_t differing = window_mask_differing(cpu, resident);
    std::cout << "window portable mask: differing=" << differing << "/" << cpu.size()
              << " shadowed=" << shadowed << "\n";
    // Only texels on a shadow's edge may fall the other way in single precision.
    EXPECT_LE(differing * 20, shadowed);
    if (on_gpu) continue;

    PresentationEffects effects = *frames->effects;
    frames->stage.present_into(effects);
    ASSERT_TRUE(effects.shadow_owner);
    EXPECT_EQ(effects.shadow_mask, nullptr);
    const std::vector<uint8_t> owned = presented(*frames, effects);
    PresentationEffects copied = effects;
    copied.shadow_owner.reset();
    copied.shadow_mask = &resident;
    EXPECT_TRUE(owned == presented(*frames, copied)) << "the owner's mask, read back";
    copied.shadow_mask = nullptr;
    EXPECT_FALSE(owned == presented(*frames, copied)) << "the frame keeps its shadows";
  }

  WindowRayWindow rays(*window_);
  ReplayRoad replay(false);
  SceneryDiagnostics no_portable;
  no_portable.disable_portable_shadows = true;
  const std::unique_ptr<SceneryFrames> frames = draw(rays, rays, replay, no_portable);
  const ShadowFrame& shadows = frames->stage.shadows();
  EXPECT_EQ(shadows.status(), "CPU shadows: " + rays.portable_status());
  EXPECT_FALSE(shadows.gpu_mask());
  EXPECT_TRUE(shadows.has_mask());
}

// REFLECTIVE_SURFACES and RAY_TRACING on the GPU renderer: the window's reflections find no
// back-end here, and the frame keeps the cleared record without an error; the last frame says so.
TEST_F(WindowRayRequests, ReflectionsFindNoBackEndAndLeaveTheRecordCleared) {
  demo_.game.reflective_surfaces = 2;
  demo_.game.material_effect = 28;
  const testing::ForcedTrace trace(kTraceGpu);
  for (const bool on_gpu : {true, false}) {
    SCOPED_TRACE(on_gpu ? "native frame" : "frame replayed on the CPU");
    WindowRayWindow rays(*window_);
    SceneFate fate(*window_, on_gpu);
    const std::unique_ptr<SceneryFrames> frames = draw(rays, rays, fate.road());
    diagnostics::ScopedCapture capture;
    GpuReflectionOutput output{.owner = 1, .strength = 65, .ray_water = true};
    EXPECT_FALSE(
        frames->stage.submit_reflection_request(frames->composer.palette(), nullptr, 15, output));
    EXPECT_EQ(output, GpuReflectionOutput{});
    const std::vector<std::string> lines = capture.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "reflection-scene: GPU resident, intensity=0, background=fallback, "
                        "colour-warp=0, ray-water=0"),
              lines.end());
  }
}

}  // namespace
}  // namespace zorvane::app
