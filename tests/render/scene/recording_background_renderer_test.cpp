// The background renderer of the GPU road: which framebuffers it records for, what a recorded
// layer holds, and the software fallback for everything else.
#include "render/scene/recording_background_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/render/scene/scene_kit.h"
#include "tests/support/framebuffer_diff.h"

namespace zorvane::render {
namespace {

using testing::SceneKit;

// One 8 x 8 region used when a caller supplies its own, to be told apart from the kit's defaults,
// which stand in for an empty list.
const std::vector<BackgroundUniqueRegion> kGivenRegions = {
    {.left = 8, .top = 0, .right = 16, .bottom = 8, .colour_max = 255, .fill = 1}};

// A recording of a frame at scale 2, bound to `target` in the given binding slot.
struct Bound {
  // The binding stores the addresses of this object's recording and target, so a Bound must stay
  // where it was constructed.
  explicit Bound(SceneKit& kit, size_t slot = 0) {
    recording.reset(target.width, target.height);
    recording.raster = &recorder;
    // Layers are recorded against this snapshot, whatever state the draw call is given.
    recording.ppu = kit.ppu;
    recording.tag = 4;
    renderer.bindings[slot] = {&recording, &target};
    // From here on the options get recognisable values, so that one which is dropped or swapped on
    // its way into a recorded draw shows up in the comparison.
    renderer.regions = kit.default_regions;
    renderer.surface_rows = {3, 40};
    renderer.sky_source_min = 6;
    renderer.floor_memory = true;
    renderer.terrain_scatter_all = true;
    renderer.text_outline = true;
  }

  // The count check does not stop the test, but at() throws on an empty list and std::get on a
  // draw of another kind, so a wrong recording cannot be read as a background.
  const GpuBackgroundDraw& only_draw() const {
    EXPECT_EQ(recording.draws.size(), 1U);
    return std::get<GpuBackgroundDraw>(recording.draws.at(0));
  }

