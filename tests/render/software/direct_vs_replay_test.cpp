// Every drawer that can record: drawing straight into a framebuffer and recording the same
// drawing, then replaying it, must give identical planes and surface samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "render/software/raster_replay.h"
#include "render/software/screen_clip.h"
#include "render/software/span_fill.h"
#include "tests/render/software/reference_painter.h"
#include "tests/support/raster_vertex_kit.h"

namespace zorvane::render {
namespace {

constexpr uint8_t kBase = 112;

using zorvane::testing::corner;

// The shapes fit inside the 32 x 20 image, so the polygon cases compare filling and not clipping
// at the image edge.
const std::vector<RasterVertex> kTriangle = {corner(3, 1, 0, 0), corner(9.4, 17, 5, 30),
                                             corner(27, 6, 40, 12)};
const std::vector<RasterVertex> kQuad = {corner(1, 2, 2, 2), corner(4, 16, 2, 20),
                                         corner(25, 15, 30, 20), corner(30, 1, 30, 2)};
// The points of kTriangle with the last two swapped, which reverses the winding.
const std::vector<RasterVertex> kClockwise = {corner(3, 1), corner(27, 6), corner(9.4, 17)};

// The masks are size minus one, so 15 and 7 describe 16 x 8 texels, and pixels must hold exactly
// that many bytes.
assets::TextureImage make_texture() {
  assets::TextureImage t;
  t.id = 0x4001;
  t.mask_x = 15;
  t.mask_y = 7;
  t.pixels = testing::pattern_bytes(16 * 8, 11, 16, 6);
  return t;
}

const assets::TextureImage kTexture = make_texture();
// One sample is shared by all surface cases, so differences between the buffers come from where it
// was written.
const SurfaceSample kSample{{0.25F, -0.5F, 0.75F, 1234.0F}, 0, 0};

// Each draw runs twice, once directly and once while recording. It must therefore depend only on
// its arguments and the constants above; state kept between calls would make the two runs differ.
struct DrawCase {
  const char* name;
  // Drawers that ignore the surface pointer leave both buffers as they were after resize, so the
  // surface comparison still holds for them.
  std::function<void(Framebuffer&, SurfaceBuffer*)> draw;
  uint32_t scale = 1;            // framebuffer scale
  uint8_t current_tag = kNoTag;  // while drawing
  bool dither_plane = false;
};

// A new drawer that can record needs a row here, since the test covers only what this table lists.
// Scale, tag and the dither plane belong in the fields, because they must be set before draw runs.
const DrawCase kDrawCases[] = {
    {.name = "set",
     .draw = [](Framebuffer& f, SurfaceBuffer*) { f.set(3, 2, 9), f.set(31, 19, 4); }},
    {.name = "set at scale 3",
     .draw = [](Framebuffer& f, SurfaceBuffer*) { f.set(3, 2, 9), f.set(9, 5, 0); },
     .scale = 3},
    {.name = "set with tag 3",
     .draw = [](Framebuffer& f, SurfaceBuffer*) { f.set(3, 2, 9); },
     .current_tag = 3},
    {.name = "set_stored",
     .draw = [](Framebuffer& f, SurfaceBuffer*) { f.set_stored(5, 7, 200, PixelLayer::Dust); },
     .scale = 2},
    {.name = "indexed row",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           // Six entries from x = -1 hang over the left edge, and from x = 28 they would reach x =
           // 33, past the last column 31. Recording must cut both ends as direct drawing does.
           const std::vector<uint8_t> row = {4, 0, 5, 6, 0, 7};
           f.set_indexed_row(-1, 4, row);
           f.set_indexed_row(28, 5, row);
         }},
    {.name = "indexed row at scale 2",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           const std::vector<uint8_t> row = {4, 0, 5};
           f.set_indexed_row(2, 4, row);
         },
     .scale = 2},
    {.name = "solid row",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           // The first row starts left of the image and the second runs past its right edge, so
           // solid rows are clipped on both sides too.
           f.set_solid_indexed_row(-3, 6, 12, 0), f.set_solid_indexed_row(20, 7, 40, 8);
         }},
    {.name = "line",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           draw_line(f, {1, 2, 0, true}, {29, 13, 0, true}, {3, 3, false}, kBase, 1, 1);
         }},
    {.name = "dithered line, tag 0",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           draw_line(f, {1, 17, 0, true}, {20, 2, 0, true}, {3, 9, true}, kBase, 1, 1);
         },
     .current_tag = 0,
     .dither_plane = true},
    {.name = "wide dithered pen, hi-res cells",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           draw_line(f, {4, 4, 0, true}, {30, 9, 0, true}, {3, 9, true}, kBase, 3, 2);
         },
     .current_tag = 0,
     .dither_plane = true},
    {.name = "solid polygon with surfaces",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kTriangle, {5, 5, false}, kBase, {}, false, s, kSample);
         }},
    {.name = "dithered polygon, tag 0",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kQuad, {2, 7, true}, kBase, {}, false, s, kSample);
         },
     .current_tag = 0,
     .dither_plane = true},
    {.name = "reversed polygon at hi-res",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kClockwise, {2, 7, true}, kBase, {}, true, s, kSample);
         }},
    {.name = "wire mode 1",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kQuad, {6, 6, false}, kBase, {.wire_mode = 1}, false, s, kSample);
         }},
    {.name = "wire mode 2",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kTriangle, {6, 6, false}, kBase, {.wire_mode = 2}, false, s,
                               kSample);
         }},
    {.name = "wobble modes",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kQuad, {6, 6, false}, kBase, {.wobble_mode = 3}, false, s,
                               kSample);
         }},
    {.name = "cel",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kQuad, {6, 6, false}, kBase, {.cel = true}, false, s, kSample);
         }},
    {.name = "wabble",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_polygon(f, kQuad, {6, 1, true}, kBase,
                               {.frame = 5, .wabble = true, .sine_offset = -3}, false, s, kSample);
         }},
    {.name = "textured polygon with surfaces",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_textured_polygon(f, kQuad, kTexture, {3, 250}, kBase, false, s, kSample);
         }},
    {.name = "textured triangle at hi-res",
     .draw =
         [](Framebuffer& f, SurfaceBuffer* s) {
           fill_source_textured_polygon(f, kTriangle, kTexture, {0, 0}, kBase, true, s, kSample);
         }},
    {.name = "textured polygon at scale 2",
     .draw =
         [](Framebuffer& f, SurfaceBuffer*) {
           // Passes no surface buffer, so this case compares only the framebuffer's planes.
           fill_source_textured_polygon(f, kTriangle, kTexture, {0, 0}, kBase, false, nullptr,
                                        kSample);
         },
     .scale = 2},
};

