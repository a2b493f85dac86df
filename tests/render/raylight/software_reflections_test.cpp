/*
 * Tests the software reflection pass from outside: each case sets up a scene, a frame and a
 * surface buffer, runs apply_software_reflections and compares the RGBA bytes. Small cases start
 * from a MirrorFrame and alter one thing before calling apply(), with expected colours worked out
 * by hand; blend_reflection and the sky gradient are also called directly. The larger cases
 * compare whole images, serial against threaded and the pass against reference_reflections, which
 * does the same work block by block with direct scene queries. Because comparisons are byte exact,
 * a change to rounding, biases or cache order in the pass must be made in the reference too.
 */
#include "render/raylight/software_reflections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/raylight/reflection_colours.h"
#include "render/workers/row_workers.h"
#include "tests/render/raylight/ray_scenes.h"

namespace zorvane::render {
namespace {

using shadows::Scene;

constexpr uint8_t kMirror = 5;  // palette index of the mirror's pixels

std::vector<Rgba8> test_palette() {
  std::vector<Rgba8> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) {
    // Red and green depend on the index, so a wrong lookup shows up as a wrong colour. The entries
    // overwritten below have values that keep the expected sums easy to work out.
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 100, 255};
  }
  palette[0] = {0, 0, 0, 255};
  palette[3] = {10, 20, 30, 255};
  // The red and blue sums with entry 3 are odd (10 + 21 and 30 + 61), so averaging the two shows
  // whether halves are dropped.
  palette[4] = {21, 40, 61, 255};
  palette[kMirror] = {120, 60, 30, 255};
  palette[9] = {0, 0, 0, 255};
  palette[11] = {255, 255, 255, 255};
  return palette;
}

// An 8 x 8 frame of mirror pixels (tag 0) at depth 10, grey in RGBA, whose surface buffer says
// so; the centre of pixel (4, 4) looks straight ahead.
struct MirrorFrame {
  Framebuffer frame{8, 8, 1};
  SurfaceBuffer surfaces;
  std::vector<uint8_t> rgba = std::vector<uint8_t>(8 * 8 * 4, 200);
  Scene scene;
  std::vector<Rgba8> palette = test_palette();
  SoftwareReflectionSettings settings;

  MirrorFrame() {
    frame.enable_layer_tags(true);
    surfaces.resize(8, 8);
    // Every pixel gets the same index in the frame and in the surface buffer. The pass compares
    // the two and skips a pixel where they differ, so a test can take a pixel out by changing one
    // side.
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        frame.set_stored(x, y, kMirror, PixelLayer::Model);
        // The first three attributes are the normal, here facing the camera, and the fourth is the
        // depth, matching the screen added at z = 10.
        surfaces.write(x, y, {0, 0, -1, 10}, kMirror);
      }
    }
    // The screen fills the view: the steepest ray has slope (0.5 - 4.5) / 8 = -0.5 and meets z =
    // 10 at -5, well within -100 to 100.
    shadows::testing::add_screen(scene, 10, -100, 100, -100, 100, kMirror, kMirror, true);
    scene.build();
    // With centre 4.5, pixel 4 gives 4 + 0.5 - 4.5 = 0, hence a ray along (0, 0, 1) that the
    // mirror sends straight back.
    settings.camera = {8, 8, 8, 4.5, 4.5, 0, 0, 0};
    // Quality 3 at scale 1 makes blocks of one pixel, so no pixel borrows a neighbour's trace.
    settings.quality = 3;
    settings.strength = 100;
  }

  void apply(const Framebuffer* background = nullptr, RowWorkers* workers = nullptr) {
    // Blends into rgba in place: a second call would start from the first call's result, not from
    // grey 200.
    apply_software_reflections(scene, surfaces, frame, background, palette, rgba, settings,
                               workers);
  }
  std::array<uint8_t, 4> pixel(uint32_t x, uint32_t y) const {
    const size_t i = (size_t{y} * 8 + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

TEST(SoftwareReflections, NothingMetWithoutBackgroundDarkensAtTheStrength) {
  MirrorFrame m;
  m.settings.strength = 50;
  m.apply();
  // (200 x 50 + 50 x 0 + 50) / 100 = 100 for every pixel; alpha stays.
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(m.pixel(x, y), (std::array<uint8_t, 4>{100, 100, 100, 200})) << x << "," << y;
    }
  }
}

