// The demo flight frame presented natively with each presentation option a player can turn on,
// and each console effect the cartridge can ask for, against the software road's picture of the
// same frame with the same option: equal where the chain's stage works in integers, within the
// stated bound per channel where it works in floats. Every case must stay on the GPU road.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/effect_catalogue.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/app/window/gpu/native/native_option_parity.h"
#include "tests/app/window/gpu/native/native_presentation_fixture.h"

namespace zorvane::app {
namespace {

using render::Effect;

// The effect settings are assigned from a plain number, so table entries name an enumerator and
// convert it here.
uint32_t id(Effect effect) {
  return render::effect_id(effect);
}

// A spotlight rectangle with a masked corner, for the fade stage.
Spotlight corner_spotlight() {
  Spotlight spot{.active = true, .level = 9, .x0 = 40, .y0 = 30, .x1 = 150, .y1 = 120};
  spot.masked = true;
  // Only rows 0 to 15 are written, each with its low sixteen bits set; any further row keeps the
  // value Spotlight starts with.
  for (size_t row = 0; row < 16; ++row) spot.mask[row] = 0xFFFFu;
  return spot;
}

// Per-line wipe edges that close in towards the middle of the picture.
WipeRequest closing_wipe() {
  WipeRequest wipe;
  wipe.state.active = true;
  for (size_t line = 0; line < wipe.state.left.size(); ++line) {
    wipe.state.left[line] = static_cast<int16_t>(20 + line / 4);
    wipe.state.right[line] = static_cast<int16_t>(230 - line / 3);
  }
  return wipe;
}

// Each entry states only what it changes: options edits freshly reset settings, request edits a
// copy of the frame's effects, and a tolerance left out is 0, an exact match. An entry must also
// visibly alter the software picture, or its run fails, so pick values that show in this flight
// frame. Designated initialisers have to follow the member order of OptionCase.
const OptionCase kOptionCases[] = {
    {.name = "bloom 3D 1", .options = [](auto& s) { s.bloom_3d = 1; }, .tolerance = 2},
    {.name = "bloom 3D 3", .options = [](auto& s) { s.bloom_3d = 3; }, .tolerance = 2},
    {.name = "bloom 2D 2", .options = [](auto& s) { s.bloom_2d = 2; }, .tolerance = 2},
    {.name = "bloom both", .options = [](auto& s) { s.bloom_3d = s.bloom_2d = 2; }, .tolerance = 2},
    {.name = "FXAA 1",
     .options = [](auto& s) { s.anti_aliasing_type = 0, s.anti_aliasing_quality = 1; },
     .tolerance = 2},
    {.name = "FXAA 3",
     .options = [](auto& s) { s.anti_aliasing_type = 0, s.anti_aliasing_quality = 3; },
     .tolerance = 2},
    {.name = "sharp edge",
     .options = [](auto& s) { s.anti_aliasing_type = 1, s.anti_aliasing_quality = 2; },
     .tolerance = 2},
    {.name = "soft edge",
     .options = [](auto& s) { s.anti_aliasing_type = 2, s.anti_aliasing_quality = 2; },
     .tolerance = 2},
    {.name = "HDR 1", .request = [](auto& e) { e.hdr = 1; }, .tolerance = 1},
    {.name = "HDR 3", .request = [](auto& e) { e.hdr = 3; }, .tolerance = 1},
    {.name = "aberration 1", .request = [](auto& e) { e.chromatic_aberration = 1; }},
    {.name = "aberration 3", .request = [](auto& e) { e.chromatic_aberration = 3; }},
    {.name = "edge filter", .options = [](auto& s) { s.two_d_filter = 1; }},
    {.name = "xbrz filter", .options = [](auto& s) { s.two_d_filter = 2; }},
    {.name = "sharp bilinear", .options = [](auto& s) { s.two_d_filter = 3; }, .tolerance = 1},
    {.name = "crt filter", .options = [](auto& s) { s.two_d_filter = 4; }, .tolerance = 1},
    {.name = "scalefx filter", .options = [](auto& s) { s.two_d_filter = 5; }},
    {.name = "style sepia", .options = [](auto& s) { s.style_effect = id(Effect::kSepia); }},
    {.name = "style comic 60",
     .options = [](auto& s) { s.style_effect = id(Effect::kComic), s.style_intensity = 60; }},
    {.name = "world style thermal",
     .options = [](auto& s) { s.world_style_effect = id(Effect::kThermal); }},
    {.name = "distortion ripple",
     .options =
         [](auto& s) {
           s.distortion_effect = id(Effect::kRippleWarp);
           // This replaces the 1.0 that set_options puts in first. A case that is not temporal
           // runs only as frame 1, which adds 0.05 afterwards, so both roads draw the ripple at
           // 1.30.
           s.frame_time = 1.25;
         }},
    {.name = "special hologram",
     .options = [](auto& s) { s.special_effect = id(Effect::kHologram), s.frame_time = 0.5; }},
    {.name = "global enhancements", .options = [](auto& s) { s.global_enhancements = 1; }},
    {.name = "model smoothing", .options = [](auto& s) { s.model_smoothing = 1; }},
    {.name = "trails",
     .options = [](auto& s) { s.distortion_effect = id(Effect::kTrails); },
     .temporal = true},
    {.name = "long exposure",
     .options = [](auto& s) { s.style_effect = id(Effect::kLongExposure); },
     .temporal = true},
    {.name = "phosphor 2", .options = [](auto& s) { s.persistence_level = 2; }, .temporal = true},
    {.name = "exposure 2",
     .options = [](auto& s) { s.exposure_level = 2; },
     .tolerance = 1,
     .temporal = true},
    {.name = "exposure 3",
     .options = [](auto& s) { s.exposure_level = 3; },
     .tolerance = 1,
     .temporal = true},
    {.name = "enhanced lighting 2", .options = [](auto& s) { s.enhanced_lighting = 2; }},
    {.name = "background fade", .request = [](auto& e) { e.dim.level = 6; }},
    {.name = "spotlight", .request = [](auto& e) { e.spotlight = corner_spotlight(); }},
    {.name = "global dim", .request = [](auto& e) { e.global_dim = {.active = true, .level = 5}; }},
    {.name = "fixed colour add half",
     .request =
         [](auto& e) {
           e.fixed_colour = {
               .active = true, .half = true, .layer_mask = 0x10, .red = 20, .green = 4, .blue = 9};
         }},
    {.name = "fixed colour subtract",
     .request =
         [](auto& e) {
           // The whole struct is replaced, so the members not named here, green and half among
           // them, take their defaults rather than the frame's values.
           e.fixed_colour = {
               .active = true, .subtract = true, .layer_mask = 0x01, .red = 8, .blue = 31};
         }},
    {.name = "window wipe", .request = [](auto& e) { e.window_wipe = closing_wipe(); }},
    {.name = "band wipe",
     .request =
         [](auto& e) {
           e.window_wipe.state.active = true;
           e.window_wipe.horizontal = true;
           // Both edges fall between whole lines, and with no tolerance given the two roads must
           // treat the partly covered lines identically.
           e.window_wipe.band_top = 40.5;
           e.window_wipe.band_bottom = 150.25;
         }},
    {.name = "colour disk at brightness 7",
     .request = [](auto& e) { e.master_brightness = 7; },
     .circle = {.active = true,
                .x = 128,
                .y = 100,
                .radius = 60,
                .red = 31,
                .green = 12,
                .blue = 3,
                .affect_mask = 0x3F}},
};

TEST_F(NativePresentationTest, EveryPresentationOptionIsDrawnAsTheSoftwareRoadDrawsIt) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->native_gpu_enabled());
  // With the lighting option on, the frame carries its models' surface samples.
  const uint8_t lighting = game().rtx_lighting;
  // This has to be set before OptionParity is built, because its constructor draws both frames and
  // the cases only present those again.
  game().rtx_lighting = 2;
  OptionParity parity(*demo_, game(), *window);
  // The frames are already drawn, so putting the game's own value back does not alter them.
  game().rtx_lighting = lighting;
  // Stop here if either frame failed: present_natively dereferences the recording that the native
  // draw submitted.
  ASSERT_TRUE(parity.drawn());
  // A failed assertion inside the helper returns only from the helper, so the remaining cases
  // still run.
  for (const OptionCase& c : kOptionCases) {
    SCOPED_TRACE(c.name);
    // The plain frame must share the temporal flag. A temporal run fades its second frame to dim
    // level 12, and against an unfaded single frame that fade alone would pass the check that the
    // case shows, even if the effect did nothing.
    expect_case_drawn_natively(parity, *window, c, {.temporal = c.temporal});
  }
}

}  // namespace
}  // namespace zorvane::app