  // Must stay above recorder, whose initialiser reads its width and height; members are
  // initialised in the order of declaration.
  Framebuffer target = SceneKit::blank_frame(2);
  RasterCommands recorder{target.width, target.height};
  GpuSceneRecording recording;
  RecordingBackgroundRenderer renderer;
};

TEST(RecordingBackgroundRenderer, ABoundFramebufferRecordsEachLayerWithTheRenderersOptions) {
  SceneKit kit;
  const simulation::TaviPpuState other_state;  // the recording's snapshot is the one recorded
  struct Case {
    const char* name;
    std::function<void(Bound&)> draw;
    GpuBackgroundSettings expected;
  };
  // Fields left out of expected must keep their defaults, so the table also shows which options
  // reach which layer: text_outline goes only with layer 1, while the sky, floor and surface
  // options go only with layer 2.
  const Case cases[] = {
      {.name = "layer 1",
       .draw =
           [&](Bound& b) {
             b.renderer.draw_bg1(other_state, b.target, TilePriorityPass::kHighOnly, -7, true, 12,
                                 true);
           },
       .expected = {.mode = 1,
                    .priority = TilePriorityPass::kHighOnly,
                    .origin_x = -7,
                    .full_width = true,
                    .margin = 12,
                    .text_outline = true,
                    .tag = 4}},
      {.name = "layer 2 with given regions",
       .draw =
           [&](Bound& b) {
             // Scroll comes before the framebuffer and the origin after it, so -3, 9 and 5 are all
             // different to expose a mix-up.
             b.renderer.draw_bg2(other_state, -3, 9, b.target, TilePriorityPass::kLowOnly, 5, false,
                                 true, 2, kGivenRegions);
           },
       .expected = {.mode = 2,
                    .priority = TilePriorityPass::kLowOnly,
                    .origin_x = 5,
                    .tag = 4,
                    .scroll_x = -3,
                    .scroll_y = 9,
                    .wrap_horizontally = true,
                    .terrain_scatter_all = true,
                    .single_rows = 2,
                    .sky_source_min = 6,
                    .floor_memory = true,
                    .surface_rows = {3, 40},
                    .tunnel_extensions = true,
                    .regions = kGivenRegions}},
      {.name = "layer 2 without regions takes the defaults, tagged background",
       .draw =
           [&](Bound& b) {
             // With this flag a layer 2 draw carries tag 2 instead of the recording's 4. The empty
             // region list in the call is replaced by the renderer's own regions.
             b.renderer.tag_background = true;
             b.renderer.draw_bg2(other_state, 0, 0, b.target, TilePriorityPass::kBoth, 0, true,
                                 false, 0, {});
           },
       .expected = {.mode = 2,
                    .full_width = true,
                    .tag = 2,
                    .terrain_scatter_all = true,
                    .sky_source_min = 6,
                    .floor_memory = true,
                    .surface_rows = {3, 40},
                    .tunnel_extensions = true,
                    .regions = kit.default_regions}},
      {.name = "layer 3 keeps the recording's tag with tag_background",
       .draw =
           [&](Bound& b) {
             b.renderer.tag_background = true;
             b.renderer.draw_bg3(other_state, b.target, TilePriorityPass::kHighOnly, 30, false);
           },
       .expected = {.mode = 3, .priority = TilePriorityPass::kHighOnly, .origin_x = 30, .tag = 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recording for each case, because only_draw() expects exactly one entry.
    Bound b(kit);
    c.draw(b);
    const GpuBackgroundDraw& draw = b.only_draw();
    EXPECT_EQ(draw.settings, c.expected);
    // The draw refers to the kit's state and not to other_state, which was the argument of the
    // call.
    EXPECT_EQ(draw.ppu, kit.ppu);
    EXPECT_EQ(draw.scale, 2U);
    // Recording must leave the pixels alone; a layer that was both recorded and drawn would appear
    // twice.
    EXPECT_EQ(testing::first_difference(SceneKit::blank_frame(2), b.target), "") << "drew";
  }
}

TEST(RecordingBackgroundRenderer, PendingCommandsOfTheBoundFrameAreCutBeforeTheLayer) {
  SceneKit kit;
  Bound b(kit);
  // From now on writes to the target are queued in the recorder instead of landing in its pixels.
  b.target.recorder = &b.recorder;
  // This pixel was set before the layer, so it has to come before it in the recording too. Without
  // the cut it would be replayed later and cover the layer.
  b.target.set(1, 1, 9);
  b.renderer.draw_bg3(*kit.ppu, b.target, TilePriorityPass::kBoth, 0, false);
  // Detached again once the layer is recorded, so that later writes go to the pixels.
  b.target.recorder = nullptr;
  ASSERT_EQ(b.recording.draws.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<GpuRasterDraw>(b.recording.draws[0]));
  EXPECT_TRUE(std::holds_alternative<GpuBackgroundDraw>(b.recording.draws[1]));
  // The queued commands have moved into the raster draw; if they stayed, the next cut would replay
  // them.
  EXPECT_TRUE(b.recorder.commands.empty());
}

TEST(RecordingBackgroundRenderer, TheSecondBindingIsTriedFirst) {
  SceneKit kit;
  Bound b(kit, 0);
  GpuSceneRecording second;
  second.reset(b.target.width, b.target.height);
  second.raster = &b.recorder;
  second.ppu = kit.ppu;
  // Both bindings now name the same framebuffer, so only the order of the search decides which
  // recording gets the layer.
  b.renderer.bindings[1] = {&second, &b.target};
  b.renderer.draw_bg3(*kit.ppu, b.target, TilePriorityPass::kBoth, 0, false);
  EXPECT_TRUE(b.recording.draws.empty());
  EXPECT_EQ(second.draws.size(), 1U);
  // A null recording in the second binding disables it: the frame is drawn at once, even though
  // the first binding names it too.
  b.renderer.bindings[1].recording = nullptr;
  b.renderer.draw_bg3(*kit.ppu, b.target, TilePriorityPass::kBoth, 0, false);
  EXPECT_TRUE(b.recording.draws.empty());
  EXPECT_NE(testing::first_difference(SceneKit::blank_frame(2), b.target), "");
}

// The software fallback draws exactly what BackgroundRenderer draws with the renderer's options.
TEST(RecordingBackgroundRenderer, OtherFramebuffersAreDrawnAtOnceWithTheSameOptions) {
  SceneKit kit;
  const simulation::TaviPpuState& s = *kit.ppu;
  struct Case {
    const char* name;
    std::function<void(RecordingBackgroundRenderer&, Framebuffer&)> draw;
    std::function<void(BackgroundRenderer&, Framebuffer&)> expected;
  };
  // Each case pairs a short call with the full BackgroundRenderer call it must equal. The options
  // that Bound sets on the renderer have to be spelled out in the second one.
  const Case cases[] = {
      {.name = "layer 1",
       .draw =
           [&](RecordingBackgroundRenderer& r, Framebuffer& f) {
             r.draw_bg1(s, f, TilePriorityPass::kBoth, 3, false, 10, true);
           },
       .expected =
           [&](BackgroundRenderer& r, Framebuffer& f) {
             // The last argument is the text outline, which the short call takes from the
             // renderer.
             r.draw_bg1(s, f, TilePriorityPass::kBoth, 3, false, 10, false, false, true);
           }},
      {.name = "layer 2, default regions",
       .draw =
           [&](RecordingBackgroundRenderer& r, Framebuffer& f) {
             r.draw_bg2(s, 4, -6, f, TilePriorityPass::kLowOnly, -2, true, true, 1, {});
           },
       .expected =
           [&](BackgroundRenderer& r, Framebuffer& f) {
             // The 6 and {3, 40} are the sky_source_min and surface_rows set in Bound, and the
             // kit's default regions replace the empty list of the short call.
             r.draw_bg2(s, 4, -6, f, TilePriorityPass::kLowOnly, -2, true, true, false, 1,
                        kit.default_regions, false, true, 6, true, true, {3, 40});
           }},
      {.name = "layer 2, given regions",
       .draw =
           [&](RecordingBackgroundRenderer& r, Framebuffer& f) {
             r.draw_bg2(s, 0, 0, f, TilePriorityPass::kBoth, 0, true, false, 0, kGivenRegions);
           },
       .expected =
           [&](BackgroundRenderer& r, Framebuffer& f) {
             r.draw_bg2(s, 0, 0, f, TilePriorityPass::kBoth, 0, true, false, false, 0,
                        kGivenRegions, false, true, 6, true, true, {3, 40});
           }},
      {.name = "layer 3",
       .draw = [&](RecordingBackgroundRenderer& r,
                   Framebuffer& f) { r.draw_bg3(s, f, TilePriorityPass::kHighOnly, -5, true); },
       .expected =
           [&](BackgroundRenderer& r, Framebuffer& f) {
             r.draw_bg3(s, f, TilePriorityPass::kHighOnly, -5, true);
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bound b(kit);
    // Has the same size and content as the bound target, so only its identity can keep it from
    // being recorded.
    Framebuffer unbound = SceneKit::blank_frame(2);
    c.draw(b.renderer, unbound);
    EXPECT_TRUE(b.recording.draws.empty());
    Framebuffer expected = SceneKit::blank_frame(2);
    BackgroundRenderer direct;
    c.expected(direct, expected);
    // If the reference were blank, the comparison below would also pass for a fallback that draws
    // nothing.
    EXPECT_NE(testing::first_difference(SceneKit::blank_frame(2), expected), "") << "drew nothing";
    EXPECT_EQ(testing::first_difference(expected, unbound), "");
  }
}

TEST(RecordingBackgroundRenderer, TheBackgroundTagOfTheFallbackIsRestored) {
  SceneKit kit;
  RecordingBackgroundRenderer renderer;
  renderer.tag_background = true;
  Framebuffer f = SceneKit::blank_frame(1);
  // Differs from the background tag 2, so both a missing override and a missing restore can be
  // seen.
  f.current_tag = 5;
  renderer.draw_bg2(*kit.ppu, 0, 0, f, TilePriorityPass::kBoth, 0, true, true, 0, {});
  EXPECT_EQ(f.current_tag, 5);
  std::vector<uint8_t> tags;
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    // Only covered pixels count: the layer does not touch the others, so their tags say nothing
    // about it.
    if (f.coverage[i] != 0) tags.push_back(f.layer_tags[i]);
  }
  // With no covered pixel the count below would compare 0 with 0 and pass.
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(std::count(tags.begin(), tags.end(), 2), static_cast<ptrdiff_t>(tags.size()));
  // Without the flag the current tag applies.
  renderer.tag_background = false;
  Framebuffer g = SceneKit::blank_frame(1);
  g.current_tag = 5;
  renderer.draw_bg3(*kit.ppu, g, TilePriorityPass::kBoth, 0, true);
  // As many pixels carry tag 5 as are covered, so the draw used the frame's current tag and did
  // not tag pixels it left uncovered.
  EXPECT_EQ(std::count(g.layer_tags.begin(), g.layer_tags.end(), 5),
            std::count(g.coverage.begin(), g.coverage.end(), 1));
}

}  // namespace
}  // namespace zorvane::render
