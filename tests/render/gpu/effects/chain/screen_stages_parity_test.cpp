// The screen stages of the effects kernel (masks, colour math, overlays) against their CPU twins
// in the window's colour effects and overlay layers, and against references written from their
// rules where the CPU road has none (screen_stage_reference.h). Every stage is defined in
// integers: results must be equal, through `apply` (byte planes) and `apply_resident` (packed
// pixel words) alike.
#include <gtest/gtest.h>

#include <functional>

#include "app/window/console_colour_effects.h"
#include "app/window/overlay_layers.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/render/gpu/effects/chain/screen_stage_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

using app::from_5bit;

// Drives the effects kernel one case at a time: `settings` switches on the stage under test,
// `reference` computes the same picture on the CPU, and the parameterised test demands equal bytes
// from both GPU roads. The frame is 16x16 at scale 2 unless the case says otherwise. The two
// callbacks share no state of their own, so a case states its numbers twice and both copies must
// change together. Images the settings point to live in function-local statics, because the kernel
// runs after `settings` has returned.
struct ScreenStageCase {
  const char* name = "";
  uint32_t width = 16;
  uint32_t height = 16;
  uint32_t scale = 2;
  std::function<void(GpuEffectSettings&)> settings;
  // The CPU twin or reference, run on the frame's bytes.
  std::function<void(const Framebuffer&, std::vector<uint8_t>&)> reference;
};

// A logical image of `width` x `height` whose pixels are (x * 7 + y * 3) % modulus.
Framebuffer pattern_image(uint32_t width, uint32_t height, uint32_t modulus) {
  // Scale 1 makes one stored byte one logical pixel. With modulus 10, pixel (3, 2) holds (21 + 6)
  // % 10 = 7. The modulus must lie in 1 to 256: 0 would divide by zero, and a larger one would
  // lose bits in the cast to a byte.
  Framebuffer image(width, height, 1);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.pixels[size_t{y} * width + x] = static_cast<uint8_t>((x * 7 + y * 3) % modulus);
  return image;
}

// Digits whose last column and first row are set, so a wrapped or early read would show.
const Framebuffer& test_digits() {
  static const Framebuffer digits = [] {
    Framebuffer d(3, 4, 1);
    // The rows are 111, 001, 101 and 011. A flat read one column left of row 1 lands on index 1 *
    // 3 - 1 = 2, the set end of row 0, so a missing bounds check at the left edge finds a pixel
    // that should be absent.
    const uint8_t bits[] = {1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    std::copy(std::begin(bits), std::end(bits), d.pixels.begin());
    return d;
  }();
  return digits;
}

const Framebuffer& test_overlay_layer() {
  // Indexes run from 0 to 9 while the palette below has 8 colours, so 8 and 9 reach past its end
  // and both roads have to agree on those pixels too.
  static const Framebuffer layer = pattern_image(8, 8, 10);
  return layer;
}

// Colours on the 5-bit grid: stage 29 quantises the overlay to 5 bits even at full brightness,
// where the CPU layer keeps the palette's 8-bit colour.
const std::vector<Rgba8>& test_overlay_palette() {
  static const std::vector<Rgba8> palette = [] {
    const uint8_t fives[8][4] = {{0, 0, 0, 0},      {30, 1, 5, 255},  {2, 25, 11, 255},
                                 {16, 16, 31, 200}, {31, 31, 0, 255}, {0, 7, 25, 255},
                                 {11, 11, 11, 17},  {29, 29, 29, 255}};
    std::vector<Rgba8> out;
    // The first three numbers are widened from 5 bits; the fourth is alpha and is copied as it is,
    // so 17 stays 17.
    for (const auto& f : fives)
      out.push_back({from_5bit(f[0]), from_5bit(f[1]), from_5bit(f[2]), f[3]});
    return out;
  }();
  return palette;
}

// The same palette in the form the GPU settings take, red in the low byte and alpha in the high
// one. Deriving it from test_overlay_palette() keeps the two roads on the same colours.
const std::vector<uint32_t>& test_overlay_words() {
  static const std::vector<uint32_t> words = [] {
    std::vector<uint32_t> out;
    // Channels become uint32_t before the shift: as a promoted signed int, an alpha of 200 shifted
    // by 24 would give 3355443200, more than a 32-bit int can hold.
    for (const Rgba8& c : test_overlay_palette())
      out.push_back(c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16) | (uint32_t{c.a} << 24));
    return out;
  }();
  return words;
}

