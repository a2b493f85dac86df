/*
 * Checks the CPU path that turns an indexed frame, a palette and a set of effects into the RGBA
 * planes a window shows. The tests drive it through Presenter, which keeps the settings, planes
 * and presentation from run to run, so that effects spanning frames and once-only warnings can be
 * seen. Expected bytes are worked out from the palette ramp or built with the lower-level passes.
 * The last test sends a frame through a window and compares its plane.
 */
#include "app/window/software_presentation.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "app/window/environment_stage.h"
#include "catalogue/effect_catalogue.h"
#include "diagnostics/trace.h"
#include "presentation_frames.h"
#include "render/environment/environment_pass.h"
#include "render/post/rgba_expansion.h"
#include "render/software/raster_commands.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

using render::PixelLayer;

// A 16 x 16 frame at scale 1: the left half a model (index 40), the right half HUD (index 20),
// with a 4 x 4 shadow mask whose texel (c, r) is 60 x c + r, each covering 4 x 4 pixels.
struct ShadowedFrame {
  render::Framebuffer frame = solid_indexed(16, 16, 1, 40, PixelLayer::Model);
  std::array<render::Rgba8, 256> palette = ramp_palette();
  std::vector<uint8_t> mask = std::vector<uint8_t>(16);
  PresentationEffects effects;

  ShadowedFrame() {
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 8; x < 16; ++x) {
        frame.pixels[y * 16 + x] = 20;
        frame.layer_tags[y * 16 + x] = static_cast<uint8_t>(PixelLayer::Overlay);
      }
    }
    for (uint32_t r = 0; r < 4; ++r) {
      // The largest texel is 60 x 3 + 3 = 183, so the values fit a byte and all 16 differ.
      for (uint32_t c = 0; c < 4; ++c) mask[r * 4 + c] = static_cast<uint8_t>(60 * c + r);
    }
    // Points into this same object, so a copied ShadowedFrame would still refer to the mask of the
    // first one. The tests use it in place.
    effects.shadow_mask = &mask;
    // A quarter of a texel per pixel: x = 5 gives 5 x 1 / 4 = 1, so four pixels share a texel.
    effects.shadow_geometry = {.width = 4, .height = 4, .numerator = 1, .denominator = 4};
  }

  // Model pixels (40, 80, 120) scaled by (255 - texel) / 255; HUD pixels (20, 40, 60) as they are.
  std::vector<uint8_t> expected() const {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        if (x >= 8) {
          rgba.insert(rgba.end(), {20, 40, 60, 255});
          continue;
        }
        // The row is divided before it is multiplied by the stride. Pixel (5, 9) reads (9 / 4) x 4
        // + 5 / 4 = 9, which holds 60 + 2 = 62.
        const int m = mask[(y / 4) * 4 + x / 4];
        // Multiplied first and in int: 40 x 193 = 7720 does not fit a byte, and dividing first
        // would give 0.
        for (int c : {40, 80, 120}) rgba.push_back(static_cast<uint8_t>(c * (255 - m) / 255));
        rgba.push_back(255);
      }
    }
    return rgba;
  }
};

// The presentation with its planes and context, as the window holds them.
struct Presenter {
  PresentationSettings settings;
  render::RowWorkers workers;
  std::vector<uint8_t> rgba;
  std::array<std::vector<uint8_t>, 2> bloom;
  ModelLayerPlanes model_layer;
  // Carries state between runs, such as the long exposure and the warnings already given. A test
  // that wants a clean start makes a new Presenter.
  SoftwarePresentation presentation;

  // Hands over the same planes each time, so after a run they show that run's picture. A nested
  // run is one made for use inside another presentation; it ends before the model layer is split
  // off.
  PresentationOutcome run(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
                          const PresentationEffects& effects, bool nested = false) {
    return presentation.run(frame, palette, {}, effects, {.settings = settings, .workers = workers},
                            {.rgba = rgba, .bloom = bloom, .model_layer = model_layer}, nested);
  }
};

