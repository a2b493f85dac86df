// The shadow request of a recorded flight frame with ZORVANE_TEST_FORCE_PORTABLE_SHADOWS, served
// by the portable compute shadows on the software device the way the window serves it (one pass
// object for the mono frame and one per eye): the resident mask, read back, against the CPU mask
// of the same scene, the shadow-reference lines of the run's last frame, and the two eyes' masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/driver/scenery/ray_window.h"
#include "app/driver/scenery/scenery_diagnostics.h"
#include "diagnostics/trace.h"
#include "render/gpu/lighting/gpu_portable_shadows.h"
#include "render/raylight/shadow_mask.h"
#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/app/driver/scenery/scenery_frames_kit.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"
#include "tests/support/forced_trace.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::app {
namespace {

using render::shadows::PortableShadows;

// The window's portable passes on the test's device; no hardware back end, as on this platform.
class PortableRayWindow final : public RayWindow {
 public:
  // The device is borrowed: the test fixture supplies it, and it has to outlive this window.
  explicit PortableRayWindow(SDL_GPUDevice* device) : device_(device) {}
  // The window is a local of the test body, so the passes let go of the device here before the
  // fixture is torn down.
  ~PortableRayWindow() override {
    for (PortableShadows& pass : passes_) pass.release_device();
    download_.release_device();
  }

  bool native_gpu_enabled() const override { return true; }
  bool metal_hardware_ray_tracing_available() const override { return false; }
  bool dxr_available() const override { return false; }
  uint64_t resident_caster_count() const override { return 0; }
  float stereo_separation() const override { return 16; }

  bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                      render::shadows::Vec3 light,
                      const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
                      bool) override {
    // A hardware request is turned down before any pass is touched, which leaves the stage to come
    // back with a portable one. The resident-casters flag is ignored, as resident_caster_count
    // reports none.
    return !hardware &&
           pass(RaySlot::kMono).render_resident(device_, scene, camera, light, receiver, false);
  }
  bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                             render::shadows::Camera camera, render::shadows::Vec3 light,
                             const std::optional<render::shadows::ReceiverPlane>& receiver,
                             bool hardware, bool) override {
    // The eye number doubles as the slot number, so eyes 0 and 1 render into the first two passes
    // and leave the mono pass alone.
    return !hardware && pass(static_cast<RaySlot>(eye))
                            .render_resident(device_, scene, camera, light, receiver, false);
  }
  bool shadow_gpu_geometry() const override { return false; }
  bool stereo_shadow_gpu_geometry(uint32_t eye) const override {
    // The empty braces make both entries false; at() throws for an eye above 1.
    return std::array<bool, 2>{}.at(eye);
  }
  bool render_dxr_shadows(const render::shadows::Scene&, const render::shadows::Camera&,
                          const render::shadows::Vec3&,
                          const std::optional<render::shadows::ReceiverPlane>&,
                          std::vector<uint8_t>&) override {
    return false;
  }
  std::string dxr_status() const override { return "DXR unavailable"; }
  // The pass on "its own device": a pass object of its own on the test's one device.
  bool render_portable_shadows(const render::shadows::Scene& scene,
                               const render::shadows::Camera& camera,
                               const render::shadows::Vec3& light,
                               const std::optional<render::shadows::ReceiverPlane>& receiver,
                               std::vector<uint8_t>& mask) override {
    // Readback runs only after a successful render. Using download_ keeps the resident masks in
    // passes_ from being overwritten by this request.
    return download_.render_resident(device_, scene, camera, light, receiver, false) &&
           download_.readback(mask);
  }
  std::string portable_status() const override { return passes_[2].status(); }
  std::optional<uint64_t> shadow_owner(RaySlot slot) const override {
    // The owner is simply the slot number, 0 and 1 for the eyes and 2 for the mono frame, which
    // the tests below compare against.
    return static_cast<uint64_t>(slot);
  }
  bool read_back_shadows(RaySlot slot, std::vector<uint8_t>& mask) override {
    return pass(slot).readback(mask);
  }
  bool submit_reflections(render::shadows::Camera, std::span<const render::Rgba8>, uint32_t,
                          render::Effect, const render::GpuBackgroundDraw*,
                          const std::optional<render::shadows::ReceiverPlane>&,
                          const render::shadows::RayWater*, uint8_t) override {
    return false;
  }
  std::optional<uint64_t> reflection_owner(RaySlot) const override { return std::nullopt; }

 private:
  // The slot value is the index into passes_; at() throws if it is above 2.
  PortableShadows& pass(RaySlot slot) { return passes_.at(static_cast<size_t>(slot)); }

  SDL_GPUDevice* device_;
  std::array<PortableShadows, 3> passes_;  // left eye, right eye, mono
  PortableShadows download_;
};

class PortableShadowRoad : public zorvane::testing::GpuDeviceTest {
 protected:
  PortableShadowRoad()
      : demo_(zorvane::testing::demo_with_backgrounds(),
              zorvane::testing::DemoSoundPorts::kConsoleEcho) {
    // Prepares the flight before each test body, so a test can still change single game settings
    // on top, as the stereo test does.
    low_ray_traced_flight(demo_);
  }