// Called afresh for the direct image, the replayed one and the untouched reference, so it must
// return the same planes for the same case each time.
Framebuffer prepared(const DrawCase& c) {
  Framebuffer f(32, 20, c.scale);
  f.enable_layer_tags(true);
  // Coverage is switched on before drawing, so writes that leave a pixel's colour unchanged can
  // still be compared.
  f.begin_write_coverage();
  if (c.dither_plane) f.enable_dither_pairs(true);
  // A varied background makes a skipped or misplaced write visible, where a uniform one could hide
  // it. The pattern has the size of the old plane, which the scale has already enlarged.
  f.pixels = testing::pattern_bytes(f.pixels.size(), 21);
  return f;
}

TEST(DirectVersusReplay, EveryRecordingDrawerReplaysToTheSamePicture) {
  for (const DrawCase& c : kDrawCases) {
    Framebuffer direct = prepared(c);
    SurfaceBuffer direct_surfaces;
    // Uses the framebuffer's own width and height, so that both surface buffers match their
    // images.
    direct_surfaces.resize(direct.width, direct.height);
    direct.current_tag = c.current_tag;
    c.draw(direct, &direct_surfaces);
    direct.current_tag = kNoTag;
    // Guards against an empty comparison: a drawer that wrote nothing would otherwise match its
    // replay trivially.
    EXPECT_NE(testing::first_difference(prepared(c), direct), "") << c.name << " drew nothing";

    Framebuffer replayed = prepared(c);
    SurfaceBuffer replayed_surfaces;
    replayed_surfaces.resize(replayed.width, replayed.height);
    RasterCommands recorder(replayed.width, replayed.height);
    // From here on, drawing goes into the command list and leaves the planes alone. The
    // framebuffer holds only a pointer, so the recorder must outlive the drawing and the replay.
    replayed.recorder = &recorder;
    replayed.current_tag = c.current_tag;
    c.draw(replayed, &replayed_surfaces);
    // The tag is cleared before replay, so the cases with a tag match only if the commands
    // themselves carry it.
    replayed.current_tag = kNoTag;
    // Had recording also touched the planes, the final comparison could pass without replay doing
    // its share.
    EXPECT_EQ(testing::first_difference(prepared(c), replayed), "") << c.name << ": recording drew";
    EXPECT_FALSE(recorder.commands.empty()) << c.name;
    // The recorder is still attached here, so replay has to write the planes itself and not record
    // the drawing again.
    replay_raster_commands(recorder, replayed, &replayed_surfaces, false);

    EXPECT_EQ(testing::first_difference(direct, replayed), "") << c.name;
    // Checked apart from the framebuffer, since surface samples are held in their own buffer and
    // could differ while the picture matches.
    EXPECT_EQ(testing::first_surface_difference(direct_surfaces, replayed_surfaces), "") << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render