TEST(SoftwarePresentation, IndexedFrameWithAShadowMaskGivesTheShadowedRgba) {
  ShadowedFrame shadowed;
  Presenter presenter;
  const PresentationOutcome outcome =
      presenter.run(shadowed.frame, shadowed.palette, shadowed.effects);
  EXPECT_EQ(presenter.rgba, shadowed.expected());
  // Texel (1, 2) = 62 over pixel (5, 9): 40 x 193 / 255 = 30.
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 5, 9), (std::array<uint8_t, 4>{30, 60, 90, 255}));
  // Neither bloom nor a model layer was set, so both flags stay false and the one RGBA plane is
  // the whole picture.
  EXPECT_FALSE(outcome.bloom_layer_active);
  EXPECT_FALSE(outcome.model_layer_presented);
}

TEST(SoftwarePresentation, ShadowOwnerWithoutItsBackEndGoesWithoutShadowsAndWarnsOnce) {
  ShadowedFrame shadowed;
  shadowed.effects.shadow_owner = 3;
  Presenter presenter;
  diagnostics::ScopedCapture capture;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_NO_THROW(presenter.run(shadowed.frame, shadowed.palette, shadowed.effects));
  }
  // The CPU mask is still set, but naming an owner rules it out: the model colour stays (40, 80,
  // 120) where that mask would give 30, 60, 90.
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 5, 9), (std::array<uint8_t, 4>{40, 80, 120, 255}));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"warning: GPU shadow fallback has no matching owner"});
  // A new renderer may report it again.
  presenter.presentation.reset_reports();
  presenter.run(shadowed.frame, shadowed.palette, shadowed.effects);
  EXPECT_EQ(capture.lines().size(), 2u);
}

// Background layer 2 in stripes of indices 10 and 30, so a half-pixel shift changes every pixel
// whose right neighbour differs.
render::Framebuffer striped_background() {
  render::Framebuffer frame = solid_indexed(8, 4, 1, 10, PixelLayer::Background);
  // The width of 8 is even, so the even entries are the same columns in each row. This makes
  // upright stripes, which a sideways shift can change.
  for (size_t i = 0; i < frame.pixels.size(); i += 2) frame.pixels[i] = 30;
  return frame;
}

TEST(SoftwarePresentation, EnvironmentRequestRunsThePassOnce) {
  const render::Framebuffer frame = striped_background();
  const std::array<render::Rgba8, 256> palette = ramp_palette();
  PresentationEffects effects;
  effects.environment.layer_shift = {0.5F, 0};

  std::vector<uint8_t> expected;
  render::RowWorkers workers;
  // The expected plane is built by the two lower-level steps, expansion and then one environment
  // pass, so the presentation has to match them byte for byte.
  render::expand_rgba(frame, expected, palette, workers);
  const std::vector<uint8_t> plain = expected;
  render::apply_environment(effects.environment, frame, expected, nullptr);
  // Guards the test itself: if the shift changed nothing, the comparison below would also pass
  // with the environment pass left out.
  ASSERT_NE(expected, plain);

  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "early, before the colour effects" : "with the CPU effects");
    PresentationEffects request = effects;
    // A dim level above 0 moves the environment pass ahead of the colour effects. With the dimming
    // kept off all pixels, both orders must give the same bytes.
    request.dim.level = early ? 1 : 0;
    if (early) request.dim.exclusion = &frame;  // dim nothing: the whole frame is excluded
    Presenter presenter;
    presenter.run(frame, palette, request);
    EXPECT_EQ(presenter.rgba, expected);
  }
}

