// The environment pass's exact output, pinned: each row runs the pass's reference form on a small
// frame with one mix of effects and compares a hash of the resulting bytes with the value
// recorded when the row was written; the pass itself stays within 1 of it per channel. Any change
// to the rounding, the order of the float operations or a branch shows here.
// ZORVANE_PRINT_ENVIRONMENT_HASHES=1 prints the hashes of every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/environment/environment_pass.h"

namespace zorvane::render {
namespace {

// record_frame gives each pixel one of these three tags. The casts turn the enumerators into the
// byte type that layer_tags stores.
constexpr uint8_t kRecordLayerTwo = static_cast<uint8_t>(PixelLayer::Background);
constexpr uint8_t kRecordHud = static_cast<uint8_t>(PixelLayer::Overlay);
constexpr uint8_t kRecordModel = static_cast<uint8_t>(PixelLayer::Model);

// FNV-1a over the bytes.
uint64_t hash_bytes(const std::vector<uint8_t>& bytes) {
  // The xor comes before the multiply, and the 64-bit product wraps by design. Each byte's effect
  // is carried through the later steps, so the hash depends on the order of the bytes as well as
  // their values; an empty vector gives this start value.
  uint64_t h = 0xCBF29CE484222325ULL;
  for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
  return h;
}

// Each word is its index times an odd constant, cut to 32 bits, with the top byte forced to 0xFF.
// Neighbouring pixels so get very different colours, and a sample taken one pixel off changes the
// hash: index 1 gives 0xFF3779B1.
BackdropImage record_backdrop(uint32_t width, uint32_t height) {
  BackdropImage image{width, height, {}, 0};
  image.pixels.resize(size_t{width} * height);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint32_t>(i * 2654435761U) | 0xFF000000U;
  return image;
}

// The two buffers run in step: pixel i of the frame owns bytes 4i to 4i + 3 of rgba.
struct RecordFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;
};

// Bands of palette indices 0-8 across the frame, a scattering of HUD and model pixels, and a
// picture whose channels come from the position.
RecordFrame record_frame(uint32_t width, uint32_t height, uint32_t scale) {
  // The frame is built from logical sizes and a scale, so everything below reads f.width and
  // f.height, which count physical pixels. The parameters would cover only part of the frame at a
  // scale above 1.
  RecordFrame r{Framebuffer(width, height, scale), {}};
  Framebuffer& f = r.frame;
  f.enable_layer_tags(true);
  r.rgba.resize(size_t{f.width} * f.height * 4);
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const size_t i = size_t{y} * f.width + x;
      // The x * y term bends the bands, so their edges cross rows and columns at changing places.
      // At x = 26, y = 14 the sum is 2 + 2 + 3, index 7.
      f.pixels[i] = static_cast<uint8_t>((x / 13 + y / 7 + x * y / 97) % 9);
      uint8_t tag = kRecordLayerTwo;
      if ((x + 2 * y) % 37 == 0) tag = kRecordHud;
      // Tested last, so a pixel that meets both conditions, such as (0, 0), is tagged as model.
      if ((3 * x + y) % 41 == 0) tag = kRecordModel;
      f.layer_tags[i] = tag;
      uint8_t* p = r.rgba.data() + i * 4;
      // The casts keep the low byte, so the channels wrap instead of saturating. The blue sum is
      // unsigned and passes below zero on wide frames: x = 210, y = 0 gives 246.
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 3 + x / 3);
      p[2] = static_cast<uint8_t>(200 - x + y / 5);
      p[3] = static_cast<uint8_t>(x + y);
    }
  }
  return r;
}

EnvironmentEffects base_effects() {
  EnvironmentEffects e;
  // Indices 0 to 7 map to themselves and index 8 wraps to 0, so two palette indices share class 0.
  for (int32_t i = 0; i < 9; ++i) e.regions[static_cast<size_t>(i)] = i % 8;
  e.horizon_offset = 30;
  // The test overwrites this with the row's own slope, whose default is the same 0.04.
  e.horizon_slope = 0.04F;
  e.phase = 2.25F;
  e.ground_scroll = {37, -12};
  e.ramp[0] = 1;
  // No byte carries into the next: the last entry is 0xE1964B.
  for (uint32_t k = 1; k < 16; ++k) e.ramp[k] = k * 0x0F0A05U;
  return e;
}

