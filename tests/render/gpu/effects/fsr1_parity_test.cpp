// GPU FSR1 against the CPU reference (fsr1_reference.h) within 2 per 8-bit channel (the working
// textures hold half floats): a checkerboard and an edge ramp at 2x and at the window's ratio of
// about 1.5x, a flat image that stays flat, an equal-size output that still runs both passes,
// the clamp of the sharpness; the composition with HUD restoration and the world output; the
// refusals.
#include "render/gpu/effects/gpu_fsr1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/render/gpu/effects/fsr1_reference.h"
#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/render/gpu/effects/temporal_inputs_reference.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

// Checks the two FSR1 passes by running one small picture through GpuFsr1 and through the CPU
// reference. The picture is uploaded, the passes are recorded into a command buffer, the buffer is
// submitted and waited for, and the half-float result is read back. Tests on pixel values convert
// it to 8 bits first; tests on flatness and clamping compare the raw halves, where no rounding can
// hide a difference. Sharpness runs backwards: 0 sharpens most and 2 least, so this value is near
// the strong end.
constexpr float kWindowSharpness = 0.2f;

struct Fsr1Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Direct neighbours across and down are always of opposite colours, the hardest contrast for both
// passes. Blue rises where red and green fall, so the channels can't be mixed up unnoticed.
Fsr1Picture fsr1_checkerboard(uint32_t width, uint32_t height) {
  Fsr1Picture picture{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool light = (x + y) % 2 == 0;
      for (const uint8_t value : light ? std::array<uint8_t, 4>{220, 180, 40, 255}
                                       : std::array<uint8_t, 4>{30, 60, 200, 255})
        picture.rgba.push_back(value);
    }
  }
  return picture;
}

// A horizontal ramp on the left, a darker ramp on the right, split by a slanted edge.
Fsr1Picture fsr1_edge_ramp(uint32_t width, uint32_t height) {
  // The slanted edge gives the upscaler a direction to follow, which the checkerboard lacks.
  Fsr1Picture picture{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The edge moves right by two columns every three rows. At 16x12 the left part is columns 0
      // to 5 in row 0 and columns 0 to 12 in row 11.
      const bool left = 3 * x < 2 * y + width;
      // The ramp stays below 240, since x is less than width: at width 16 the last column gives 40
      // + 187 = 227. That leaves 255 - ramp in range as well.
      const auto ramp = static_cast<uint8_t>(40 + 200 * x / width);
      const std::array<uint8_t, 4> colour =
          left ? std::array<uint8_t, 4>{ramp, static_cast<uint8_t>(255 - ramp), 128, 255}
               : std::array<uint8_t, 4>{static_cast<uint8_t>(ramp / 3), 20,
                                        static_cast<uint8_t>(90 + y * 8), 255};
      // The blue of the right part wraps in tall pictures: row 20 gives 250 and row 21 gives 258 -
      // 256 = 2. The 36-row picture therefore has a second, horizontal edge there.
      picture.rgba.insert(picture.rgba.end(), colour.begin(), colour.end());
    }
  }
  return picture;
}

// EASU scales to the output size and RCAS then sharpens that result. The picture stays in floats
// between them and is rounded to 8 bits once, at the end, so no extra rounding error eats into the
// tolerance.
std::vector<uint8_t> fsr1_expected(const Fsr1Picture& source, uint32_t width, uint32_t height,
                                   float sharpness) {
  const test::FloatImage easu = test::easu_reference(
      test::float_image(source.width, source.height, source.rgba), width, height, false);
  return test::unorm8_picture(test::rcas_reference(easu, sharpness, false));
}

class GpuFsr1Test : public testing::GpuDeviceTest {
 protected:
  static GpuFsr1& fsr1() {
    // One instance serves the tests that go through upscale(), so it also has to cope with
    // changing sizes. Tests that look at the initial status or at a device change make their own.
    static GpuFsr1 shared;
    return shared;
  }

  // The upscaled picture's half-float texels as read back (8 bytes each); empty on failure.
  std::vector<uint8_t> upscale(const Fsr1Picture& source, uint32_t width, uint32_t height,
                               float sharpness) {
    // The texture must stay alive until the wait below is over, because the recorded commands read
    // it.
    const auto texture = test::upload_texture(device(), source.width, source.height, source.rgba);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* out = fsr1().enqueue(device(), commands, texture->get(), {source.width, source.height},
                               {width, height}, sharpness, false);
    // Submitted even when enqueue refused, since an acquired command buffer must not simply be
    // dropped.
    testing::submit_and_wait(device(), commands);
    if (out == nullptr) return {};
    EXPECT_EQ(fsr1().status(), "FSR1 EASU/RCAS recorded");
    // 8 bytes per texel are four half floats.
    return testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(out), width, height, 8);
  }

  std::vector<uint8_t> upscale8(const Fsr1Picture& source, uint32_t width, uint32_t height,
                                float sharpness) {
    return test::unorm8_picture(
        test::half_image(width, height, upscale(source, width, height, sharpness)));
  }
};