TEST(SoftwarePresentation, WaterFramesTraceTheirCostWhenAsked) {
  const render::Framebuffer frame = striped_background();
  const std::array<render::Rgba8, 256> palette = ramp_palette();
  // An empty scene is enough, since a non-null scene pointer is what makes this a water frame.
  const render::shadows::Scene scene;
  PresentationEffects effects;
  effects.environment.scene = &scene;
  Presenter presenter;
  diagnostics::ScopedCapture capture;
  kTraceSceneCost.force(false);
  presenter.run(frame, palette, effects);
  EXPECT_TRUE(capture.lines().empty());
  kTraceSceneCost.force(true);
  presenter.run(frame, palette, effects);
  // The switch outlives the test, so it is put back before the size check below, which can end the
  // test early.
  kTraceSceneCost.reset();
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  // Only the start of each line is compared, because the measured time changes from run to run.
  // The grid's cost comes before that of the environment.
  EXPECT_EQ(lines[0].rfind("cpu-water-grid-ms: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("cpu-water-environment-ms: ", 0), 0u) << lines[1];
}

TEST(SoftwarePresentation, EmptyPaletteThrows) {
  ShadowedFrame shadowed;
  Presenter presenter;
  // The frame and effects are the ones that present correctly above, so the empty palette is the
  // cause.
  EXPECT_THROW(presenter.run(shadowed.frame, {}, shadowed.effects), std::invalid_argument);
}

TEST(SoftwarePresentation, BloomKeepsTheLayerApartForTheUpload) {
  // A bright model frame that bloom lights up.
  render::Framebuffer frame = solid_indexed(32, 32, 1, 250, PixelLayer::Model);
  std::array<render::Rgba8, 256> palette{};
  palette.fill({255, 255, 255, 255});
  palette[1] = {0, 0, 0, 255};
  for (uint32_t y = 0; y < 32; ++y) {
    // Columns 0 to 15 take index 1, the only black entry, which leaves a hard edge against the
    // white columns from 16 on.
    for (uint32_t x = 0; x < 16; ++x) frame.pixels[y * 32 + x] = 1;
  }
  Presenter presenter;
  presenter.settings.bloom_3d = 3;
  const PresentationOutcome outcome = presenter.run(frame, palette, {});
  EXPECT_TRUE(outcome.bloom_layer_active);
  // The sizes are asserted first because the checks below index into both planes. Plane 0 is the
  // base picture and plane 1 the glow.
  ASSERT_EQ(presenter.bloom[0].size(), presenter.rgba.size());
  ASSERT_EQ(presenter.bloom[1].size(), presenter.rgba.size());
  // The glow spills into the dark half; the base keeps it dark.
  EXPECT_GT(presenter.bloom[1][(16 * 32 + 15) * 4], 0);
  // (16 x 32 + 15) x 4 is the red byte of column 15 in row 16, the last dark pixel before the
  // bright half.
  EXPECT_EQ(presenter.bloom[0][(16 * 32 + 15) * 4], 0);
}

TEST(SoftwarePresentation, CameraResponseShowsTheWorldFrameUnderTheHud) {
  // The main frame: model index 40 with a HUD pixel at (3, 3); the world frame: index 50.
  render::Framebuffer frame = solid_indexed(16, 16, 1, 40, PixelLayer::Model);
  frame.pixels[3 * 16 + 3] = 20;
  frame.layer_tags[3 * 16 + 3] = static_cast<uint8_t>(PixelLayer::Overlay);
  // Index 50 also fills (3, 3), so the main frame's HUD pixel shows there only if it is laid over
  // the world frame.
  const render::Framebuffer world = solid_indexed(16, 16, 1, 50, PixelLayer::Model);
  const auto palette = ramp_palette();
  PresentationEffects effects;
  effects.camera_response_active = true;
  effects.world_frame = &world;
  Presenter presenter;
  presenter.run(frame, palette, effects);
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 8, 8), (std::array<uint8_t, 4>{50, 100, 150, 255}));
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 3, 3), (std::array<uint8_t, 4>{20, 40, 60, 255}));

  // An overlay layer keeps the world frame out: the main frame is shown.
  const render::Framebuffer layer(16, 16, 1);
  // The layer has nothing drawn into it; that slot 0 names a frame is enough to switch the world
  // frame off.
  effects.overlay_layers[0].frame = &layer;
  presenter.run(frame, palette, effects);
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 8, 8), (std::array<uint8_t, 4>{40, 80, 120, 255}));
}

TEST(SoftwarePresentation, NestedPresentationStopsBeforeTheModelLayer) {
  render::Framebuffer frame = solid_indexed(16, 16, 1, 40, PixelLayer::Model);
  const auto palette = ramp_palette();
  Presenter presenter;
  presenter.settings.model_layer = 1;
  render::SurfaceBuffer surfaces;
  surfaces.resize(16, 16);
  // The sample's index 40 equals the frame's pixel, as the model layer requires; a different one
  // would be ignored.
  surfaces.write(4, 4, {0, 0, -1, 10}, 40);
  PresentationEffects effects;
  effects.surfaces.buffer = &surfaces;
  // The nested run comes first on the shared Presenter, so its false answer cannot be confused
  // with planes from the full run after it.
  EXPECT_FALSE(presenter.run(frame, palette, effects, true).model_layer_presented);
  EXPECT_TRUE(presenter.run(frame, palette, effects).model_layer_presented);
  EXPECT_EQ(presenter.model_layer.mask[4 * 16 + 4], 1);
}