  // One recorded frame of a one-frame test run with forced portable shadows; its shadow request
  // runs once the scene is known to have been replayed on the CPU.
  std::unique_ptr<SceneryFrames> run_frame(PortableRayWindow& window,
                                           bool stereo_shadow_download = false) {
    SceneryDiagnostics diagnostics;
    diagnostics.test_run = true;
    // With a limit of one, the only frame drawn is also the run's last, the one on which the
    // shadow-reference check is made.
    diagnostics.frame_limit = 1;
    diagnostics.force_portable_shadows = true;
    diagnostics.stereo_shadow_download = stereo_shadow_download;
    auto frames =
        std::make_unique<SceneryFrames>(zorvane::testing::demo_with_backgrounds(), diagnostics);
    // The stage gets a plain pointer, so the window must outlive the returned frames. Both tests
    // declare the window first, and it is therefore destroyed last.
    frames->stage.attach_ray_window(&window);
    FakeGpuRoad refusing = refusing_road();
    frames->draw(demo_.game, refusing);
    EXPECT_TRUE(frames->preparation.values().gpu.gpu_recording);
    // Has to follow draw, which settles where the scene went. The first false says that the scene
    // did not stay on the GPU.
    EXPECT_TRUE(frames->stage.select_shadow_pass(frames->resources, false, false));
    return frames;
  }

  zorvane::testing::DemoGame demo_;
};

// Counts the positions that differ. Masks of unequal length also add the longer length, so they
// can never count as equal: lengths 4 and 6 with one mismatch in the first 4 give 6 + 1 = 7.
uint64_t portable_differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  uint64_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

TEST_F(PortableShadowRoad, TheResidentMaskIsTheCpusAndTheLastFrameChecksIt) {
  const zorvane::testing::ForcedTrace trace(kTraceGpu);
  const zorvane::testing::ForcedTrace reference(kShadowReference);
  PortableRayWindow window(device());
  // The traces and the capture must be in place before run_frame, since the lines checked below
  // are written while the frame runs.
  diagnostics::ScopedCapture capture;
  const std::unique_ptr<SceneryFrames> frames = run_frame(window);
  const ShadowFrame& shadows = frames->stage.shadows();
  EXPECT_EQ(shadows.status(), "GPU resident compute shadows");
  ASSERT_TRUE(shadows.gpu_mask());
  ASSERT_TRUE(shadows.has_mask()) << "read back for the check";

  std::vector<uint8_t> cpu;
  // Traces the very scene, camera, light and plane that the stage used, so a difference can come
  // only from how the two masks were computed.
  render::shadows::render_mask(shadows.scene(), shadows.camera(), shadows.light(), shadows.plane(),
                               cpu, nullptr, true, false, std::nullopt);
  const uint64_t shadowed = static_cast<uint64_t>(
      std::count_if(cpu.begin(), cpu.end(), [](uint8_t texel) { return texel != 0; }));
  // Without this, two masks with no shadow at all would pass the comparison below, as 0 is not
  // greater than 0.
  ASSERT_GT(shadowed, 0u);
  // The limit below is one differing texel for every 20 shadowed ones. With 2000 shadowed, 100
  // differing pass (100 * 20 = 2000) and 101 fail (2020).
  const uint64_t differing = portable_differing(cpu, shadows.mask());
  std::cout << "resident portable mask: differing=" << differing << "/" << cpu.size()
            << " shadowed=" << shadowed << "\n";
  // Only texels on the shadow's edge may fall the other way in single precision.
  EXPECT_LE(differing * 20, shadowed);

  std::vector<std::string> lines;
  for (const std::string& line : capture.lines()) {
    if (line.find("reference: differing=") != std::string::npos) lines.push_back(line);
  }
  // Stops the test on a wrong count, so lines[0] is there to be read.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("shadow-reference: differing=")) << lines[0];
  for (const std::string& line : lines) std::cout << line << "\n";
  frames->stage.present_into(*frames->effects);
  // 2 is the mono slot's number as shadow_owner returns it, so the presentation is pointed at the
  // mono pass and not at an eye's.
  EXPECT_EQ(frames->effects->shadow_owner, std::optional<uint64_t>(2));
}

TEST_F(PortableShadowRoad, TheEyesMasksDifferByTheirOffsetAndAreReadBack) {
  // Set before run_frame, because the frame drawn there takes its stereo mode from this game
  // state.
  demo_.game.stereo_output = 1;
  PortableRayWindow window(device());
  // The second argument asks for the eye masks to be downloaded, and the loop below needs those
  // CPU copies.
  const std::unique_ptr<SceneryFrames> frames = run_frame(window, true);
  const ShadowFrame& shadows = frames->stage.shadows();
  const SceneryStage::EyeShadows eyes = frames->stage.eye_shadows();
  for (uint32_t eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    EXPECT_EQ(eyes.owners[eye], std::optional<uint64_t>(eye));
    // Stops before the null pointer could be dereferenced further down.
    ASSERT_NE(eyes.masks[eye], nullptr);
    // The read-back copy is the resident mask.
    std::vector<uint8_t> resident;
    ASSERT_TRUE(window.read_back_shadows(static_cast<RaySlot>(eye), resident));
    EXPECT_EQ(*eyes.masks[eye], resident);
  }
  const uint64_t apart = portable_differing(*eyes.masks[0], *eyes.masks[1]);
  std::cout << "eye masks differing=" << apart << "\n";
  // Equal masks would mean that both eyes were traced from the same camera position, without the
  // stereo offset.
  EXPECT_GT(apart, 0u);
  EXPECT_NE(*eyes.masks[0], shadows.mask());
}

}  // namespace
}  // namespace zorvane::app