TEST_F(GpuFsr1Test, MatchesTheReferenceOnACheckerboardAndAnEdgeRamp) {
  struct Case {
    const char* name;
    Fsr1Picture source;
    uint32_t width, height;
  };
  // The window's ratio doesn't divide evenly: 15x13 to 22x19 is about 1.47 by 1.46, so output
  // pixels fall at changing positions between source pixels.
  const Case cases[] = {
      {"checkerboard 2x", fsr1_checkerboard(12, 10), 24, 20},
      {"checkerboard at the window's ratio", fsr1_checkerboard(15, 13), 22, 19},
      {"edge ramp 2x", fsr1_edge_ramp(16, 12), 32, 24},
      {"edge ramp at the window's ratio", fsr1_edge_ramp(41, 36), 61, 54},
      {"edge ramp, equal size", fsr1_edge_ramp(16, 12), 16, 12},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> gpu = upscale8(row.source, row.width, row.height, kWindowSharpness);
    EXPECT_EQ(
        test::pixel_difference(fsr1_expected(row.source, row.width, row.height, kWindowSharpness),
                               gpu, row.width, 2),
        "");
  }
}

TEST_F(GpuFsr1Test, AFlatImageStaysFlat) {
  Fsr1Picture flat{16, 12, {}};
  for (uint32_t k = 0; k < 16 * 12; ++k) flat.rgba.insert(flat.rgba.end(), {77, 140, 200, 255});
  const std::vector<uint8_t> halves = upscale(flat, 24, 18, kWindowSharpness);
  // Stops here if upscale() returned nothing; the comparisons below read the first 8 bytes
  // unchecked.
  ASSERT_EQ(halves.size(), size_t{24} * 18 * 8);
  // Starts at the second texel and compares the bytes exactly, with no tolerance, against the
  // first one.
  for (size_t k = 8; k < halves.size(); k += 8)
    ASSERT_TRUE(std::equal(halves.begin(), halves.begin() + 8, halves.begin() + ptrdiff_t(k)))
        << "texel " << k / 8 << " differs from the first";
  const std::vector<uint8_t> first =
      test::unorm8_picture(test::half_image(1, 1, {halves.begin(), halves.begin() + 8}));
  // Being uniform isn't enough: the one colour must also be the source's, within 1 per channel.
  EXPECT_EQ(test::pixel_difference(std::vector<uint8_t>{77, 140, 200, 255}, first, 1, 1), "");
}

TEST_F(GpuFsr1Test, AnEqualSizeOutputStillSharpens) {
  const Fsr1Picture source = fsr1_checkerboard(12, 10);
  const std::vector<uint8_t> gpu = upscale8(source, 12, 10, 0.0f);
  EXPECT_EQ(test::pixel_difference(fsr1_expected(source, 12, 10, 0.0f), gpu, 12, 2), "");
  // The result must differ from the source by more than the tolerance of 2, so a plain copy at
  // equal size fails here.
  EXPECT_NE(test::pixel_difference(source.rgba, gpu, 12, 2), "") << "RCAS must have run";
}

TEST_F(GpuFsr1Test, TheSharpnessIsClampedToZeroToTwo) {
  const Fsr1Picture source = fsr1_edge_ramp(16, 12);
  const std::vector<uint8_t> mildest = upscale(source, 24, 18, 2.0f);
  const std::vector<uint8_t> strongest = upscale(source, 24, 18, 0.0f);
  // 5 must act as 2 and -1 as 0, down to the last bit of the halves.
  EXPECT_EQ(upscale(source, 24, 18, 5.0f), mildest);
  EXPECT_EQ(upscale(source, 24, 18, -1.0f), strongest);
  // Without this, a pass that ignored the sharpness would satisfy both lines above.
  EXPECT_NE(mildest, strongest);
}