const Framebuffer& test_setup_image() {
  // Modulus 16 gives indexes 0 to 15.
  static const Framebuffer image = pattern_image(20, 26, 16);
  return image;
}

// Builds a window whose edges change from row to row, so a stage that looks up a neighbouring row
// gives a wrong picture. Equal arguments give equal windows, which lets the settings and the
// reference each build their own.
WindowMask test_window(bool stretch_x, bool stretch_y, uint32_t logic) {
  WindowMask w;
  for (uint32_t row = 0; row < 192; ++row) {
    // Row 0 gives left 12 and right 3, row 2 gives 22 and 25, so the table holds rows with left
    // beyond right as well as ordered ones. Values go up to 29, past the 16 columns of the frames
    // but well inside a byte.
    const uint32_t left = (row * 5 + 12) % 30, right = (row * 11 + 3) % 30;
    // Left takes bits 0 to 7 and right starts at bit 8; row 0 packs to 12 | (3 << 8) = 780.
    w.edges[row] = left | (right << 8);
  }
  // The offsets differ in size and sign, so swapping the two or dropping one moves the window.
  w.origin_x = -4;
  w.origin_y = 1;
  w.logic = logic;
  w.stretch_x = stretch_x;
  w.stretch_y = stretch_y;
  return w;
}