TEST(SoftwareReflections, ACasterBehindTheCameraIsReflectedInItsAverageColour) {
  MirrorFrame m;
  // The primary ray starts at the camera and goes forward, so it misses this screen at z = -5. The
  // reflected ray travels back from z = 10 past the camera and meets it at (0, 0, -5).
  shadows::testing::add_screen(m.scene, -5, -1, 1, -1, 1, 3, 4, true);
  m.scene.build();
  m.apply();
  // (10 + 21) / 2, (20 + 40) / 2, (30 + 61) / 2, rounded down.
  EXPECT_EQ(m.pixel(4, 4), (std::array<uint8_t, 4>{15, 30, 45, 200}));
}

TEST(SoftwareReflections, UncolouredCastersAreNeitherMirrorsNorReflected) {
  MirrorFrame m;
  // Replaces the coloured mirror by the same screen without colours. The primary ray then finds no
  // mirror and the pixel is skipped, unlike a reflected ray that meets nothing, which still blends
  // in the sky and would darken it.
  m.scene.reset_for_frame(false);
  shadows::testing::add_screen(m.scene, 10, -100, 100, -100, 100);
  m.scene.build();
  const std::vector<uint8_t> before = m.rgba;
  m.apply();
  EXPECT_EQ(m.rgba, before);
}

// A background of index 9 (black) with one white pixel at (4, 4).
Framebuffer dark_background() {
  Framebuffer background(8, 8, 1);
  background.enable_layer_tags(true);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) background.set_stored(x, y, 9, PixelLayer::Background);
  }
  // The one white pixel shows which path was taken: a direct look through (4, 4) gives 255, a sky
  // band averaging its row gives only 31.
  background.set_stored(4, 4, 11, PixelLayer::Background);
  return background;
}

TEST(SoftwareReflections, BackwardRaysTakeTheSkyEvenWithABackground) {
  MirrorFrame m;
  const Framebuffer background = dark_background();
  // Band 8 reads row ((2 x 8 + 1) x 8) >> 5 = 4, the row with the white pixel. Its 32 samples
  // spread over 8 columns, 4 to each.
  m.apply(&background);
  // The ray from pixel (4, 4) comes straight back (w.z < 0): sky band 8, which samples the white
  // pixel 4 times of 32: 4 x 255 >> 5 = 31.
  EXPECT_EQ(m.pixel(4, 4), (std::array<uint8_t, 4>{31, 31, 31, 200}));
}

TEST(SoftwareReflections, APlaneInFrontShowsTheBackgroundWhereItIsSeen) {
  MirrorFrame m;
  // The reflected ray of pixel (4, 4) meets the plane z = 5 at (0, 0, 5), seen through the
  // background's pixel (4, 4).
  m.settings.receiver = shadows::ReceiverPlane{{0, 0, 5}, {0, 0, 1}};
  const Framebuffer background = dark_background();
  m.apply(&background);
  EXPECT_EQ(m.pixel(4, 4), (std::array<uint8_t, 4>{255, 255, 255, 200}));
}

TEST(SoftwareReflections, HudAndOverdrawnPixelsAreLeftAlone) {
  MirrorFrame m;
  m.frame.set_stored(1, 1, kMirror, PixelLayer::Overlay);
  m.frame.set_stored(2, 2, 7, PixelLayer::Model);  // drawn over the surface
  m.frame.set_stored(3, 3, kMirror, PixelLayer::Background);
  m.apply();
  EXPECT_EQ(m.pixel(1, 1), (std::array<uint8_t, 4>{200, 200, 200, 200}));
  EXPECT_EQ(m.pixel(2, 2), (std::array<uint8_t, 4>{200, 200, 200, 200}));
  EXPECT_EQ(m.pixel(3, 3), (std::array<uint8_t, 4>{200, 200, 200, 200}));
  // The untouched neighbour proves that the pass did run: at strength 100 with nothing met it
  // turns black.
  EXPECT_EQ(m.pixel(4, 4), (std::array<uint8_t, 4>{0, 0, 0, 200}));
}