TEST(SoftwarePresentation, IsolatedRecordingIsReplayedAsItsOverlayLayer) {
  // A recording of one pixel of index 31 at (2, 3).
  render::GpuSceneRecording recording;
  // The order matters: the recording gets its size, the drawing sends its pixel to the recorder,
  // and finish then takes the commands over.
  recording.reset(16, 16);
  render::RasterCommands recorder(16, 16);
  render::Framebuffer drawing(16, 16, 1);
  drawing.recorder = &recorder;
  drawing.set(2, 3, 31);
  recording.finish(recorder);

  const render::Framebuffer frame = solid_indexed(16, 16, 1, 40, PixelLayer::Model);
  const auto palette = ramp_palette();
  PresentationEffects effects;
  // Recordings and overlay layers are paired by slot. Slot 1 names no frame of its own, so the
  // replayed recording supplies the pixels and the layer entry supplies the brightness.
  effects.isolated_recordings[1] = &recording;
  effects.overlay_layers[1].brightness = 30;
  Presenter presenter;
  presenter.run(frame, palette, effects);
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 2, 3), (std::array<uint8_t, 4>{31, 62, 93, 255}));
  // The neighbour was not drawn in the recording, so the model colour beneath it shows through.
  EXPECT_EQ(rgba_at(presenter.rgba, 16, 3, 3), (std::array<uint8_t, 4>{40, 80, 120, 255}));
}

TEST(SoftwarePresentation, FailedWorldFrameKeepsTheMainTemporalStates) {
  const auto palette = ramp_palette();
  const render::Framebuffer bright = solid_indexed(16, 16, 1, 80, PixelLayer::Model);
  const render::Framebuffer dark = solid_indexed(16, 16, 1, 1, PixelLayer::Model);
  Presenter presenter;
  presenter.settings.distortion_effect = render::effect_id(render::Effect::kLongExposure);
  // Puts the bright frame into the long exposure's history, with a red value of 80 from index 80.
  presenter.run(bright, palette, {});

  // A world frame that fails to present (here: no palette to expand it with).
  const render::Framebuffer world = solid_indexed(16, 16, 1, 1, PixelLayer::Model);
  PresentationEffects effects;
  effects.camera_response_active = true;
  effects.world_frame = &world;
  presenter.settings.frame_time = 0.016;
  // The run is left by an exception while the world frame is being presented, so the main states
  // have to be restored on that way out too.
  EXPECT_THROW(presenter.run(dark, {}, effects), std::invalid_argument);

  // The long exposure still holds the bright frame: the main states came back.
  presenter.settings.frame_time = 0.032;
  presenter.run(dark, palette, {});
  // The dark frame alone has a red value of 1. At least 40, half of 80, can only come from the
  // bright frame still held in the history.
  EXPECT_GE(presenter.rgba[0], 40);
}

// Adds nothing to the fixture; it gives this test a suite name of its own.
class WindowPresentTest : public WindowTest {};

TEST_F(WindowPresentTest, PresentShowsTheShadowedFrame) {
  ShadowedFrame shadowed;
  auto window = software_window();
  window->present(shadowed.frame, shadowed.palette, {}, shadowed.effects, true);
  EXPECT_FALSE(window->last_present_succeeded()) << "a nested presentation never uploads";
  const std::vector<uint8_t> expected = shadowed.expected();
  // This form of equal takes both ends, so planes of different lengths compare as unequal and are
  // not read past the end.
  EXPECT_TRUE(
      std::equal(window->rgba().begin(), window->rgba().end(), expected.begin(), expected.end()));

  // The same frame again, now shown in full. The plane is rebuilt from the indices, so the shadow
  // is not laid on twice and the expected bytes stay the same.
  window->present(shadowed.frame, shadowed.palette, {}, shadowed.effects);
  EXPECT_TRUE(window->last_present_succeeded());
  EXPECT_EQ(window->logical_width(), 16u);
  EXPECT_EQ(window->logical_height(), 16u);
  EXPECT_TRUE(
      std::equal(window->rgba().begin(), window->rgba().end(), expected.begin(), expected.end()));
}

}  // namespace
}  // namespace zorvane::app
