/*
 * Checks the fog against values worked out independently of it: closed forms for uniform fog, a
 * plain rebuild of the whole-frame pass from its stages, and a power-curve encoder for the stepped
 * one. A frame's bytes become linear colours, guides give each participating pixel the distance
 * its ray runs, and the integral turns that distance into a transmittance and an inscatter that
 * are blended back into the bytes. Failure cases pair a false result with unchanged bytes, because
 * the pass works in place on the caller's buffer. Scenes are built after their casters are added
 * and before a ray is traced.
 */
#include "render/raylight/volumetric_fog.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/raylight/srgb.h"
#include "render/workers/row_workers.h"
#include "tests/render/raylight/ray_scenes.h"

namespace zorvane::render {
namespace {

using shadows::Scene;
using shadows::Vec3;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Points towards the sun, with y growing downwards, so -1 puts the sun overhead. It is not of unit
// length, which makes the tests cover normalisation too.
const Vec3 kSun{0.3, -1, 0.2};

// Level 3 with a density high enough to show over a few hundred units: 500 units leave exp(-1),
// about 37 % of the light. The closed-form tests write out the other level 3 values by hand, so
// changing that preset breaks them.
VolumetricMedium thick_medium() {
  VolumetricMedium medium = presentation_fog_medium(3);
  medium.density = 0.002;
  return medium;
}

// A 16 x 16 frame whose pixel i has R = G = B = i (every byte value once), tagged 0.
struct FogFrame {
  Framebuffer frame{16, 16, 1};
  std::vector<uint8_t> rgba = std::vector<uint8_t>(16 * 16 * 4);
  // Focal length 12 with the centre at (8, 8), the middle of the 16 x 16 frame, so rays spread to
  // all four sides.
  VolumetricProjection projection{12, 12, 8, 8};
  Scene scene;

  FogFrame() {
    // The pass refuses a frame without layer tags, so they must be on before apply() is called.
    frame.enable_layer_tags(true);
    for (size_t i = 0; i < 256; ++i) {
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = static_cast<uint8_t>(i);
      // Alpha 0 would take a pixel out of the fog; 255 lets all 256 take part.
      rgba[i * 4 + 3] = 255;
    }
    shadows::testing::add_random_casters(scene, 200, 3);
    scene.build();
  }