// One row of the table. The defaults let a row name only what sets it apart, but the designators
// must follow the order of the fields here, and changing a default alters each row that leaves
// that field out.
struct RecordCase {
  const char* name;
  uint32_t scale = 2;
  uint32_t kind = 0;
  uint32_t variant = 0;
  uint32_t style = 0;
  uint32_t motion = 0;
  float code = -1;  // the backdrop's projection code; negative: no backdrop
  BackdropShapes shapes{};
  std::array<float, 2> shift{};
  bool mirror = false;
  float ground_class = 0;
  float horizon_blend = 0;
  float slope = 0.04F;
  float gain = 1;
  float backdrop_x_offset = 0;
  uint64_t expected = 0;
};

// Rows don't affect each other, since the test rebuilds the frame and the effects for each one.
// The helpers above feed them all, so an edit there can invalidate many hashes at once.
const RecordCase kCases[] = {
    {.name = "panorama swirl, aurora, shift and mirror",
     .kind = 1,
     .style = 3,
     .motion = 2,
     .code = 1,
     .shift = {0.25F, 0.1F},
     .mirror = true,
     .expected = 0xDBBAD68AA7D956BFULL},
    {.name = "surfaces by class with the horizon gradient",
     .scale = 3,
     .kind = 1,
     .variant = 2,
     .ground_class = 2,
     .horizon_blend = 1,
     .expected = 0x9E9DE126D6716760ULL},
    {.name = "forced sand with the horizon gradient: unclassified pixels far from it stay",
     .kind = 3,
     .ground_class = 2,
     .horizon_blend = 1,
     .expected = 0x2E79816F16193C78ULL},
    {.name = "water kind, wind, calm mirror, negative shift",
     .kind = 6,
     .variant = 1,
     .style = 1,
     .shift = {-0.4F, 0.3F},
     .mirror = true,
     .expected = 0x461DEC8935A469ECULL},
    {.name = "metal kind, strong mirror, pulse",
     .kind = 8,
     .variant = 3,
     .mirror = true,
     .slope = -0.03F,
     .expected = 0x9F89A18980E4D22CULL},
    {.name = "lava kind, level ground class",
     .kind = 10,
     .ground_class = 5,
     .slope = 0,
     .expected = 0x4776568FCB973F6AULL},
    {.name = "sky and ground disc, drift, two bodies",
     .kind = 1,
     .style = 1,
     .motion = 1,
     .code = 10,
     .shapes = {{{-30, 10, 12, 8}, {40, 5, 9, 9}}},
     .gain = 1.3F,
     .expected = 0x0F0F4FCD6525198BULL},
    {.name = "panorama over ground, hazy ground, dusk style",
     .kind = 2,
     .style = 2,
     .code = 6,
     .shapes = {{{10, 20, 15, 10}, {-4, 3, -1, 0}}},
     .expected = 0x8F601EA7ADB68124ULL},
    {.name = "city moons, night style",
     .kind = 1,
     .style = 4,
     .motion = 2,
     .code = 8,
     .shapes = {{{0, 0, 0, 0}, {-100, 20, 0, 0}}},
     .expected = 0x1F6D07CEDB99AD74ULL},
    {.name = "vertical wrap, plain sky",
     .scale = 1,
     .kind = 1,
     .style = 1,
     .code = 2,
     .shift = {0.5F, 0},
     .backdrop_x_offset = 13,
     .expected = 0x253865F0657B8EFBULL},
    {.name = "level still panorama, aurora, around an ellipse",
     .kind = 1,
     .style = 3,
     .code = 1,
     .shapes = {{{-20, 30, 15, 10}, {}}},
     .slope = 0,
     .gain = 1.2F,
     .backdrop_x_offset = 7.5F,
     .expected = 0x57E821E034FE2756ULL},
    {.name = "level still vertical wrap, night",
     .scale = 4,
     .kind = 6,
     .style = 4,
     .code = 2,
     .mirror = true,
     .slope = 0,
     .expected = 0x985E2226130A4A1BULL},
    {.name = "sheared ellipse",
     .kind = 1,
     .style = 2,
     .motion = 2,
     .code = 4,
     .shapes = {{{0, 30, 60, 40}, {0.2F, -0.1F, 5, 3}}},
     .expected = 0x0BEBF8B73A1892A6ULL},
    {.name = "face planet discs",
     .kind = 1,
     .style = 3,
     .code = 5,
     .shapes = {{{0, 0, 0, 0}, {0.1F, 0, 100, 40}}},
     .expected = 0x21B6819B3DD2B3F0ULL},
    {.name = "cloud limbs",
     .kind = 1,
     .style = 1,
     .code = 9,
     .shapes = {{{0, 0, 0, 0}, {0, 0, 60, 90}}},
     .expected = 0x8ED1CCB3554B70B9ULL},
    {.name = "shift up by more than a row, calm water mirror",
     .scale = 4,
     .kind = 6,
     .shift = {0.3F, -0.6F},
     .mirror = true,
     .expected = 0x9379546B261DA525ULL},
    {.name = "shift down by more than a row, swirl, aurora",
     .scale = 3,
     .kind = 1,
     .style = 3,
     .motion = 2,
     .code = 1,
     .shift = {-0.7F, 0.9F},
     .mirror = true,
     .expected = 0x9A0733CC57D9CD7BULL},
    {.name = "steep strong mirror, sea of lava",
     .kind = 7,
     .variant = 2,
     .mirror = true,
     .slope = 0.9F,
     .expected = 0xD1FB7A9DE3460D46ULL},
};

