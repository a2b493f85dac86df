// The window's reflection submissions: the gates that refuse a request before any GPU work, the
// hardware tracers that decline every request on this platform, the motion ground reflection's
// readiness, and the tables the tracers are handed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "ray_submission_fixture.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::app {
namespace {

using render::Effect;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Kept at namespace scope because each request holds only its address, so the water has to outlive
// every request built from it.
const render::shadows::RayWater kReflectedWater{};
const render::shadows::ReceiverPlane kReflectedGround{{0, 40, 0}, {0, -1, 0}};

// Each test gets its own submissions object, so readiness and output left in one test's slots
// cannot carry into another. The contexts and the line capture come from the base fixture.
class ReflectionSubmissionTest : public RaySubmissionTest {
 protected:
  // Builds a request that passes every gate when the context matches its slot: 0 and 1 are the
  // eyes and need a stereo context, 2 is the mono view and needs a mono one. Tests then spoil a
  // single field, so a refusal has one possible cause.
  GpuReflectionRequest request(uint32_t slot) const {
    return {.camera = {64, 48, 56, 32, 16, 0, 1, 1},
            .palette = palette,
            .slot = slot,
            .material = Effect::kMirror,
            .receiver = kReflectedGround,
            .water = &kReflectedWater,
            .quality = 2};
  }