TEST(SoftwareReflections, StrengthAbove100BlendsAs100) {
  MirrorFrame m;
  shadows::testing::add_screen(m.scene, -5, -1, 1, -1, 1, 3, 4, true);
  m.scene.build();
  // Unclamped, 250 would give the old pixel a weight of 100 - 250 = -150. The result must equal
  // that of strength 100.
  m.settings.strength = 250;
  m.apply();
  EXPECT_EQ(m.pixel(4, 4), (std::array<uint8_t, 4>{15, 30, 45, 200}));
}

TEST(SoftwareReflections, MaterialTints) {
  struct Case {
    uint32_t material;
    Rgba8 surface;
    std::array<uint8_t, 3> expected;
  };
  // At strength 100 the old pixel has weight 0 and the found colour is white, so each expected
  // value is the material's tint itself. Material 1 depends on the surface colour: white leaves
  // the reflection as it is, black scales it to 64.
  const Case cases[] = {
      {0, {0, 0, 0, 255}, {255, 255, 255}}, {1, {255, 255, 255, 255}, {255, 255, 255}},
      {1, {0, 0, 0, 255}, {64, 64, 64}},    {2, {0, 0, 0, 255}, {255, 223, 148}},
      {3, {0, 0, 0, 255}, {249, 204, 187}}, {4, {0, 0, 0, 255}, {255, 255, 255}},
  };
  const std::array<uint8_t, 3> pixel{10, 20, 30};
  for (const Case& c : cases) {
    EXPECT_EQ(blend_reflection(pixel, {255, 255, 255, 255}, c.surface, c.material, 100), c.expected)
        << c.material;
  }
  // Material 1 on a black surface darkens the found colour to 64/255.
  EXPECT_EQ(blend_reflection(pixel, {200, 100, 50, 255}, {0, 0, 0, 255}, 1, 100),
            (std::array<uint8_t, 3>{50, 25, 12}));
  // Half strength rounds to nearest: (10 x 50 + 50 x 255 + 50) / 100 = 133.
  EXPECT_EQ(blend_reflection(pixel, {255, 255, 255, 255}, {0, 0, 0, 255}, 0, 50),
            (std::array<uint8_t, 3>{133, 138, 143}));
}

