// The stereo texture pack on the software Vulkan device: where each format puts the eyes, the
// target cleared to opaque black first, and every refused input recording nothing, a target too
// small for the rectangles included. Exact: the eyes are one colour each.
#include "render/gpu/scene/stereo_texture_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using zorvane::testing::TestGpuTexture;

// The four colours differ from one another, so one texel read back names where it came from.
// kPackUntouched has an alpha of 77, which keeps a target that was left alone apart from one that
// was cleared to opaque black and then got no eyes.
constexpr std::array<uint8_t, 4> kPackLeft{200, 40, 10, 255};
constexpr std::array<uint8_t, 4> kPackRight{10, 90, 220, 255};
constexpr std::array<uint8_t, 4> kPackBlack{0, 0, 0, 255};
constexpr std::array<uint8_t, 4> kPackUntouched{77, 77, 77, 77};

// Which texture a call passes in a role.
enum class PackTexture : uint8_t { kNone, kLeft, kRight, kTarget };

// The defaults describe a valid call with 4 x 2 eyes, so a case names only what it changes.
// Designated initializers must follow the order of declaration, so a new field's place here
// decides where the cases may set it.
struct PackCase {
  const char* name;
  StereoOutput format;
  uint32_t width = 4;  // one eye
  uint32_t height = 2;
  uint32_t target_width;
  uint32_t target_height;
  // The target afterwards, one character per texel: 'L' and 'R' the eyes, '.' opaque black,
  // '-' as it was (nothing recorded).
  std::vector<std::string> rows;
  // The return value expected from the call. Where it is false the rows are all '-', so a refusal
  // is checked by its result and by the target's contents.
  bool packed = true;
  // The texture passed for each argument. A case can pass none, or pass one texture in two roles,
  // to reach the refusals of missing and shared textures.
  PackTexture left = PackTexture::kLeft;
  PackTexture right = PackTexture::kRight;
  PackTexture target = PackTexture::kTarget;
  // False passes a null command buffer to the call; the test still acquires and submits its own.
  bool commands = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PackCase. Without it a failure would print the case as raw bytes.
void PrintTo(const PackCase& c, std::ostream* out) {
  *out << c.name;
}

// Tightly packed rows, four bytes per texel and no padding, the layout in which the read-back
// below is indexed too.
std::vector<uint8_t> pack_fill(uint32_t width, uint32_t height, std::array<uint8_t, 4> texel) {
  std::vector<uint8_t> texels;
  for (uint32_t i = 0; i < width * height; ++i)
    texels.insert(texels.end(), texel.begin(), texel.end());
  return texels;
}

// Reads four bytes at the pointer and compares them exactly. A texel blended from both eyes, or
// from an eye and black, gives '?', which no expected row contains, so the case fails.
char pack_texel_name(const uint8_t* texel) {
  const auto is = [&](const std::array<uint8_t, 4>& colour) {
    return std::equal(colour.begin(), colour.end(), texel);
  };
  if (is(kPackLeft)) return 'L';
  if (is(kPackRight)) return 'R';
  if (is(kPackBlack)) return '.';
  if (is(kPackUntouched)) return '-';
  return '?';
}

// WithParamInterface supplies only GetParam(); the ::testing::Test base has to come through the
// device fixture, which also gives device().
class StereoTexturePack : public zorvane::testing::GpuDeviceTest,
                          public ::testing::WithParamInterface<PackCase> {};

TEST_P(StereoTexturePack, PutsTheEyesWhereTheFormatSays) {
  const PackCase& c = GetParam();
  constexpr SDL_GPUTextureUsageFlags kEyeUsage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
  // An eye of width 0 is refused before it is read: its texture has one column.
  const uint32_t eye_width = std::max(c.width, 1u);
  TestGpuTexture left(device(), kEyeUsage, eye_width, c.height);
  TestGpuTexture right(device(), kEyeUsage, eye_width, c.height);
  // The target can be sampled as well as drawn to, because one case passes it as the right eye.
  TestGpuTexture target(device(), SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | kEyeUsage, c.target_width,
                        c.target_height);
  // Fatal checks, since the uploads and the call below use these pointers.
  ASSERT_NE(left.get(), nullptr);
  ASSERT_NE(right.get(), nullptr);
  ASSERT_NE(target.get(), nullptr);
  ASSERT_NO_FATAL_FAILURE(zorvane::testing::upload_to_gpu_texture(
      device(), left.get(), eye_width, c.height, pack_fill(eye_width, c.height, kPackLeft)));
  ASSERT_NO_FATAL_FAILURE(zorvane::testing::upload_to_gpu_texture(
      device(), right.get(), eye_width, c.height, pack_fill(eye_width, c.height, kPackRight)));
  // The target starts with a known colour that is neither an eye nor black; only then can '-' show
  // that nothing was drawn or cleared.
  ASSERT_NO_FATAL_FAILURE(zorvane::testing::upload_to_gpu_texture(
      device(), target.get(), c.target_width, c.target_height,
      pack_fill(c.target_width, c.target_height, kPackUntouched)));
  // The declared return type is needed: the branches return texture pointers and nullptr, from
  // which no single type could be deduced.
  const auto texture = [&](PackTexture role) -> void* {
    switch (role) {
      case PackTexture::kLeft:
        return left.get();
      case PackTexture::kRight:
        return right.get();
      case PackTexture::kTarget:
        return target.get();
      // Leaves the switch for the nullptr below, the missing texture of a case.
      case PackTexture::kNone:
        break;
    }
    return nullptr;
  };

  // Acquired even for the case that passes no command buffer, as the submit and the read-back run
  // the same way for every case.
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  // Non-fatal, so that after a wrong result the command buffer is still submitted and the picture
  // still compared. The sizes are those of the case, not of the textures: zero_width passes 0
  // although its eye textures have one column.
  EXPECT_EQ(enqueue_stereo_texture_pack(c.commands ? commands : nullptr, texture(c.left),
                                        texture(c.right), texture(c.target), c.format, c.width,
                                        c.height, c.target_width, c.target_height),
            c.packed);
  // Must come before the read-back: the target holds the result only once the submitted work has
  // finished.
  ASSERT_NO_FATAL_FAILURE(zorvane::testing::submit_and_wait(device(), commands));

  const std::vector<uint8_t> texels =
      zorvane::testing::read_gpu_texture(device(), target.get(), c.target_width, c.target_height);
  // Fatal, because the loops below index the buffer by these dimensions.
  ASSERT_EQ(texels.size(), size_t{4} * c.target_width * c.target_height);
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < c.target_height; ++y) {
    std::string row;
    for (uint32_t x = 0; x < c.target_width; ++x) {
      // Four bytes per texel, rows from the top: in a target 8 wide, texel (5, 1) starts at byte 4
      // * (1 * 8 + 5) = 52.
      row += pack_texel_name(&texels[4 * (size_t{y} * c.target_width + x)]);
    }
    rows.push_back(row);
  }
  // Compares the whole picture at once, so a failure prints every row, not just the first wrong
  // texel.
  EXPECT_EQ(rows, c.rows);
}