  // Exactly 256 entries, the size the gate accepts.
  std::vector<render::Rgba8> palette = std::vector<render::Rgba8>(256, {10, 20, 30, 0});
  RaySubmissions rays;
};

TEST_F(ReflectionSubmissionTest, RefusedRequestsDoNoGpuWork) {
  RaySubmissionContext not_native = context(false);
  not_native.native_gpu = false;
  RaySubmissionContext no_buffer = context(false);
  no_buffer.scenes.main.buffer = nullptr;
  // The empty geometry belongs to eye 1, so the case using this context must ask for slot 1 to
  // reach it.
  RaySubmissionContext no_vertices = context(true);
  no_vertices.scenes.eyes[1].vertex_count = 0;
  RaySubmissionContext stereo_frame_invalid = context(true);
  stereo_frame_invalid.scenes.stereo_frame_valid = false;
  // One entry short of 256, the nearest size that must be refused.
  const std::vector<render::Rgba8> short_palette(255);
  struct Case {
    const char* name;
    RaySubmissionContext context;
    uint32_t slot;
    bool short_palette = false;
  };
  // Each row breaks one condition and leaves the others valid; with two broken, the row would
  // still pass after one of the gates was lost.
  const Case cases[] = {
      {.name = "a palette of 255 entries",
       .context = context(false),
       .slot = 2,
       .short_palette = true},
      {.name = "mono slot after a stereo submission", .context = context(true), .slot = 2},
      {.name = "slot above 2 after a stereo submission", .context = context(true), .slot = 7},
      {.name = "left eye after a mono submission", .context = context(false), .slot = 0},
      {.name = "no native road", .context = not_native, .slot = 2},
      {.name = "geometry without its buffer", .context = no_buffer, .slot = 2},
      {.name = "eye geometry without vertices", .context = no_vertices, .slot = 1},
      {.name = "eye of an invalid stereo frame", .context = stereo_frame_invalid, .slot = 0},
  };
  for (const Case& c : cases) {
    // A fresh capture for each row, so a line logged by one case is not blamed on the next.
    diagnostics::ScopedCapture lines;
    GpuReflectionRequest r = request(c.slot);
    if (c.short_palette) r.palette = short_palette;
    EXPECT_FALSE(rays.submit_reflections(c.context, r)) << c.name;
    // The tracers were never asked: neither the motion pass nor the main pass said anything.
    EXPECT_THAT(lines.lines(), IsEmpty()) << c.name;
    // Also asked for slot 7, so the lookup has to accept a slot above 2 rather than throw.
    EXPECT_FALSE(rays.reflections(c.slot).motion_ready()) << c.name;
  }
  // The same mono request gets as far as the tracer in the next test and logs a decline there.
  // Here the variable has to stop it earlier, which the empty capture shows.
  zorvane::testing::ScopedEnvironment environment;
  environment.set("ZORVANE_DISABLE_GPU_EFFECTS", "1");
  EXPECT_FALSE(rays.submit_reflections(context(false), request(2)));
  EXPECT_THAT(capture.lines(), IsEmpty());
}

// The counterpart of the refusals: these requests pass the gates, and the false result comes from
// the tracer itself. The logged reason tells the two apart.
TEST_F(ReflectionSubmissionTest, ValidRequestsDeclineWithoutARayBackEnd) {
  EXPECT_FALSE(rays.submit_reflections(context(false), request(2)));
  EXPECT_FALSE(rays.submit_reflections(context(true), request(0)));
  EXPECT_FALSE(rays.reflections(2).metal_used());
  // One line for the mono request and one for the left eye. The text names no slot, so only the
  // count shows that both reached the tracer.
  EXPECT_THAT(capture.lines(),
              ElementsAre("reflection-scene declined: Native SDL DXR unavailable",
                          "reflection-scene declined: Native SDL DXR unavailable"));
}

TEST_F(ReflectionSubmissionTest, TheMotionGroundReflectionNeedsWaterAGroundAndLiveBlur) {
  RaySubmissionContext live = context(true);
  live.motion_blur_live = true;
  // With the switch off the main pass declines silently, which leaves the motion pass's line as
  // the only one to check at the end.
  kTraceGpuRays.force(false);

  // Water on the ground with live blur: the motion version is traced, and declines here.
  EXPECT_FALSE(rays.submit_reflections(live, request(1)));
  EXPECT_FALSE(rays.reflections(1).motion_ready());
  // A declined motion pass must leave the default output, so no caller can pick up a stale buffer.
  EXPECT_EQ(rays.reflections(1).motion_output(), render::shadows::ResidentReflection{});
  // Without water, or without a ground, there is nothing to blur: ready at once.
  GpuReflectionRequest dry = request(1);
  dry.water = nullptr;
  EXPECT_FALSE(rays.submit_reflections(live, dry));
  // Slot 1 was not ready a moment ago, so readiness is worked out anew by each submission. The
  // submission itself still returns false: readiness does not depend on the main pass.
  EXPECT_TRUE(rays.reflections(1).motion_ready());
  GpuReflectionRequest no_ground = request(0);
  no_ground.receiver.reset();
  EXPECT_FALSE(rays.submit_reflections(live, no_ground));
  EXPECT_TRUE(rays.reflections(0).motion_ready());
  // Water and ground without live blur: not ready, nothing traced.
  EXPECT_FALSE(rays.submit_reflections(context(true), request(1)));
  // Slot 1 was ready after the dry request and must fall back to not ready.
  EXPECT_FALSE(rays.reflections(1).motion_ready());
  // Four submissions, one line: only the first had water, a ground and live blur together.
  EXPECT_THAT(capture.lines(), ElementsAre("motion-ground-reflection: ready=0 eye=1"));
}

TEST(ReflectionMaterialTable, EachMaterialHasItsTintAndRoughness) {
  struct Row {
    Effect material;
    ReflectionMaterial expected;
  };
  // The pairs are tint index and roughness. Metals that share a tint differ in roughness, as
  // silver 0.12 and titanium 0.43 do under tint 1. The last three rows all expect tint 0 with 0.2.
  const Row rows[] = {
      {Effect::kMetallic, {1, 0.35F}},   {Effect::kMirror, {0, 0.0F}},
      {Effect::kGoldMetal, {2, 0.35F}},  {Effect::kCopperMetal, {3, 0.35F}},
      {Effect::kSilver, {1, 0.12F}},     {Effect::kBrass, {2, 0.28F}},
      {Effect::kRoseGold, {3, 0.24F}},   {Effect::kTitanium, {1, 0.43F}},
      {Effect::kAmethyst, {0, 0.08F}},   {Effect::kSapphire, {0, 0.08F}},
      {Effect::kOpal, {0, 0.27F}},       {Effect::kMarble, {0, 0.55F}},
      {Effect::kGraphite, {0, 0.62F}},   {Effect::kMoltenGlass, {0, 0.04F}},
      {Effect::kOff, {0, 0.2F}},         {Effect::kRuby, {0, 0.2F}},
      {Effect::kGravityLens, {0, 0.2F}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(reflection_material(row.material), row.expected)
        << render::effect_names[render::effect_id(row.material)];
  }
}

// Red goes in the lowest byte and the top byte is forced to 0xFF: {0x12, 0x34, 0x56} becomes
// 0xFF563412. The source alphas 0x00 and 0x7F differ from 0xFF, so copying alpha through would
// fail.
TEST(ReflectionPaletteWords, ChannelsArePackedLowFirstAndOpaque) {
  std::array<render::Rgba8, 256> palette{};
  palette[0] = {0x12, 0x34, 0x56, 0x00};
  palette[255] = {0xFF, 0x00, 0x80, 0x7F};
  const std::array<uint32_t, 256> words = reflection_palette_words(palette);
  EXPECT_EQ(words[0], 0xFF563412U);
  // An untouched black entry still comes out opaque.
  EXPECT_EQ(words[1], 0xFF000000U);
  EXPECT_EQ(words[255], 0xFF8000FFU);
}

}  // namespace
}  // namespace zorvane::app