TEST(SoftwareReflections, SkyGradientAveragesRowsOfTheBackground) {
  const std::vector<Rgba8> palette = test_palette();
  Framebuffer background(64, 64, 1);
  for (uint32_t y = 0; y < 64; ++y) {
    // Each row holds a single index equal to its y, so a band's average is exactly the palette
    // colour of the row it reads.
    for (uint32_t x = 0; x < 64; ++x) background.set_stored(x, y, static_cast<uint8_t>(y), {});
  }
  const SkyGradient sky = make_sky_gradient(&background, palette);
  for (uint32_t band = 0; band < 16; ++band) {
    // For 64 rows the formula gives 4 x band + 2: row 2 for band 0 and row 62 for band 15. None of
    // these indices is among the entries test_palette overwrites.
    EXPECT_EQ(sky[band], palette[4 * band + 2]) << band;  // row ((2i + 1) x 64) >> 5
  }
  // With tags, layers other than 2, 3 and 5 count as black.
  background.enable_layer_tags(true);
  const SkyGradient tagged = make_sky_gradient(&background, palette);
  EXPECT_EQ(tagged[3], (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(make_sky_gradient(nullptr, palette)[0], (Rgba8{0, 0, 0, 255}));
  // Bands run from y = -1 to y = 1. The upper end must fall in band 15 rather than one past the
  // array, and NaN, which has no defined conversion to an integer, must give band 0.
  EXPECT_EQ(sky_colour(sky, {0, -1, 0}), sky[0]);
  EXPECT_EQ(sky_colour(sky, {0, 1, 0}), sky[15]);
  EXPECT_EQ(sky_colour(sky, {0, std::nan(""), 0}), sky[0]);
}

TEST(SoftwareReflections, RefusedInputsLeaveTheFrameUntouched) {
  struct Case {
    std::string name;
    // A plain function pointer is enough because the lambdas capture nothing; each gets a fresh
    // MirrorFrame to alter.
    void (*spoil)(MirrorFrame&);
  };
  const Case cases[] = {
      {"strength 0", [](MirrorFrame& m) { m.settings.strength = 0; }},
      {"quality 0", [](MirrorFrame& m) { m.settings.quality = 0; }},
      {"empty dirty rectangle", [](MirrorFrame& m) { m.surfaces.clear_dirty(); }},
      {"no layer tags", [](MirrorFrame& m) { m.frame.enable_layer_tags(false); }},
      {"short palette", [](MirrorFrame& m) { m.palette.resize(255); }},
      {"RGBA of the wrong size", [](MirrorFrame& m) { m.rgba.resize(8 * 8 * 4 - 4, 200); }},
      {"surface samples of the wrong size", [](MirrorFrame& m) { m.surfaces.samples.resize(10); }},
      {"tag plane of the wrong size", [](MirrorFrame& m) { m.frame.layer_tags.resize(10); }},
      {"pixel plane of the wrong size", [](MirrorFrame& m) { m.frame.pixels.resize(10); }},
      {"zero focal length", [](MirrorFrame& m) { m.settings.camera.focal_x = 0; }},
      {"NaN vertical focal length",
       [](MirrorFrame& m) { m.settings.camera.focal_y = std::nan(""); }},
      {"NaN centre", [](MirrorFrame& m) { m.settings.camera.center_x = std::nan(""); }},
  };
  for (const Case& c : cases) {
    MirrorFrame m;
    c.spoil(m);
    // Copied after spoiling, since one case resizes rgba itself and the comparison is with the
    // buffer as the pass received it.
    const std::vector<uint8_t> before = m.rgba;
    m.apply();
    EXPECT_EQ(m.rgba, before) << c.name;
  }
  // A background whose planes disagree with its size is refused too.
  MirrorFrame m;
  Framebuffer background = dark_background();
  background.pixels.resize(3);
  const std::vector<uint8_t> before = m.rgba;
  m.apply(&background);
  EXPECT_EQ(m.rgba, before);
}

TEST(SoftwareReflections, OffsetsMoveTheSurfaceBufferInTheFrame) {
  MirrorFrame m;
  m.surfaces.resize(4, 4);  // a new size resets every sample
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) m.surfaces.write(x, y, {0, 0, -1, 10}, kMirror);
  }
  m.settings.offset_x = 6;   // frame columns 6 and 7 only; the rest lies outside the frame
  m.settings.offset_y = -2;  // surface rows 2 and 3 are frame rows 0 and 1
  m.apply();
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      // Frame x = surface x + 6, so surface columns 0 and 1 land on 6 and 7; frame y = surface y -
      // 2. Those pixels reflect nothing and turn black at full strength, the others keep 200.
      const bool inside = x >= 6 && y < 2;
      EXPECT_EQ(m.pixel(x, y)[0], inside ? 0 : 200) << x << "," << y;
    }
  }
}

TEST(SoftwareReflections, WorkersGiveTheSameBytes) {
  // A 128 x 96 frame at scale 2 of random model pixels over a busy scene, coarse blocks.
  Framebuffer frame(64, 48, 2);
  frame.enable_layer_tags(true);
  SurfaceBuffer surfaces;
  surfaces.resize(128, 96);
  // The fixed seed gives the same frame on each run, so a mismatch can be reproduced.
  std::mt19937 random(5);
  std::vector<uint8_t> rgba(128 * 96 * 4);
  for (uint8_t& v : rgba) v = static_cast<uint8_t>(random());
  for (uint32_t y = 0; y < 96; ++y) {
    for (uint32_t x = 0; x < 128; ++x) {
      const auto index = static_cast<uint8_t>(random() % 4);
      frame.set_stored(x, y, index, random() % 8 == 0 ? PixelLayer::Overlay : PixelLayer::Model);
      // The normals take three directions and the depths range from 20 to 119, so one block holds
      // several surfaces and its cache is both reused and filled.
      const float nx = static_cast<float>(random() % 3) - 1.0F;
      surfaces.write(x, y, {nx, 0.2F, -1, static_cast<float>(20 + random() % 100)}, index);
    }
  }
  Scene scene;
  shadows::testing::add_random_casters(scene, 800, 21);
  scene.build();
  const std::vector<Rgba8> palette = test_palette();
  SoftwareReflectionSettings settings;
  settings.camera = {128, 96, 80, 64, 48, 0, 0, 0};
  // Quality 1 at scale 2 gives blocks of 2 << 2 = 8 pixels. Pixels in a block share traces, so the
  // result depends on a block being handled in one fixed order, however the rows are shared out.
  settings.quality = 1;
  settings.strength = 60;
  settings.material = 1;
  settings.receiver = shadows::ReceiverPlane{{0, 40, 0}, {0, -1, 0}};
  Framebuffer background(64, 48, 2);
  for (uint8_t& p : background.pixels) p = static_cast<uint8_t>(random());

  std::vector<uint8_t> serial = rgba, parallel = rgba;
  apply_software_reflections(scene, surfaces, frame, &background, palette, serial, settings,
                             nullptr);
  RowWorkers workers;
  workers.set_worker_count(4);
  apply_software_reflections(scene, surfaces, frame, &background, palette, parallel, settings,
                             &workers);
  EXPECT_EQ(serial, parallel);
  // Equal buffers would prove nothing if the pass had refused its input or met no mirror, so a
  // good number of the 49152 bytes must have changed.
  size_t changed = 0;
  for (size_t i = 0; i < rgba.size(); ++i) changed += serial[i] != rgba[i];
  EXPECT_GT(changed, 2000U);
}