// With 4 x 2 eyes the half formats fit both eyes into 4 x 2, two columns or one row each, so a
// width of 3 or a height of 3 is refused. The full formats need 8 x 2 or 4 x 4. A larger target is
// accepted and keeps black beyond the rectangles: 9 x 3 leaves one column and one row. Only off
// takes a missing right eye; in a target 5 wide it fills four columns.
const PackCase kPackCases[] = {
    {.name = "off_copies_the_left_eye",
     .format = StereoOutput::off,
     .target_width = 5,
     .target_height = 2,
     .rows = {"LLLL.", "LLLL."},
     .right = PackTexture::kNone},
    {.name = "half_side_by_side",
     .format = StereoOutput::half_side_by_side,
     .target_width = 4,
     .target_height = 2,
     .rows = {"LLRR", "LLRR"}},
    {.name = "half_side_by_side_odd_width",
     .format = StereoOutput::half_side_by_side,
     .width = 3,
     .target_width = 3,
     .target_height = 2,
     .rows = {"---", "---"},
     .packed = false},
    {.name = "full_side_by_side_2w_target",
     .format = StereoOutput::full_side_by_side,
     .target_width = 8,
     .target_height = 2,
     .rows = {"LLLLRRRR", "LLLLRRRR"}},
    {.name = "full_side_by_side_w_target",
     .format = StereoOutput::full_side_by_side,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false},
    {.name = "full_side_by_side_short_target",
     .format = StereoOutput::full_side_by_side,
     .target_width = 8,
     .target_height = 1,
     .rows = {"--------"},
     .packed = false},
    {.name = "full_side_by_side_larger_target",
     .format = StereoOutput::full_side_by_side,
     .target_width = 9,
     .target_height = 3,
     .rows = {"LLLLRRRR.", "LLLLRRRR.", "........."}},
    {.name = "sr_platform_packs_full_side_by_side",
     .format = StereoOutput::sr_platform,
     .target_width = 8,
     .target_height = 2,
     .rows = {"LLLLRRRR", "LLLLRRRR"}},
    {.name = "crossview_swaps_the_eyes",
     .format = StereoOutput::crossview,
     .target_width = 8,
     .target_height = 2,
     .rows = {"RRRRLLLL", "RRRRLLLL"}},
    {.name = "crossview_w_target",
     .format = StereoOutput::crossview,
     .target_width = 7,
     .target_height = 2,
     .rows = {"-------", "-------"},
     .packed = false},
    {.name = "half_top_bottom",
     .format = StereoOutput::half_top_bottom,
     .target_width = 4,
     .target_height = 2,
     .rows = {"LLLL", "RRRR"}},
    {.name = "half_top_bottom_odd_height",
     .format = StereoOutput::half_top_bottom,
     .height = 3,
     .target_width = 4,
     .target_height = 3,
     .rows = {"----", "----", "----"},
     .packed = false},
    {.name = "full_top_bottom",
     .format = StereoOutput::full_top_bottom,
     .target_width = 4,
     .target_height = 4,
     .rows = {"LLLL", "LLLL", "RRRR", "RRRR"}},
    {.name = "full_top_bottom_h_target",
     .format = StereoOutput::full_top_bottom,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false},
    {.name = "interlaced_left_right",
     .format = StereoOutput::interlaced_left_right,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false},
    {.name = "interlaced_right_left",
     .format = StereoOutput::interlaced_right_left,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false},
    {.name = "anaglyph",
     .format = StereoOutput::anaglyph_red_cyan,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false},
    {.name = "past_the_last_format",
     .format = static_cast<StereoOutput>(10),
     .target_width = 8,
     .target_height = 2,
     .rows = {"--------", "--------"},
     .packed = false},
    {.name = "zero_width",
     .format = StereoOutput::off,
     .width = 0,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false},
    {.name = "no_command_buffer",
     .format = StereoOutput::off,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false,
     .commands = false},
    {.name = "left_eye_as_target",
     .format = StereoOutput::off,
     .target_width = 4,
     .target_height = 2,
     .rows = {"----", "----"},
     .packed = false,
     .target = PackTexture::kLeft},
    {.name = "no_right_eye",
     .format = StereoOutput::full_side_by_side,
     .target_width = 8,
     .target_height = 2,
     .rows = {"--------", "--------"},
     .packed = false,
     .right = PackTexture::kNone},
    {.name = "one_texture_for_both_eyes",
     .format = StereoOutput::full_side_by_side,
     .target_width = 8,
     .target_height = 2,
     .rows = {"--------", "--------"},
     .packed = false,
     .right = PackTexture::kLeft},
    {.name = "right_eye_as_target",
     .format = StereoOutput::full_top_bottom,
     .target_width = 4,
     .target_height = 4,
     .rows = {"----", "----", "----", "----"},
     .packed = false,
     .right = PackTexture::kTarget},
};

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, StereoTexturePack, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::render