TEST(EnvironmentPassRecord, OutputMatchesTheRecordedHashes) {
  // Only the variable's presence counts; an empty value also turns printing on.
  const bool print = std::getenv("ZORVANE_PRINT_ENVIRONMENT_HASHES") != nullptr;
  // Built once, outside the loop, because the effects hold only a pointer to it.
  const BackdropImage backdrop = record_backdrop(181, 60);
  size_t differing = 0;
  size_t compared = 0;
  for (const RecordCase& c : kCases) {
    RecordFrame r = record_frame(96, 72, c.scale);
    EnvironmentEffects e = base_effects();
    e.kind = c.kind;
    e.variant = c.variant;
    e.style = c.style;
    e.motion = c.motion;
    // Code 0 is a projection too, so only a negative code leaves the backdrop out.
    if (c.code >= 0) {
      e.backdrop = &backdrop;
      e.descriptor = {0.02F, 0.03F, 0.05F, c.code};
    }
    e.shapes = c.shapes;
    e.tints = {{{0.05F, 0.02F, 0, 0.9F}, {0, 0.04F, 0.1F, 0.8F}}};
    e.layer_shift = c.shift;
    e.water_reflections = c.mirror;
    e.ground_class = c.ground_class;
    e.horizon_blend = c.horizon_blend;
    e.horizon_class = 3;
    e.horizon_colour_top = {20, 60, 200};
    e.horizon_colour_bottom = {90, 140, 230};
    e.horizon_slope = c.slope;
    e.gain = c.gain;
    e.backdrop_x_offset = c.backdrop_x_offset;
    e.scroll = 0.3F;
    // Copied before the reference form overwrites r.rgba in place; taken later, the pass would
    // start from pixels already processed.
    std::vector<uint8_t> fast = r.rgba;
    apply_environment_reference(e, r.frame, r.rgba);
    const uint64_t h = hash_bytes(r.rgba);
    if (print) std::printf("%s: 0x%016llX\n", c.name, static_cast<unsigned long long>(h));
    // A mismatch doesn't stop the loop, so one run reports every row that changed. The comparison
    // below then measures the pass against the new reference output, and may still hold when this
    // fails.
    EXPECT_EQ(h, c.expected) << c.name;
    // The pass itself may round a channel the other way where its waves come by parts.
    apply_environment(e, r.frame, fast, nullptr);
    int largest = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
      const int d = std::abs(int{fast[i]} - int{r.rgba[i]});
      largest = std::max(largest, d);
      // Summed over all rows for the closing printout only; the limit is checked row by row
      // through largest. Alpha bytes count as well.
      differing += d != 0 ? 1 : 0;
    }
    compared += fast.size();
    EXPECT_LE(largest, 1) << c.name;
  }
  std::printf("environment pass against its reference form: %zu of %zu bytes differ\n", differing,
              compared);
}

}  // namespace
}  // namespace zorvane::render