  // Fogs rgba in place. An empty excluded span means that no pixel is excluded, while a non-empty
  // one needs an entry for each pixel.
  bool apply(const VolumetricMedium& medium, std::span<const uint8_t> excluded = {},
             RowWorkers* workers = nullptr) {
    return apply_volumetric_fog(medium, projection, frame, scene, kSun,
                                VolumetricGround{{0, 30, 0}, {0, -1, 0}}, rgba, excluded, workers);
  }
};

double phase(double g, const Vec3& ray, const Vec3& sun) {
  const double c = dot(ray * (1 / length(ray)), sun * (1 / length(sun)));
  return (1 - g * g) / std::pow(1 + g * g - 2 * g * c, 1.5);
}

TEST(VolumetricFog, DensityZeroLeavesEveryByte) {
  FogFrame f;
  const std::vector<uint8_t> before = f.rgba;
  // No fog is a success, not a refusal. The bytes must match exactly, so a decode and encode that
  // moved even one value would show here.
  EXPECT_TRUE(f.apply(presentation_fog_medium(0)));
  EXPECT_EQ(f.rgba, before);
}

TEST(VolumetricFog, SrgbRoundTripKeepsEveryByteThroughSinglePrecision) {
  for (int v = 0; v < 256; ++v) {
    // The stages keep linear colour as float, so the narrowing must not push any byte over a
    // rounding edge; otherwise fog of almost no density would still alter the picture.
    const auto linear = static_cast<float>(srgb_to_linear(static_cast<uint8_t>(v)));
    EXPECT_EQ(linear_to_srgb(linear), v);
  }
  // Values outside 0 to 1 clamp to the nearest end, and NaN becomes 0 instead of reaching an
  // undefined conversion to an integer.
  EXPECT_EQ(linear_to_srgb(-0.5), 0);
  EXPECT_EQ(linear_to_srgb(7), 255);
  EXPECT_EQ(linear_to_srgb(kNaN), 0);
}

TEST(VolumetricFog, EmptySceneMatchesTheClosedForm) {
  const Scene empty = [] {
    Scene s;
    s.build();
    return s;
  }();
  const VolumetricMedium medium = thick_medium();
  const Vec3 ray{0.2, 0.1, 1};
  // The distance counts along the normalised ray: this ray is about 1.025 long, yet the expected
  // transmittance uses exactly 500.
  const auto sample = integrate_volumetric_fog(medium, {}, ray, 500, kSun, empty, nullptr);
  ASSERT_TRUE(sample);
  const double t = std::exp(-0.002 * 500);
  EXPECT_DOUBLE_EQ(sample->transmittance, t);
  const double p = phase(0.35, ray, kSun);
  const std::array<double, 3> albedo{0.9, 0.95, 1.0}, ambient{0.12, 0.15, 0.2},
      sunlight{0.18, 0.17, 0.15};
  for (size_t k = 0; k < 3; ++k) {
    // In uniform, unshadowed fog the integral collapses to (1 - t) times the source term. With t =
    // 0.368, 63 % of the source colour is gathered, however many steps the march takes.
    EXPECT_DOUBLE_EQ(sample->inscatter[k], (1 - t) * albedo[k] * (ambient[k] + p * sunlight[k]))
        << k;
  }
}

TEST(VolumetricFog, NoSunlightUsesTheClosedFormWhateverTheScene) {
  FogFrame f;
  VolumetricMedium medium = thick_medium();
  // Shadows act only on sunlight, so without it the casters cannot matter. At 300 units t =
  // exp(-0.6) = 0.549, and red gathers 0.451 x 0.9 x 0.12, about 0.0487.
  medium.sunlight = {0, 0, 0};
  const auto sample = integrate_volumetric_fog(medium, {}, {0, 0, 1}, 300, kSun, f.scene, nullptr);
  ASSERT_TRUE(sample);
  const double t = std::exp(-0.002 * 300);
  EXPECT_DOUBLE_EQ(sample->inscatter[0], (1 - t) * 0.9 * 0.12);
}

TEST(VolumetricFog, AShadowedMarchGathersOnlyAmbientLight) {
  // A roof over everything between the ray and the sun.
  Scene scene;
  // The roof lies at y = -50, above a ray that runs along z at y = 0, and reaches far past its 400
  // units. With the sun straight up, every sample is in shadow.
  shadows::testing::add_roof(scene, -50, -5000, 5000, -5000, 5000);
  scene.build();
  const VolumetricMedium medium = thick_medium();
  const auto shadowed =
      integrate_volumetric_fog(medium, {}, {0, 0, 1}, 400, {0, -1, 0}, scene, nullptr);
  ASSERT_TRUE(shadowed);
  const double t = std::exp(-0.002 * 400);
  // A tolerance is used because a sum over steps need not hit the closed form to the last bit. The
  // value is 0.551 x 0.2, about 0.110, with no sun term.
  EXPECT_NEAR(shadowed->inscatter[2], (1 - t) * 1.0 * 0.2, 1e-12);
  // With the sun's query the answer is the same.
  const Scene::DirectionQuery query = scene.prepare_direction({0, -1, 0});
  const auto queried =
      integrate_volumetric_fog(medium, {}, {0, 0, 1}, 400, {0, -1, 0}, scene, &query);
  ASSERT_TRUE(queried);
  // The prepared query may only save work, so this comparison is exact, unlike the one with the
  // closed form.
  EXPECT_EQ(queried->inscatter, shadowed->inscatter);
}

TEST(VolumetricFog, RaysMeetingNothingIntegrateOverTheMaximumDistance) {
  Scene empty;
  empty.build();
  const VolumetricProjection projection{10, 10, 1, 1};
  const std::vector<uint8_t> mask(4, 1);
  std::vector<VolumetricPixel> guides;
  ASSERT_TRUE(
      build_volumetric_guides(empty, projection, 2, 2, mask, 8192, std::nullopt, guides, false));
  ASSERT_EQ(guides.size(), 4U);
  // Distance 0 is the mark for a ray that met nothing, not a surface at the eye; the pixel stays
  // valid and must still take fog.
  EXPECT_EQ(guides[0].distance, 0);
  EXPECT_TRUE(guides[0].valid);

  const VolumetricMedium medium = thick_medium();
  const std::vector<LinearColour> input(4, {0.5F, 0.5F, 0.5F, 1});
  std::vector<LinearColour> out;
  ASSERT_TRUE(render_volumetric_fog(medium, projection, 2, 2, input, guides, empty, kSun, out));
  // The render must read the 0 in the guide as the medium's maximum distance, so it is compared
  // with a direct integral over 8192 units.
  const auto far =
      integrate_volumetric_fog(medium, {}, projection.direction(0, 0), 8192, kSun, empty, nullptr);
  // The blend is worked out in double and narrowed once at the end. Narrowing the transmittance or
  // the inscatter first could change the last bit and fail this exact comparison.
  EXPECT_EQ(out[0][0], static_cast<float>(0.5F * far->transmittance + far->inscatter[0]));
  EXPECT_EQ(out[0][3], 1.0F);
}

TEST(VolumetricFog, GuidesEndOnTheNearerOfCasterAndGround) {
  Scene scene;
  shadows::testing::add_screen(scene, 40, -100, 100, -100, 100);
  scene.build();
  const VolumetricProjection projection{1, 1, 0.5, -0.5};  // one pixel looking down at 45 degrees
  const std::vector<uint8_t> mask{1};
  struct Case {
    std::string name;
    // The y of a horizontal ground plane below the eye. On the 45 degree ray y equals z, so this
    // is also the z at which the ray lands.
    double ground_depth;
    bool ground_only;
    double max_distance;
    double expected;
  };
  // The expected distance is the depth along z, not the length travelled: ground at y = 10 gives
  // 10, although the ray has covered 14.1. The reach is compared with the travelled length, so the
  // last case ends as a miss, with 0.
  const Case cases[] = {
      {"ground nearer", 10, false, 8192, 10},
      {"caster nearer", 60, false, 8192, 40},
      {"ground only", 60, true, 8192, 60},
      {"ground beyond reach", 60, true, 60, 0},  // 60 x sqrt(2) > 60
  };
  for (const Case& c : cases) {
    std::vector<VolumetricPixel> guides;
    ASSERT_TRUE(build_volumetric_guides(scene, projection, 1, 1, mask, c.max_distance,
                                        VolumetricGround{{0, c.ground_depth, 0}, {0, -1, 0}},
                                        guides, c.ground_only))
        << c.name;
    EXPECT_DOUBLE_EQ(guides[0].distance, c.expected) << c.name;
  }
}

TEST(VolumetricFog, InvalidMediaFailAndLeaveTheFrame) {
  struct Case {
    std::string name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*spoil)(VolumetricMedium&);
  };
  // Each case spoils one field of a medium that is otherwise valid, so a refusal can come only
  // from that field. NaN needs its own case because it compares false with everything and slips
  // through a check such as density < 0.
  const Case cases[] = {
      {"anisotropy 0.95", [](VolumetricMedium& m) { m.anisotropy = 0.95; }},
      {"steps 0", [](VolumetricMedium& m) { m.steps = 0; }},
      {"steps 129", [](VolumetricMedium& m) { m.steps = 129; }},
      {"albedo above 1", [](VolumetricMedium& m) { m.albedo[1] = 1.01; }},
      {"negative density", [](VolumetricMedium& m) { m.density = -1e-5; }},
      {"NaN density", [](VolumetricMedium& m) { m.density = kNaN; }},
      {"negative ambient", [](VolumetricMedium& m) { m.ambient[2] = -0.1; }},
      {"infinite sunlight",
       [](VolumetricMedium& m) { m.sunlight[0] = std::numeric_limits<double>::infinity(); }},
      {"zero maximum distance", [](VolumetricMedium& m) { m.max_distance = 0; }},
  };
  for (const Case& c : cases) {
    // A new frame for each case keeps one that was wrongly fogged from affecting the next.
    FogFrame f;
    VolumetricMedium medium = thick_medium();
    c.spoil(medium);
    const std::vector<uint8_t> before = f.rgba;
    EXPECT_FALSE(f.apply(medium)) << c.name;
    EXPECT_EQ(f.rgba, before) << c.name;
  }
}

TEST(VolumetricFog, InvalidFramesAndRaysFail) {
  const VolumetricMedium medium = thick_medium();
  {
    FogFrame f;
    // Leaves 1023 bytes where 16 x 16 x 4 = 1024 are needed.
    f.rgba.pop_back();
    EXPECT_FALSE(f.apply(medium));
  }
  {
    FogFrame f;
    f.frame.enable_layer_tags(false);
    const std::vector<uint8_t> before = f.rgba;
    EXPECT_FALSE(f.apply(medium));
    EXPECT_EQ(f.rgba, before);
  }
  {
    FogFrame f;
    // One entry short of 256. Only an empty mask may differ in size from the frame.
    const std::vector<uint8_t> short_mask(255, 0);
    const std::vector<uint8_t> before = f.rgba;
    EXPECT_FALSE(f.apply(medium, short_mask));
    EXPECT_EQ(f.rgba, before);
  }
  {
    FogFrame f;
    // A NaN centre would make every ray NaN, so it has to be caught before the first pixel is
    // written.
    f.projection.center_x = kNaN;
    const std::vector<uint8_t> before = f.rgba;
    EXPECT_FALSE(f.apply(medium));
    EXPECT_EQ(f.rgba, before);
  }
  Scene empty;
  empty.build();
  // One bad argument per call: a NaN origin, a ray too short to give a direction, a negative
  // distance, a NaN sun and a zero sun.
  EXPECT_FALSE(integrate_volumetric_fog(medium, {kNaN, 0, 0}, {0, 0, 1}, 10, kSun, empty, nullptr));
  EXPECT_FALSE(integrate_volumetric_fog(medium, {}, {0, 0, 1e-13}, 10, kSun, empty, nullptr));
  EXPECT_FALSE(integrate_volumetric_fog(medium, {}, {0, 0, 1}, -1, kSun, empty, nullptr));
  EXPECT_FALSE(integrate_volumetric_fog(medium, {}, {0, 0, 1}, 10, {0, kNaN, 0}, empty, nullptr));
  EXPECT_FALSE(integrate_volumetric_fog(medium, {}, {0, 0, 1}, 10, {}, empty, nullptr));
}

TEST(VolumetricFog, NaNColourOrBadGuideFailsTheRender) {
  Scene empty;
  empty.build();
  const VolumetricProjection projection{10, 10, 1, 1};
  std::vector<LinearColour> input(4, {0.5F, 0.5F, 0.5F, 1});
  // Distance 0 with valid set is a legal guide, so the first failure below comes from the NaN
  // colour alone.
  std::vector<VolumetricPixel> guides(4, {0, true});
  std::vector<LinearColour> out;
  input[3][1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(
      render_volumetric_fog(thick_medium(), projection, 2, 2, input, guides, empty, kSun, out));
  EXPECT_TRUE(out.empty());
  guides[3].valid = false;  // a NaN outside the participating pixels is carried through
  EXPECT_TRUE(
      render_volumetric_fog(thick_medium(), projection, 2, 2, input, guides, empty, kSun, out));
  // Pixel 1 is still valid, so its negative distance must fail the render, whereas the NaN in the
  // now invalid pixel 3 did not.
  guides[1].distance = -1;
  EXPECT_FALSE(
      render_volumetric_fog(thick_medium(), projection, 2, 2, input, guides, empty, kSun, out));
  EXPECT_FALSE(render_volumetric_fog(thick_medium(), projection, 2, 2, input,
                                     std::span(guides).first(3), empty, kSun, out));
}

TEST(VolumetricFog, HudTransparentAndExcludedPixelsKeepTheirBytes) {
  FogFrame f;
  // Pixels 10, 20 and 30 each leave the fog for a different reason: layer tag, zero alpha and
  // mask. Their grey values differ, so a mix-up between pixels would show as well.
  f.frame.layer_tags[10] = static_cast<uint8_t>(PixelLayer::Overlay);
  f.rgba[20 * 4 + 3] = 0;
  std::vector<uint8_t> excluded(256, 0);
  excluded[30] = 1;
  const std::vector<uint8_t> before = f.rgba;
  ASSERT_TRUE(f.apply(thick_medium(), excluded));
  for (const size_t i : {size_t{10}, size_t{20}, size_t{30}}) {
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(f.rgba[i * 4 + k], before[i * 4 + k]) << i;
  }
  // Everything else took fog: black pixels lighten.
  EXPECT_GT(f.rgba[0], 0);
}

TEST(VolumetricFog, WorkersGiveTheSameBytes) {
  FogFrame serial, parallel;
  // The new framebuffers replace the tagged ones from the constructor, so the tags must be
  // switched on again.
  serial.frame = parallel.frame = Framebuffer(64, 64, 1);
  serial.frame.enable_layer_tags(true);
  parallel.frame.enable_layer_tags(true);
  std::mt19937 random(8);
  serial.rgba.resize(64 * 64 * 4);
  // The | 1 makes every byte odd and so never 0. No alpha can be 0, and every pixel takes part in
  // the fog.
  for (uint8_t& v : serial.rgba) v = static_cast<uint8_t>(random() | 1);
  parallel.rgba = serial.rgba;
  serial.projection = parallel.projection = {40, 40, 32, 20};
  RowWorkers workers;
  workers.set_worker_count(4);
  ASSERT_TRUE(serial.apply(thick_medium()));
  ASSERT_TRUE(parallel.apply(thick_medium(), {}, &workers));
  EXPECT_EQ(serial.rgba, parallel.rgba);
}

// The fog as the public stages make it over whole-frame buffers: the reference of the fused
// pass.
bool staged_fog(const VolumetricMedium& medium, const VolumetricProjection& projection,
                const Framebuffer& frame, const Scene& scene, const Vec3& sun,
                const std::optional<VolumetricGround>& ground, std::vector<uint8_t>& rgba,
                std::span<const uint8_t> excluded) {
  // Widened before the multiplication so that the product is formed in size_t.
  const size_t pixels = size_t{frame.width} * frame.height;
  std::vector<uint8_t> participating(pixels);
  std::vector<LinearColour> input(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &rgba[i * 4];
    // The same three conditions as the fused pass: not an overlay pixel, not fully transparent,
    // not excluded.
    participating[i] = frame.layer_tags[i] != static_cast<uint8_t>(PixelLayer::Overlay) &&
                       p[3] != 0 && (excluded.empty() || excluded[i] == 0);
    for (size_t k = 0; k < 3; ++k) input[i][k] = static_cast<float>(srgb_to_linear(p[k]));
    input[i][3] = p[3] / 255.0F;
  }
  std::vector<VolumetricPixel> guides;
  std::vector<LinearColour> fogged;
  // The guides must come first because the render reads them; if they fail, || skips the render
  // and rgba stays as it was.
  if (!build_volumetric_guides(scene, projection, frame.width, frame.height, participating,
                               medium.max_distance, ground, guides, false) ||
      !render_volumetric_fog(medium, projection, frame.width, frame.height, input, guides, scene,
                             sun, fogged)) {
    return false;
  }
  for (size_t i = 0; i < pixels; ++i) {
    // Skipped pixels keep their original bytes instead of a re-encoded copy. Alpha is not written
    // for the others either.
    if (participating[i] == 0) continue;
    for (size_t k = 0; k < 3; ++k) rgba[i * 4 + k] = linear_to_srgb(fogged[i][k]);
  }
  return true;
}

TEST(VolumetricFog, MatchesThePublicStagesByteForByte) {
  // A 96 x 64 frame of noise with HUD, transparent and excluded pixels, over a busy scene with a
  // roof and a ground plane, at every fog level and for a few suns.
  Framebuffer frame(96, 64, 1);
  frame.enable_layer_tags(true);
  std::mt19937 random(31);
  std::vector<uint8_t> source(96 * 64 * 4);
  for (uint8_t& v : source) v = static_cast<uint8_t>(random());
  std::vector<uint8_t> excluded(96 * 64, 0);
  // The strides 37, 41 and 53 are primes, so the reasons for leaving a pixel out occur alone and
  // together: pixel 0 has all three, and pixel 1517 = 37 x 41 is both overlay and transparent.
  for (size_t i = 0; i < excluded.size(); ++i) {
    frame.layer_tags[i] =
        static_cast<uint8_t>(i % 37 == 0 ? PixelLayer::Overlay : PixelLayer::Model);
    excluded[i] = i % 53 == 0;
    if (i % 41 == 0) source[i * 4 + 3] = 0;
  }
  Scene scene;
  shadows::testing::add_random_casters(scene, 700, 5);
  shadows::testing::add_roof(scene, -30, -40, 40, 60, 160);
  scene.build();
  const VolumetricProjection projection{70, 70, 48, 24};
  const VolumetricGround ground{{0, 30, 0}, {0, -1, 0}};
  for (const uint32_t level : {1U, 2U, 3U}) {
    for (const Vec3& sun : {kSun, Vec3{0, -1, 0}, Vec3{-0.5, -0.4, -1}}) {
      for (const bool with_ground : {true, false}) {
        const std::optional<VolumetricGround> g =
            with_ground ? std::optional<VolumetricGround>(ground) : std::nullopt;
        std::vector<uint8_t> expected = source, actual = source;
        ASSERT_TRUE(staged_fog(presentation_fog_medium(level), projection, frame, scene, sun, g,
                               expected, excluded));
        RowWorkers workers;
        workers.set_worker_count(2);
        ASSERT_TRUE(apply_volumetric_fog(presentation_fog_medium(level), projection, frame, scene,
                                         sun, g, actual, excluded, &workers));
        EXPECT_EQ(actual, expected) << "level " << level << " sun " << sun.x << "," << sun.y;
        // Without this, two passes that both did nothing would agree and the test would prove
        // little.
        EXPECT_NE(actual, source);
      }
    }
  }
}

TEST(VolumetricFog, SteppedEncodingMatchesThePowerForm) {
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> any(-0.1, 1.1);
  for (int i = 0; i < 200000; ++i) {
    // Odd rounds cube the value and scale it by 0.01, which crowds the samples into the dark end:
    // 0.5 becomes 0.00125. The range runs slightly past 0 and 1 to reach the clamps.
    const double v = i % 2 == 0 ? any(random) : std::pow(any(random), 3) * 0.01;
    ASSERT_EQ(linear_to_srgb_stepped(v), linear_to_srgb(v)) << v;
  }
  // Around every byte's edges, to the last place.
  for (int b = 0; b < 256; ++b) {
    // Inverts the power segment of the sRGB curve at the code halfway between b and b + 1. For b =
    // 127 the code is 0.5 and the edge about 0.214.
    const double edge = std::pow((b + 0.5) / 255 * 1 / 1.055 + 0.055 / 1.055, 2.4);
    double v = edge;
    for (int k = 0; k < 8; ++k) v = std::nextafter(v, 0.0);
    // Starting 8 doubles below the edge, 16 steps cover the edge itself and its neighbours on both
    // sides.
    for (int k = 0; k < 16; ++k, v = std::nextafter(v, 2.0))
      ASSERT_EQ(linear_to_srgb_stepped(v), linear_to_srgb(v)) << b << " " << v;
  }
  // Around the start of every part the count starts from, and around 1.
  for (uint64_t part = 0; part < SrgbSteps::kParts; ++part) {
    // The shifted number fills the exponent and the top kPartBits bits of the mantissa and leaves
    // the rest 0. That is the smallest double of the part, so the steps below it fall in the part
    // before.
    double v = std::bit_cast<double>((SrgbSteps::kFirstPart + part) << (52 - SrgbSteps::kPartBits));
    for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0);
    for (int k = 0; k < 8; ++k, v = std::nextafter(v, 2.0))
      ASSERT_EQ(linear_to_srgb_stepped(v), linear_to_srgb(v)) << part << " " << v;
  }
  // Starts two doubles below 1, so the four checks fall on both of those, on 1 and on the next
  // double above.
  double near_one = std::nextafter(std::nextafter(1.0, 0.0), 0.0);
  for (int k = 0; k < 4; ++k, near_one = std::nextafter(near_one, 2.0))
    ASSERT_EQ(linear_to_srgb_stepped(near_one), linear_to_srgb(near_one)) << near_one;
  EXPECT_EQ(linear_to_srgb_stepped(std::numeric_limits<double>::infinity()), 255);
  EXPECT_EQ(linear_to_srgb_stepped(kNaN), 0);
  EXPECT_EQ(linear_to_srgb_stepped(-1), 0);
  EXPECT_EQ(linear_to_srgb_stepped(3), 255);
}

}  // namespace
}  // namespace zorvane::render
