/*
 * Pins down the choices that follow from a frame's settings: the HUD profile and offset limits,
 * the render scale, the viewport, the layer tags, the surface samples, the plain UI palette and
 * the temporal key. Each test passes plain values to a free function and checks what comes back,
 * so the tests share no state and can run in any order. Where a function takes an input struct, a
 * row names only the fields that matter to it and leaves the rest at their defaults.
 */
#include "app/driver/frame/frame_geometry.h"

#include <gtest/gtest.h>

#include "app/menus/hud_layout_editor.h"

namespace zorvane::app {
namespace {

using simulation::DisplayMode;
using simulation::Experience;
using simulation::GameFlowState;
using simulation::RendererMode;
using simulation::RenderScale;

// The OV experience has its own profiles, six above those of the original: ultra-wide is 3 in one
// and 3 + 6 = 9 in the other.
TEST(FrameGeometry, HudProfileFollowsDisplayShapeAndExperience) {
  EXPECT_EQ(hud_layout_profile_index(DisplayMode::kStandard4By3, Experience::kOriginal), 0u);
  EXPECT_EQ(hud_layout_profile_index(DisplayMode::kUltra21By9, Experience::kOriginal), 3u);
  EXPECT_EQ(hud_layout_profile_index(DisplayMode::kUltra21By9, Experience::kOv), 9u);
  EXPECT_EQ(hud_layout_profile_index(DisplayMode::kFitToScreen, Experience::kOv), 11u);
  // A display mode of 9 matches no profile and falls back to index 0 instead of indexing past the
  // table.
  EXPECT_EQ(hud_layout_profile_index(static_cast<DisplayMode>(9), Experience::kOriginal), 0u);
}

// The limits depend on the element, the canvas width and the experience together, so a row changes
// one of them and pushes the offset past the edge. An offset beyond a limit lands on the limit and
// the other axis stays at 0.
TEST(FrameGeometry, HudOffsetsAreClampedToTheCanvas) {
  struct Case {
    const char* name;
    render::HudElement element;
    render::HudOffset offset;
    // Rows that name no width are clamped for a 256-pixel canvas; the 400-pixel rows show that the
    // horizontal limits depend on the width.
    uint32_t width = 256;
    Experience experience = Experience::kOriginal;
    render::HudOffset expected;
  };
  using E = render::HudElement;
  const Case cases[] = {
      {.name = "shield y -200", .element = E::kShield, .offset = {0, -200}, .expected = {0, -179}},
      {.name = "boss y 250", .element = E::kBossHealth, .offset = {0, 250}, .expected = {0, 197}},
      {.name = "OV lives y high",
       .element = E::kLives,
       .offset = {0, 100},
       .experience = Experience::kOv,
       .expected = {0, 40}},
      {.name = "OV lives y low",
       .element = E::kLives,
       .offset = {0, -300},
       .experience = Experience::kOv,
       .expected = {0, -174}},
      {.name = "lives x right at 400",
       .element = E::kLives,
       .offset = {500, 0},
       .width = 400,
       .expected = {359, 0}},
      {.name = "bombs x left at 400",
       .element = E::kBombsBoost,
       .offset = {-500, 0},
       .width = 400,
       .expected = {-332, 0}},
      {.name = "comms x left", .element = E::kComms, .offset = {-100, 0}, .expected = {-60, 0}},
      {.name = "in range unchanged", .element = E::kShield, .offset = {5, 6}, .expected = {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::HudLayout layout;
    // Only the element under test is moved, and only that one is read back, so a row says nothing
    // about the other elements.
    layout[c.element] = c.offset;
    EXPECT_EQ(clamp_hud_layout(layout, c.width, c.experience)[c.element], c.expected);
  }
}

// The enumerators count from 0, so the cast value 9 asks for scale 10. That is granted only with
// the GPU renderer and a non-zero third argument; otherwise the request drops to 4. Scales up to 3
// pass unchanged even in software.
TEST(FrameGeometry, RenderScaleAboveFourNeedsAFastGpuRenderer) {
  EXPECT_EQ(frame_render_scale(RenderScale::kScale1, RendererMode::kSoftware, 0), 1u);
  EXPECT_EQ(frame_render_scale(RenderScale::kScale3, RendererMode::kSoftware, 0), 3u);
  EXPECT_EQ(frame_render_scale(static_cast<RenderScale>(9), RendererMode::kGpu, 1), 10u);
  EXPECT_EQ(frame_render_scale(static_cast<RenderScale>(9), RendererMode::kGpu, 2), 10u);
  EXPECT_EQ(frame_render_scale(static_cast<RenderScale>(9), RendererMode::kGpu, 0), 4u);
  EXPECT_EQ(frame_render_scale(static_cast<RenderScale>(9), RendererMode::kSoftware, 1), 4u);
}

// The result is the larger of the selected scale and the supersampling scale. Type 3 at level 2
// stands for scale 3, so it lifts scale 1 to 3, while level 0 leaves the selection alone.
TEST(FrameGeometry, TheAuditedScaleFollowsTheSelectionAndSupersampling) {
  EXPECT_EQ(audited_render_scale(RenderScale::kScale1, 0, 0), 1u);
  EXPECT_EQ(audited_render_scale(RenderScale::kScale3, 0, 2), 3u);
  EXPECT_EQ(audited_render_scale(RenderScale::kScale1, 3, 2), 3u);  // SSAA level 2 raises it
  EXPECT_EQ(audited_render_scale(RenderScale::kScale3, 3, 1), 3u);  // never lowers it
  EXPECT_EQ(audited_render_scale(RenderScale::kScale1, 3, 0), 1u);  // SSAA off
  EXPECT_EQ(audited_render_scale(static_cast<RenderScale>(9), 0, 0), 10u);
  // The value 12 would mean scale 13, which is held to the maximum of 10.
  EXPECT_EQ(audited_render_scale(static_cast<RenderScale>(12), 0, 0), 10u);
}

TEST(FrameGeometry, ViewportAndHeightFollowTheFlowState) {
  struct Case {
    FlowGeometryInputs in;
    FlowGeometry expected;
  };
  const Case cases[] = {
      {{.flow = GameFlowState::kControlsMenu},
       {.full_height = false, .viewport_height = 192, .viewport_y = 16}},
      {{.flow = GameFlowState::kIntro},
       {.full_height = true, .viewport_height = 224, .viewport_y = 0}},
      {{.flow = GameFlowState::kLevel, .canvas_width = 400},
       {.full_height = true,
        .in_level = true,
        .hud_sprites = true,
        .wide_sprites = true,
        .viewport_height = 224,
        .viewport_y = 0}},
      {{.flow = GameFlowState::kStageResults},
       {.full_height = true, .viewport_height = 192, .viewport_y = 16}},
      {{.flow = GameFlowState::kStageResults, .canvas_width = 320, .results_panel = true},
       {.full_height = true,
        .hud_sprites = true,
        .wide_sprites = true,
        .viewport_height = 224,
        .viewport_y = 0}},
      {{.flow = GameFlowState::kCredits, .canvas_width = 320, .end_sequence_scene = true},
       {.full_height = true, .viewport_height = 224, .viewport_y = 0}},
      {{.flow = GameFlowState::kGameEnded, .end_sequence_finished = true},
       {.full_height = true, .viewport_height = 192, .viewport_y = 16}},
      {{.flow = GameFlowState::kTitle, .canvas_width = 400},
       {.full_height = false, .viewport_height = 192, .viewport_y = 16}},
  };
  for (const Case& c : cases) {
    // Both stage results rows print the same flow number here, so tell them apart by the geometry
    // in the failure message.
    SCOPED_TRACE(static_cast<int>(c.in.flow));
    EXPECT_EQ(flow_geometry(c.in), c.expected);
  }
}

// The scenes run from 26 to 32 with both ends included, and a number inside that range counts only
// while the first argument is true.
TEST(FrameGeometry, EndSequenceScenesShowTheWholeGameArea) {
  EXPECT_FALSE(end_sequence_scene(true, 25));
  EXPECT_TRUE(end_sequence_scene(true, 26));
  EXPECT_TRUE(end_sequence_scene(true, 32));
  EXPECT_FALSE(end_sequence_scene(true, 33));
  EXPECT_FALSE(end_sequence_scene(false, 30));
}

TEST(FrameGeometry, PlainScaleOneSoftwareFramesCarryNoTags) {
  EXPECT_FALSE(frame_layer_tags({}));
  EXPECT_TRUE(frame_layer_tags({.native_gpu_enabled = true}));  // the GPU road reads them
  EXPECT_TRUE(frame_layer_tags({.render_scale = 2}));
  EXPECT_TRUE(frame_layer_tags({.exposure_or_camera = true}));
}

// Each row switches on a single input over the defaults, which proves that input is enough by
// itself. A row that set two could hide a broken one.
TEST(FrameGeometry, EachEnhancementTurnsTagsOn) {
  const std::pair<const char*, LayerTagInputs> cases[] = {
      {"enhanced menu", {.enhanced_menu = true}},
      {"environment 0", {.environment_0 = 2}},
      {"effects", {.effects = 1}},
      {"anti-aliasing", {.anti_aliasing = 1}},
      {"2D filter 5", {.two_d_filter = 5}},
      {"enhancements", {.enhancements = 0x100}},
      {"fog", {.volumetric_fog = 1}},
      {"ray tracing", {.ray_tracing = true}},
      {"software shadows", {.software_shadows = true}},
      {"software reflections", {.software_reflections = true}},
  };
  for (const auto& [name, in] : cases) {
    EXPECT_TRUE(frame_layer_tags(in)) << name;
  }
  EXPECT_FALSE(frame_layer_tags({.two_d_filter = 6}));  // not a filter the tags serve
}

// Reflective surfaces are the one input here that needs a partner: the software renderer or ray
// tracing must be on as well. The other inputs tested turn collection on by themselves.
TEST(FrameGeometry, SurfaceSamplesAreCollectedOnlyWhenAPassReadsThem) {
  EXPECT_FALSE(frame_surfaces_on({}));
  EXPECT_TRUE(frame_surfaces_on({.separated_models = true}));
  EXPECT_TRUE(frame_surfaces_on({.rtx_lighting = 1}));
  EXPECT_TRUE(frame_surfaces_on({.enhancements = 4}));
  EXPECT_FALSE(frame_surfaces_on({.reflective_surfaces = 1}));  // the GPU road reflects itself
  EXPECT_TRUE(frame_surfaces_on({.reflective_surfaces = 1, .software_renderer = true}));
  EXPECT_TRUE(frame_surfaces_on({.reflective_surfaces = 1, .ray_tracing = true}));
}

// Index 0 is opaque black, and different indices may share a colour, as 16 and 7 do.
TEST(FrameGeometry, PlainUiPaletteColoursByResidue) {
  const std::array<render::Rgba8, 256> palette = plain_ui_palette();
  EXPECT_EQ(palette[0], (render::Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(palette[16], (render::Rgba8{180, 200, 215, 255}));
  EXPECT_EQ(palette[4], (render::Rgba8{105, 124, 138, 255}));
  EXPECT_EQ(palette[126], (render::Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(palette[122], (render::Rgba8{255, 220, 64, 255}));
  EXPECT_EQ(palette[7], (render::Rgba8{180, 200, 215, 255}));
}

// The key packs its parts into separate bits, so adding them never carries from one into another:
// the experience at the bottom, the flow state from bit 8, the stereo output from bit 25 and the
// pause flag at bit 28. A level is 9 * 256 = 2304, or 2305 in OV.
TEST(FrameGeometry, TemporalKeyNamesTheKindOfPicture) {
  EXPECT_EQ(temporal_key({.flow = GameFlowState::kLevel}), 9u * 256);
  EXPECT_EQ(temporal_key({.flow = GameFlowState::kLevel, .experience = Experience::kOv}),
            9u * 256 + 1);
  EXPECT_EQ(temporal_key({.flow = GameFlowState::kPregameMenu}), 1u << 24);
  // The options overlay sets bit 29 besides the bit 24 that the pregame menu has, so a level under
  // the overlay keeps a key of its own.
  EXPECT_EQ(temporal_key({.flow = GameFlowState::kLevel, .options_overlay = true}),
            9u * 256 + (1u << 24) + (1u << 29));
  EXPECT_EQ(temporal_key({.flow = GameFlowState::kLevel, .stereo_output = 2, .paused = true}),
            9u * 256 + (2u << 25) + (1u << 28));
}

}  // namespace
}  // namespace zorvane::app