// The pass as first written, every query a plain walk of the scene: the reference of the binned
// pass. The block cache keeps up to 8 traces per block, as the pass does.
void reference_reflections(const Scene& scene, const SurfaceBuffer& surfaces,
                           const Framebuffer& frame, const Framebuffer* background,
                           const std::vector<Rgba8>& palette, std::vector<uint8_t>& rgba,
                           const SoftwareReflectionSettings& settings) {
  using shadows::Vec3;
  // Unlike the pass, the reference refuses nothing: callers must give a frame with layer tags,
  // planes of matching size, a full palette and a nonzero focal length.
  const SkyGradient sky = make_sky_gradient(background, palette);
  const shadows::Camera& c = settings.camera;
  // A vertical focal length of 0 stands for the horizontal one.
  const BackgroundView view{background,
                            palette,
                            sky,
                            c.focal_x,
                            c.focal_y == 0 ? c.focal_x : c.focal_y,
                            c.center_x,
                            c.center_y,
                            settings.offset_x,
                            settings.offset_y};
  const auto trace = [&](uint32_t x, uint32_t y) -> std::optional<Rgba8> {
    // The direction has z = 1 and is not normalised, so the hit distance is also the depth, and d
    // * t is the point hit.
    const Vec3 d{(x + 0.5 - settings.offset_x - view.center_x) / view.focal_x,
                 (y + 0.5 - settings.offset_y - view.center_y) / view.focal_y, 1};
    const auto primary = scene.nearest_hit({}, d, 1, 65536, true);
    // No coloured caster under the pixel means it is no mirror; the empty result leaves the pixel
    // as it was.
    if (!primary) return std::nullopt;
    const shadows::Triangle& caster = scene.triangles[primary->triangle];
    Vec3 m = shadows::unit_or_zero(cross(caster.b - caster.a, caster.c - caster.a));
    const Vec3 u = shadows::unit_or_zero(d);
    const double t = primary->distance;
    // The bias lifts the ray's start off the mirror so that it doesn't meet its own triangle
    // again. It is 0.1 up to distance 10000 and grows beyond that: 20000 gives 0.2.
    const double bias = std::max(t * 1e-5, 0.1);
    // Triangles may be wound either way. The normal is turned towards the viewer, otherwise the
    // bias would push the start behind the mirror.
    if (dot(m, u) > 0) m = m * -1;
    const Vec3 o = d * t + m * bias;
    const Vec3 r = u - m * (2 * dot(u, m));
    std::optional<double> plane;
    if (settings.receiver) {
      const double facing = dot(r, settings.receiver->normal);
      // A ray nearly parallel to the plane is taken to miss it, which also avoids dividing by
      // almost zero.
      if (std::abs(facing) > 1e-10) {
        const double tp = dot(settings.receiver->point - o, settings.receiver->normal) / facing;
        if (bias < tp && tp < 65536) plane = tp;
      }
    }
    // The plane, where met, ends the search, so a caster beyond it is hidden by it.
    if (const auto hit = scene.nearest_hit(o, r, bias, plane.value_or(65536), true)) {
      const shadows::Triangle& seen = scene.triangles[hit->triangle];
      const Rgba8 a = palette[seen.colour], b = palette[seen.dither_colour];
      return Rgba8{static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                   static_cast<uint8_t>((a.b + b.b) / 2), 255};
    }
    if (!plane) return view.colour(r);
    // The camera is at the origin, so the point on the plane is also the direction in which the
    // camera sees it.
    return view.colour(shadows::unit_or_zero(o + r * *plane));
  };
  struct Entry {
    SurfaceSample sample;
    Vec3 normal;
    // Empty when the trace found no mirror. That result is kept as well, so similar pixels in the
    // block are skipped without a new trace.
    std::optional<Rgba8> colour;
  };
  // A block is 4, 2 or 1 scaled pixels wide for quality 1, 2 and 3; at scale 2 that makes 8, 4 and
  // 2 frame pixels.
  const uint32_t shift = settings.quality == 1 ? 2 : settings.quality == 2 ? 1 : 0;
  const uint64_t size = uint64_t{std::max(frame.scale, 1U)} << shift;
  // Works in signed 64 bits because an offset can move the dirty rectangle past the left or top
  // edge; a negative bound becomes 0.
  const auto clamped = [](int64_t v, uint32_t limit) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, limit));
  };
  const uint32_t left = clamped(int64_t{surfaces.dirty_x0} + settings.offset_x, frame.width);
  const uint32_t right = clamped(int64_t{surfaces.dirty_x1} + settings.offset_x, frame.width);
  const uint32_t top = clamped(int64_t{surfaces.dirty_y0} + settings.offset_y, frame.height);
  const uint32_t bottom = clamped(int64_t{surfaces.dirty_y1} + settings.offset_y, frame.height);
  for (uint64_t row = top / size; row < (bottom + size - 1) / size; ++row) {
    // Blocks are aligned to the frame's origin, not to the dirty rectangle: with left = 3 and size
    // 4 the first block starts at 0. Starting elsewhere would group pixels differently and change
    // which traces they share.
    for (uint64_t bx = left - left % size; bx < right; bx += size) {
      std::vector<Entry> cache;
      for (uint64_t y = row * size; y < std::min<uint64_t>(row * size + size, frame.height); ++y) {
        for (uint64_t x = bx; x < std::min<uint64_t>(bx + size, frame.width); ++x) {
          const int64_t sx = int64_t(x) - settings.offset_x, sy = int64_t(y) - settings.offset_y;
          // Must come before the sample lookup, where a negative sx or sy would turn into a huge
          // index.
          if (!surfaces.contains(sx, sy)) continue;
          const size_t i = y * frame.width + x;
          const uint8_t tag = frame.layer_tags[i];
          if (tag != 0 && tag != 4) continue;
          const SurfaceSample& sample = surfaces.samples[size_t(sy) * surfaces.width + size_t(sx)];
          // A pixel whose index differs from its sample has been drawn over since the surface was
          // written, so it no longer shows that surface.
          if (sample.written == 0 || frame.pixels[i] != sample.index) continue;
          const float depth = sample.attributes[3];
          // Written as a negated comparison so that NaN is rejected along with zero and negative
          // depths.
          if (!(depth > 0) || !std::isfinite(depth)) continue;
          const Vec3 normal = shadows::unit_or_zero(
              {sample.attributes[0], sample.attributes[1], sample.attributes[2]});
          std::optional<Rgba8> found;
          bool cached = false;
          // The first matching entry wins, not the closest, so the order in which pixels are
          // visited affects the colours.
          for (const Entry& e : cache) {
            if (e.sample.index != sample.index) continue;
            // Depths may differ by 3 percent, but by at least 1: at depth 100 the limit is 3, at
            // depth 20 it is 1 rather than 0.6.
            if (std::abs(depth - e.sample.attributes[3]) > std::max(depth * 0.03F, 1.0F)) continue;
            if (dot(normal, e.normal) > 0.999) {
              found = e.colour;
              // A separate flag is needed because a cached colour may be empty, which must not be
              // mistaken for no match.
              cached = true;
              break;
            }
          }
          if (!cached) {
            found = trace(uint32_t(x), uint32_t(y));
            // Once 8 entries are kept, further surfaces are still traced but not stored, so each
            // of their pixels gets its own colour.
            if (cache.size() < 8) cache.push_back({sample, normal, found});
          }
          if (!found) continue;
          uint8_t* p = &rgba[i * 4];
          const std::array<uint8_t, 3> out =
              blend_reflection(std::span<const uint8_t, 3>(p, 3), *found, palette[sample.index],
                               settings.material, settings.strength);
          // Writes three bytes only; alpha keeps its value.
          std::copy(out.begin(), out.end(), p);
        }
      }
    }
  }
}