TEST_F(GpuFsr1Test, ComposesRestoresTheHudAndKeepsAWorldOutputOfTheNewSize) {
  GpuFsr1 own;
  EXPECT_EQ(own.status(), "FSR1 not initialized");
  // Both sizes go through the same object, 16x12 first and then 24x20, so the second round has to
  // replace what was made for the first.
  for (const auto& [source_width, source_height] : {std::pair{8u, 6u}, std::pair{12u, 10u}}) {
    const uint32_t width = source_width * 2;
    const uint32_t height = source_height * 2;
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const Fsr1Picture source = fsr1_edge_ramp(source_width, source_height);
    Fsr1Picture full = fsr1_checkerboard(width, height);
    std::vector<uint32_t> words(size_t{width} * height, test::composed_word(0));
    for (uint32_t x = 0; x < width; ++x) words[x] = test::composed_word(1);  // a HUD row
    // Row 1, column 3.
    words[width + 3] = test::composed_word(2);  // artwork: not preserved on this road
    const auto source_texture =
        test::upload_texture(device(), source_width, source_height, source.rgba);
    const auto target_texture = test::upload_texture(device(), width, height, full.rgba);
    const auto target_words = test::upload_storage(device(), test::byte_view(words));
    // The source frame carries no tag words; the HUD is known from the target's words alone.
    const GpuCompositeOutput source_frame{device(), source_texture->get(), nullptr,
                                          nullptr,  source_width,          source_height};
    const GpuCompositeOutput target_frame{
        device(), target_texture->get(), target_words->get(), nullptr, width, height};
    // A non-null start value shows whether the call really writes the pointer.
    void* world = reinterpret_cast<void*>(1);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuCompositeOutput out =
        own.enqueue_composite(commands, source_frame, target_frame, kWindowSharpness, &world);
    testing::submit_and_wait(device(), commands);
    ASSERT_NE(out.texture, nullptr) << own.status();
    // The result must be the target's record with just the texture exchanged, so its size and tag
    // words carry over.
    GpuCompositeOutput expected_record = target_frame;
    expected_record.texture = out.texture;
    EXPECT_EQ(out, expected_record);
    ASSERT_NE(world, nullptr);

    const std::vector<uint8_t> upscaled = fsr1_expected(source, width, height, kWindowSharpness);
    // The HUD row comes back from the target's own pixels, the rest from the upscaled picture.
    const std::vector<uint8_t> restored =
        test::restore_hud_reference(full.rgba, upscaled, words, width, height, false, true, false);
    EXPECT_EQ(
        test::pixel_difference(
            restored, testing::read_gpu_texture(device(), out.texture, width, height), width, 2),
        "")
        << "the result";
    // The world output is the picture before that step, so its first row still holds upscaled
    // pixels.
    EXPECT_EQ(
        test::pixel_difference(
            upscaled,
            testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(world), width, height),
            width, 2),
        "")
        << "the world output";
  }
}

TEST_F(GpuFsr1Test, RefusesBadInputsItsOwnOutputAndAnotherDevice) {
  GpuFsr1 own;
  const Fsr1Picture source = fsr1_checkerboard(8, 8);
  const auto texture = test::upload_texture(device(), 8, 8, source.rgba);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const auto enqueue = [&](void* gpu, void* from, Fsr1Extent size, Fsr1Extent output,
                           float sharpness) {
    return own.enqueue(gpu, commands, from, size, output, sharpness, false);
  };
  // The width shrinks from 8 to 7; the growing height doesn't make up for it.
  EXPECT_EQ(enqueue(device(), texture->get(), {8, 8}, {7, 16}, 0.2f), nullptr);
  EXPECT_EQ(own.status(), "Invalid FSR1 input");
  // A sharpness out of range is clamped, but NaN has no place in the range and is refused.
  EXPECT_EQ(
      enqueue(device(), texture->get(), {8, 8}, {16, 16}, std::numeric_limits<float>::quiet_NaN()),
      nullptr);
  EXPECT_EQ(own.status(), "Invalid FSR1 input");
  EXPECT_EQ(enqueue(device(), texture->get(), {0, 8}, {16, 16}, 0.2f), nullptr);
  EXPECT_EQ(own.status(), "Invalid FSR1 input");

  // A run that succeeds is needed first, to have an output to pass back in.
  void* output = enqueue(device(), texture->get(), {8, 8}, {16, 16}, 0.2f);
  ASSERT_NE(output, nullptr) << own.status();
  // An equal size is accepted otherwise, so the aliasing is the reason for this refusal.
  EXPECT_EQ(enqueue(device(), output, {16, 16}, {16, 16}, 0.2f), nullptr);
  EXPECT_EQ(own.status(), "FSR1 input aliases output");

  // Another device is refused before anything touches it, so a stand-in address serves.
  int stand_in = 0;
  EXPECT_EQ(enqueue(&stand_in, texture->get(), {8, 8}, {16, 16}, 0.2f), nullptr);
  EXPECT_EQ(own.status(), "FSR1 device changed without release");
  own.release_device();
  EXPECT_EQ(own.status(), "FSR1 device changed without release") << "the status stays";
  // After the release the object accepts a device again and works as before.
  EXPECT_NE(enqueue(device(), texture->get(), {8, 8}, {16, 16}, 0.2f), nullptr) << own.status();

  void* world = reinterpret_cast<void*>(1);
  const GpuCompositeOutput target{device(), texture->get(), nullptr, nullptr, 8, 8};
  // A refusal returns an empty record and also clears the world pointer, so a caller can't go on
  // with a stale one.
  EXPECT_EQ(own.enqueue_composite(commands, target, target, 0.2f, &world), GpuCompositeOutput{});
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(own.status(), "Invalid FSR1 composition inputs");
  // The accepted runs are in this buffer too, so the wait has to come before `own` and the texture
  // go out of scope.
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