// The number that opens a name is the kernel stage under test, or the pair of stages. Settings a
// case doesn't name keep their defaults, which keeps it to its own stage. A case's position in
// this array becomes its test name, so inserting one in the middle renames those after it.
const ScreenStageCase kScreenStageCases[] = {
    {.name = "18 border rows by the column origin",
     .settings = [](GpuEffectSettings& s) { s.border_mask = BorderMask{2, 14, 4, 12, 0, -10, 0}; },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           border_rows_reference(f, rgba, {2, 14, 4, 12, 0, -10, 0});
         }},
    {.name = "18 border rows by the column limit",
     .settings = [](GpuEffectSettings& s) { s.border_mask = BorderMask{0, 9, 1, 7, 5, 0, 1}; },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           border_rows_reference(f, rgba, {0, 9, 1, 7, 5, 0, 1});
         }},
    {.name = "19 circle adds to background colours",
     .settings =
         [](GpuEffectSettings& s) {
           // Radius 5 around (7, 9) spans columns 2 to 12 and rows 4 to 14: the circle stays
           // inside the clip on three sides and comes right down to the value of clip_bottom.
           s.circle = GpuCircle{.centre_x = 7,
                                .centre_y = 9,
                                .radius = 5,
                                .clip_left = 1,
                                .clip_top = 2,
                                .clip_right = 15,
                                .clip_bottom = 14,
                                .red = 3,
                                .green = 20,
                                .blue = 31};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           circle_reference(f, rgba,
                            {.centre_x = 7,
                             .centre_y = 9,
                             .radius = 5,
                             .clip_left = 1,
                             .clip_top = 2,
                             .clip_right = 15,
                             .clip_bottom = 14,
                             .red = 3,
                             .green = 20,
                             .blue = 31});
         }},
    {.name = "19 circle subtracts and halves on every pixel",
     .settings =
         [](GpuEffectSettings& s) {
           // Radius 9 around (3, 12) reaches columns -6 to 12 and rows 3 to 21, so the shape
           // leaves the 16x16 frame at the left and at the bottom.
           s.circle = GpuCircle{.centre_x = 3,
                                .centre_y = 12,
                                .radius = 9,
                                .clip_right = 16,
                                .clip_bottom = 16,
                                .red = 31,
                                .green = 2,
                                .blue = 9,
                                .subtract = true,
                                .half = true,
                                .all_pixels = true};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           circle_reference(f, rgba,
                            {.centre_x = 3,
                             .centre_y = 12,
                             .radius = 9,
                             .clip_right = 16,
                             .clip_bottom = 16,
                             .red = 31,
                             .green = 2,
                             .blue = 9,
                             .subtract = true,
                             .half = true,
                             .all_pixels = true});
         }},
    {.name = "19 circle of radius 0 is its centre pixel",
     .settings =
         [](GpuEffectSettings& s) {
           // The radius is left at its default. all_pixels keeps the case from depending on the
           // tag at (5, 5): if that single pixel were skipped, nothing would change and the test
           // would stop at its ASSERT_NE.
           s.circle = GpuCircle{.centre_x = 5,
                                .centre_y = 5,
                                .clip_right = 16,
                                .clip_bottom = 16,
                                .red = 31,
                                .green = 31,
                                .blue = 31,
                                .all_pixels = true};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           circle_reference(f, rgba,
                            {.centre_x = 5,
                             .centre_y = 5,
                             .clip_right = 16,
                             .clip_bottom = 16,
                             .red = 31,
                             .green = 31,
                             .blue = 31,
                             .all_pixels = true});
         }},
    {.name = "19 circle of radius 20000 is exact at its rim",
     .settings =
         [](GpuEffectSettings& s) {
           // The rim crosses row 8 at column -19992 + 20000 = 8. One row down, the same column has
           // a squared distance of 20000 * 20000 + 1 = 400000001, just outside the squared radius.
           // Single-precision floats are 32 apart at that size and would round it to 400000000,
           // onto the rim, so the comparison needs exact integers.
           s.circle = GpuCircle{.centre_x = -19992,
                                .centre_y = 8,
                                .radius = 20000,
                                .clip_right = 16,
                                .clip_bottom = 16,
                                .red = 31,
                                .all_pixels = true};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           circle_reference(f, rgba,
                            {.centre_x = -19992,
                             .centre_y = 8,
                             .radius = 20000,
                             .clip_right = 16,
                             .clip_bottom = 16,
                             .red = 31,
                             .all_pixels = true});
         }},
    {.name = "20 background fade at scale 2 reads each block's first pixel",
     .settings = [](GpuEffectSettings& s) { s.background_fade = 9; },
     .reference = [](const Framebuffer& f,
                     std::vector<uint8_t>& rgba) { background_fade_reference(f, rgba, 9); }},
    {.name = "20 background fade at scale 1 is the window's dim",
     .scale = 1,
     .settings = [](GpuEffectSettings& s) { s.background_fade = 40; },
     .reference = [](const Framebuffer& f,
                     std::vector<uint8_t>& rgba) { app::apply_dim(f, rgba, 31, nullptr, 0, 0); }},
    {.name = "21 fixed colour added to background colours",
     .settings =
         [](GpuEffectSettings& s) {
           // ColourMath takes channels widened to 8 bits, while apply_fixed_colour below takes the
           // 5-bit numbers themselves. Without from_5bit the GPU would work with a much darker
           // colour than the reference.
           s.colour_math =
               ColourMath{.red = from_5bit(3), .green = from_5bit(17), .blue = from_5bit(31)};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // layer_mask 1 is the counterpart of leaving all_pixels off in the settings.
           app::apply_fixed_colour(
               f, rgba, {.active = true, .layer_mask = 1, .red = 3, .green = 17, .blue = 31});
         }},
    {.name = "21 fixed colour subtracted and halved on every pixel",
     .settings =
         [](GpuEffectSettings& s) {
           s.colour_math = ColourMath{.red = from_5bit(30),
                                      .green = from_5bit(1),
                                      .blue = from_5bit(12),
                                      .subtract = true,
                                      .half = true,
                                      .all_pixels = true};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // layer_mask 0x10 is the counterpart of all_pixels in the settings.
           app::apply_fixed_colour(f, rgba,
                                   {.active = true,
                                    .subtract = true,
                                    .half = true,
                                    .layer_mask = 0x10,
                                    .red = 30,
                                    .green = 1,
                                    .blue = 12});
         }},
    {.name = "22 window by its origin, logic 0",
     .settings = [](GpuEffectSettings& s) { s.window = test_window(false, false, 0); },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           scanline_window_reference(f, rgba, test_window(false, false, 0));
         }},
    {.name = "22 window stretched, logic 2",
     .settings = [](GpuEffectSettings& s) { s.window = test_window(true, true, 2); },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // Both stretch flags are on here, while the next case stretches across alone and the
           // previous one not at all.
           scanline_window_reference(f, rgba, test_window(true, true, 2));
         }},
    {.name = "22 window stretched across, logic 1 and 3",
     .settings = [](GpuEffectSettings& s) { s.window = test_window(true, false, 1); },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           scanline_window_reference(f, rgba, test_window(true, false, 1));
         }},
    {.name = "23 host text with its drop shadow is the frame-rate counter",
     .settings =
         [](GpuEffectSettings& s) { s.host_overlays[0] = host_overlay_of(test_digits(), 2, 3); },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // The counter draws its own shadow, and the settings ask for none by name: it comes
           // with slot 0 of host_overlays, as the box in the panel case comes with slot 1.
           app::draw_fps_counter(f, rgba, test_digits(), 2, 3);
         }},
    {.name = "23 host text at the frame's corner never wraps a row",
     .scale = 1,
     .settings =
         [](GpuEffectSettings& s) { s.host_overlays[0] = host_overlay_of(test_digits(), 0, -1); },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // At y = -1 the full first row of the digits falls above the frame and their rows 1 to
           // 3 land on frame rows 0 to 2. At x = 0 the glyphs touch the left edge, where one step
           // further left in memory is the end of the row above.
           app::draw_fps_counter(f, rgba, test_digits(), 0, -1);
         }},
    {.name = "24 host text in a box is the confirmation panel",
     .width = 32,
     .height = 32,
     .settings =
         [](GpuEffectSettings& s) { s.host_overlays[1] = host_overlay_of(test_digits(), 6, 6); },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // The panel takes no position and places the text itself, so the (6, 6) in the settings
           // has to be the spot it picks. Another digit size or frame size may need another
           // position there.
           app::draw_confirmation_panel(f, rgba, test_digits());
         }},
    {.name = "25 setup overlay over its darkened panel",
     .width = 32,
     .height = 32,
     .scale = 1,
     .settings =
         [](GpuEffectSettings& s) {
           s.setup_overlay = SetupOverlay{&test_setup_image(), 120, 130, 11};
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           setup_overlay_reference(f, rgba, {&test_setup_image(), 120, 130, 11});
         }},
    {.name = "26 controller diagram",
     .width = 64,
     .height = 48,
     .scale = 1,
     .settings = [](GpuEffectSettings& s) { s.controller_diagram = true; },
     .reference = [](const Framebuffer& f,
                     std::vector<uint8_t>& rgba) { controller_diagram_reference(f, rgba); }},
    {.name = "27 screen dim outside a masked rectangle, then everywhere",
     .settings =
         [](GpuEffectSettings& s) {
           // Both dims are on at once with different levels, 7 outside the rectangle and 3 for the
           // whole picture, so the case covers their combination and not just each alone.
           ScreenDim dim{.left = 1,
                         .top = 2,
                         .right = 5,
                         .bottom = 6,
                         .outside_level = 7,
                         .global_level = 3,
                         .dim_outside = true,
                         .dim_all = true,
                         .has_mask = true};
           // The shift makes neighbouring mask rows differ: 0x5A5A5A5A, 0x2D2D2D2D, 0x16969696,
           // then the first again. A stage that reads the row above or below picks other bits.
           for (uint32_t row = 0; row < 32; ++row) dim.mask[row] = 0x5A5A5A5Au >> (row % 3);
           s.screen_dim = dim;
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // x0, y0, x1 and y1 are the left, top, right and bottom of the settings, and level is
           // their outside_level.
           app::Spotlight spot{
               .active = true, .level = 7, .x0 = 1, .y0 = 2, .x1 = 5, .y1 = 6, .masked = true};
           for (uint32_t row = 0; row < 32; ++row) spot.mask[row] = 0x5A5A5A5Au >> (row % 3);
           app::apply_spotlight(f, rgba, spot);
           // This runs second, on surroundings that are already dimmed. It gets the bytes without
           // the frame, so layer tags can't play a part in it.
           app::apply_global_dim(rgba, 3);
         }},
    {.name = "28 and 29 subtractive overlay without a filter is the composed overlay layer",
     .settings =
         [](GpuEffectSettings& s) {
           s.subtractive_overlays[0] =
               SubtractiveOverlay{.image = &test_overlay_layer(), .brightness = 20};
           s.overlay_palette = test_overlay_words();
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // One CPU call answers for both stages. It takes the palette as Rgba8 colours, the
           // settings take the same colours as packed words.
           app::compose_overlay_layer(f, rgba, test_overlay_layer(), test_overlay_palette(), 20);
         }},
    {.name = "28 and 29 two subtractive overlays, the second at full brightness",
     .settings =
         [](GpuEffectSettings& s) {
           // The settings keep this image's address and the kernel reads it after the callback has
           // ended, so a plain local would leave a dangling pointer. Modulus 4 limits it to
           // indexes 0 to 3.
           static const Framebuffer second = pattern_image(8, 8, 4);
           s.subtractive_overlays[0] =
               SubtractiveOverlay{.image = &test_overlay_layer(), .brightness = 0};
           s.subtractive_overlays[1] = SubtractiveOverlay{.image = &second, .brightness = 35};
           s.overlay_palette = test_overlay_words();
         },
     .reference =
         [](const Framebuffer& f, std::vector<uint8_t>& rgba) {
           // The static in the other callback is out of scope here, so this one is built from the
           // same arguments and must stay equal to it.
           static const Framebuffer second = pattern_image(8, 8, 4);
           // Slot order is drawing order: slot 0 goes down first, and the second overlay is
           // composed onto its result.
           app::compose_overlay_layer(f, rgba, test_overlay_layer(), test_overlay_palette(), 0);
           app::compose_overlay_layer(f, rgba, second, test_overlay_palette(), 35);
         }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScreenStageCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScreenStageCase& c, std::ostream* out) {
  *out << c.name;
}