TEST(SoftwareReflections, MatchesThePlainWalkOfTheScene) {
  // A field of coloured and uncoloured casters over a ground, seen through a frame whose model
  // pixels carry the surfaces they show, with a background picture behind.
  Scene scene;
  shadows::testing::add_random_casters(scene, 800, 9);
  shadows::testing::add_screen(scene, 180, -80, 80, -60, 20, 30, 31, true);
  scene.build();
  const std::vector<Rgba8> palette = test_palette();
  for (const uint32_t scale : {1U, 2U}) {
    const uint32_t w = 80 * scale, h = 60 * scale;
    Framebuffer frame(80, 60, scale), background(80, 60, scale);
    frame.enable_layer_tags(true);
    background.enable_layer_tags(true);
    SurfaceBuffer surfaces;
    // Smaller than the frame by the offsets (3, 2) used below, so surface pixel (0, 0) is frame
    // pixel (3, 2) and the far edges coincide.
    surfaces.resize(w - 3, h - 2);
    const shadows::Camera camera{w, h, 60.0 * scale, 40.0 * scale, 28.0 * scale, 0, 0, 0};
    std::vector<uint8_t> rgba(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // Sixteen horizontal stripes of indices 0 to 15, so different sky bands give different
        // colours.
        background.set_stored(x, y, static_cast<uint8_t>(y * 16 / h), PixelLayer::Background);
        for (int k = 0; k < 4; ++k)
          rgba[(size_t{y} * w + x) * 4 + k] = static_cast<uint8_t>(x * 3 + y * 5 + k);
        // Surface pixel (x - 3, y - 2): the rays of the pass's own formula.
        const auto hit =
            x >= 3 && y >= 2
                ? scene.nearest_hit({},
                                    {(x + 0.5 - 3 - camera.center_x) / camera.focal_x,
                                     (y + 0.5 - 2 - camera.center_y) / camera.focal_x, 1},
                                    1, 65536, false)
                : std::nullopt;
        // Nothing is written to the surface buffer here, so the pass has no sample to reflect for
        // this pixel.
        if (!hit) {
          frame.set_stored(x, y, 2, PixelLayer::Background);
          continue;
        }
        const shadows::Triangle& t = scene.triangles[hit->triangle];
        // The normal is stored whichever way the triangle is wound. That does no harm, as the
        // reference uses sample normals only to compare cache entries and takes the mirror's
        // normal from the triangle hit.
        const shadows::Vec3 n = shadows::unit_or_zero(cross(t.b - t.a, t.c - t.a));
        frame.set_stored(x, y, t.colour,
                         (x + y) % 13 == 0 ? PixelLayer::Textured : PixelLayer::Model);
        surfaces.write(x - 3, y - 2,
                       {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                        static_cast<float>(hit->distance)},
                       t.colour);
      }
    }
    for (const uint32_t quality : {1U, 2U, 3U}) {
      for (const uint32_t material : {0U, 1U, 3U}) {
        for (const bool with_receiver : {false, true}) {
          SoftwareReflectionSettings settings;
          settings.camera = camera;
          settings.offset_x = 3;
          settings.offset_y = 2;
          settings.quality = quality;
          settings.strength = 70;
          settings.material = material;
          if (with_receiver) settings.receiver = shadows::ReceiverPlane{{0, 30, 0}, {0, -1, 0}};
          std::vector<uint8_t> expected = rgba, actual = rgba;
          reference_reflections(scene, surfaces, frame, &background, palette, expected, settings);
          RowWorkers workers;
          workers.set_worker_count(2);
          apply_software_reflections(scene, surfaces, frame, &background, palette, actual, settings,
                                     &workers);
          EXPECT_EQ(actual, expected) << "scale " << scale << " quality " << quality << " material "
                                      << material << " receiver " << with_receiver;
          // Guards against both versions agreeing merely because neither changed a pixel.
          EXPECT_NE(actual, rgba);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