// The device comes from GpuDeviceTest and GetParam() from the interface; the two are joined by
// hand because TestWithParam would bring a test base of its own.
class ScreenStageParityTest : public testing::GpuDeviceTest,
                              public ::testing::WithParamInterface<ScreenStageCase> {};

// Runs the reference on a copy of the input, then compares that one result with both GPU roads.
TEST_P(ScreenStageParityTest, MatchesItsReferenceExactly) {
  const ScreenStageCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const EffectsTestFrame input = mixed_tag_frame(c.width, c.height, c.scale);
  GpuEffectSettings settings;
  c.settings(settings);
  // The reference works in place, so it gets a copy; input.rgba must stay untouched for the check
  // below and for the two GPU runs.
  std::vector<uint8_t> expected = input.rgba;
  c.reference(input.frame, expected);
  // Guards against an empty case: if the reference left the frame as it was, a kernel that skipped
  // the stage would pass as well.
  ASSERT_NE(expected, input.rgba) << "the case changes nothing";
  // The helper returns a description of the mismatch, so an empty string means equal; the last
  // argument, 0, allows no tolerance.
  EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, settings), c.width, 0), "");
  EXPECT_EQ(
      effects_difference(expected, apply_effects_resident(device(), input, settings), c.width, 0),
      "");
}

// Test names may hold only letters, digits and underscores, which rules out the case names with
// their spaces. The index is used instead, and SCOPED_TRACE puts the readable name into a failure.
INSTANTIATE_TEST_SUITE_P(Stages, ScreenStageParityTest, ::testing::ValuesIn(kScreenStageCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace zorvane::render::test
