// The GPU billboard road (the `billboard` span pass and the row-span rasteriser) against the
// software renderer's sprite model (render/software/model_sprites.cpp:draw_sprite_model): the
// demo shapes, a fixture texture at render scales 1-3 with clips, colour overrides and corners
// that round on a half, over a cleared frame and over a background. Exact:
// palette indices, tags and surface samples are integers or copied floats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/gpu/geometry/billboard_upload.h"
#include "render/software/face_colour.h"
#include "tests/render/gpu/geometry/billboard_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::billboard_pose;
using testing::BillboardDrawOptions;
using testing::PaintedBox;
using testing::Picture;

class Billboards : public zorvane::testing::GpuDeviceTest {
 protected:
  // Draws both roads and expects the same picture; returns the GPU picture.
  Picture expect_software_picture(const assets::Shape& shape, const RenderPose& pose,
                                  const RenderSettings& settings,
                                  const BillboardDrawOptions& options = {}) {
    // Both roads get the same options, so they start from the same background and either both
    // collect surfaces or neither does.
    const testing::BillboardDrawn gpu =
        testing::gpu_billboard(device(), shape, pose, settings, options);
    const Picture cpu = testing::software_billboard(shape, pose, settings, options);
    // An EXPECT, so the picture is still returned and the caller can add checks of its own.
    EXPECT_EQ(testing::picture_difference(cpu, gpu.picture, true), "");
    return gpu.picture;
  }
};

// The demo cartridge's shapes carry no textures: as billboards they draw nothing, over a
// background too. A textured colour, when one appears, is drawn and compared the same way.
TEST_F(Billboards, DemoShapesDrawAsTheSoftwareRendererDraws) {
  const testing::SpanGrid back = testing::background_spans(256, 224);
  const BillboardDrawOptions over{.background = &back};
  for (const bool ov : {false, true}) {
    for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
      // Colour 0 is drawn even when it has no texture, so each shape is compared at least once.
      std::vector<uint8_t> colours = {0};
      for (size_t colour = 0; colour < shape.colours.size(); ++colour) {
        const auto index = static_cast<uint8_t>(colour);
        if (texture_for_colour(shape, index, 0) != nullptr) colours.push_back(index);
      }
      for (const uint8_t colour : colours) {
        SCOPED_TRACE(shape.name + " colour " + std::to_string(colour));
        // Fractions in the position make the offsets fractional too: -30.5 * 256 / 700 is about
        // -11.15 and 21.25 * 256 / 700 about 7.77. Both roads must cut them to whole pixels in the
        // same way.
        RenderPose pose = billboard_pose(-30.5, 21.25, 700, 180);
        pose.sprite_colour = colour;
        expect_software_picture(shape, pose, RenderSettings{}, over);
      }
    }
  }
}

TEST_F(Billboards, FixtureSquaresDrawAsTheSoftwareRendererDraws) {
  const assets::Shape shape = testing::billboard_fixture_shape(16, 8);
  // A case names only what differs from a centred square of 120 units at distance 400.
  struct Case {
    std::string name;
    double x = 0, y = 0, z = 400;
    int16_t size = 120;
    std::array<double, 2> vanish{128, 112};
    std::array<int32_t, 2> clip{};
    bool flat = false;
    uint32_t scale = 1;
    double focal = 256;
  };
  // The side is focal * size / z: 256 * 9 / 2560 = 0.9 is too small to draw, 256 * 2409 / 2560 =
  // 240.9 meets the limit of 240, and 4096 * 1000 / 40,000 = 102.4. Offsets are cut towards zero,
  // so x = -1.5 at z 512 gives -0.75 and becomes 0.
  const std::vector<Case> cases = {
      {.name = "centred"},
      {.name = "render scale 2", .x = 17, .y = -9, .scale = 2},
      {.name = "render scale 3, clipped", .x = -40, .clip = {60, 120}, .scale = 3},
      {.name = "clip (100, 356)", .clip = {100, 356}},
      {.name = "clip (0, 0) does not clip", .clip = {0, 0}},
      {.name = "clip right of left only", .clip = {200, 150}},
      {.name = "colour override", .flat = true},
      {.name = "half vanish", .vanish = {-2.5, 2.5}, .scale = 2},
      {.name = "offset just below a whole pixel", .x = 99.99999999999, .y = -0.5, .z = 256},
      {.name = "negative offset truncates to zero", .x = -1.5, .y = -300.75, .z = 512},
      {.name = "partly off the left and top", .x = -200, .y = -180},
      {.name = "partly off the right and bottom", .x = 180, .y = 160, .scale = 2},
      {.name = "side 240.9 held to 240", .z = 2560, .size = 2409, .vanish = {130, 120}},
      {.name = "side 1", .z = 256, .size = 1},
      {.name = "side 0.9 draws nothing", .z = 2560, .size = 9},
      {.name = "z 127.9 draws nothing", .z = 127.9},
      {.name = "z 128 draws", .z = 128, .size = 60},
      {.name = "focal 4,096", .z = 40000, .size = 1000, .focal = 4096},
      {.name = "focal 0 draws nothing", .focal = 0},
      {.name = "size 0 draws nothing", .size = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderPose pose = billboard_pose(c.x, c.y, c.z, c.size);
    pose.vanish = c.vanish;
    pose.clip_columns = c.clip;
    pose.flat = c.flat;
    // Set for every case, though only the colour override turns flat on. The value lies outside
    // the fixture's texels 1 to 15, so an override cannot be mistaken for the texture.
    pose.flat_index = 0xC5;
    RenderSettings settings;
    settings.scale = c.scale;
    settings.focal_length = c.focal;
    expect_software_picture(shape, pose, settings);
  }
}

// Agreement between the roads would not reveal a mistake they share, so this test also compares
// the painted box with numbers worked out by hand.
TEST_F(Billboards, TheSquareIsPlacedSizedAndClippedAsTheRoadSays) {
  const assets::Shape shape = testing::billboard_fixture_shape(16, 16);
  const RenderSettings settings;
  // Taller than the usual 224 rows, because a square of 240 centred on row 112 reaches row 232 and
  // its lower edge would be cut off.
  const BillboardDrawOptions tall{.width = 320, .height = 256};
  struct Case {
    std::string name;
    RenderPose pose;
    PaintedBox expected;  // logical pixels at scale 1
  };
  RenderPose clipped = billboard_pose(0, 0, 256, 256);  // side 240 at 8..248 (vanish 128, 112)
  // The clip's right edge lies beyond the square, so only the left side is cut: the square at 8 to
  // 248 becomes 100 to 248. Its top would be at 112 - 120 = -8 and is cut by the frame at 0.
  clipped.clip_columns = {100, 356};
  RenderPose unclipped = clipped;
  unclipped.clip_columns = {0, 0};
  RenderPose left_half = billboard_pose(0, 0, 256, 64);   // side 64
  left_half.vanish = {-2.5 + 100, 2.5 + 100};             // 97.5 and 102.5 round to 98 and 103
  RenderPose largest = billboard_pose(0, 0, 2560, 2409);  // 240.9: side 240 at 8..248
  largest.vanish = {128, 128};
  RenderPose below_half = billboard_pose(0, 0, 256, 64);
  // Halves round away from zero, on the negative side too. Rounding by adding a half and taking
  // the floor would give -2 for -2.5 and move the square by one column.
  below_half.vanish = {-2.5, 2.5};  // -3 and 3: corners -35 and -29
  // The vanishing point is rounded before the offset is added: -3 + 100 - 32 puts the left edge at
  // 65. Adding first would give 97.5, which rounds to 98, and an edge at 66.
  below_half.x = 100;               // + 100 pixels
  below_half.y = 100;
  const std::vector<Case> cases = {
      {"side 240.9 draws 240", largest, {8, 8, 248, 248}},
      {"clip (100, 356)", clipped, {100, 0, 248, 232}},
      {"clip (0, 0)", unclipped, {8, 0, 248, 232}},
      {"vanish 97.5 and 102.5", left_half, {98 - 32, 103 - 32, 98 + 32, 103 + 32}},
      {"vanish -2.5 and 2.5", below_half, {-3 + 100 - 32, 3 + 100 - 32, -3 + 100 + 32, 3 + 132}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture gpu = expect_software_picture(shape, c.pose, settings, tall);
    // Taken from the GPU picture, which the helper has already compared with the software one. No
    // background is drawn, so every pixel that is not 0 belongs to the square.
    const PaintedBox box = testing::painted_box(gpu.frame);
    EXPECT_EQ(box.left, c.expected.left);
    EXPECT_EQ(box.top, std::max<int64_t>(c.expected.top, 0));
    EXPECT_EQ(box.right, c.expected.right);
    EXPECT_EQ(box.bottom, c.expected.bottom);
  }
}

TEST_F(Billboards, NothingDrawnPassesTheBackgroundThrough) {
  const assets::Shape shape = testing::billboard_fixture_shape();
  RenderSettings settings;
  settings.scale = 2;
  // The grid is given in physical pixels, so it grows with the render scale of 2.
  const testing::SpanGrid back = testing::background_spans(256 * 2, 224 * 2);
  const BillboardDrawOptions over{.background = &back};
  struct Case {
    std::string name;
    RenderPose pose;
    bool draws;
  };
  RenderPose no_texture = billboard_pose(0, 0, 400, 100);
  no_texture.sprite_colour = 3;  // the fixture has one colour
  const std::vector<Case> cases = {
      {"z 127.9", billboard_pose(0, 0, 127.9, 100), false},
      {"z 128", billboard_pose(0, 0, 128, 100), true},
      {"size -4", billboard_pose(0, 0, 400, -4), false},
      {"no texture for the colour", no_texture, false},
      {"drawn over the background", billboard_pose(30, 10, 300, 100), true},
  };
  // Size 0 at distance 100 fails both conditions for drawing, so this picture is the background
  // alone and serves as the reference for the cases.
  const Picture background = testing::software_billboard(shape, billboard_pose(0, 0, 100, 0),
                                                         settings, over);  // draws nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture gpu = expect_software_picture(shape, c.pose, settings, over);
    // Works in both directions: a case that draws nothing must equal the background exactly, and a
    // case that draws must differ from it. The second half shows that the comparison can fail.
    EXPECT_EQ(testing::picture_difference(background, gpu, true).empty(), !c.draws);
  }
}

TEST_F(Billboards, OutOfRangeInputsAreRefusedWithTheRoadsMessages) {
  const assets::Shape shape = testing::billboard_fixture_shape(16, 16);
  assets::Shape short_texture = shape;
  // One byte short of the 16 * 16 = 256 that the masks promise.
  short_texture.textures[0].pixels.resize(255);
  struct Case {
    std::string name;
    const assets::Shape* shape;
    RenderPose pose;
    double focal;
    std::string message;
  };
  // Half a unit beyond the limit of 1,000,000, where the clip below is one column beyond the same
  // number.
  RenderPose far_right = billboard_pose(1'000'000.5, 0, 400, 100);
  RenderPose wide_clip = billboard_pose(0, 0, 400, 100);
  wide_clip.clip_columns = {0, 1'000'001};
  const std::vector<Case> cases = {
      {"16 x 16 of 255 bytes", &short_texture, billboard_pose(0, 0, 400, 100), 256,
       "Invalid GPU billboard texture size"},
      {"focal 4,096.5", &shape, billboard_pose(0, 0, 400, 100), 4096.5,
       "Invalid GPU billboard focal length or clip"},
      {"clip 1,000,001", &shape, wide_clip, 256, "Invalid GPU billboard focal length or clip"},
      {"x beyond 1,000,000", &shape, far_right, 256,
       "GPU billboard coordinate exceeds compensated range"},
      {"z not a number", &shape,
       billboard_pose(0, 0, std::numeric_limits<double>::quiet_NaN(), 100), 256,
       "GPU billboard coordinate exceeds compensated range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings settings;
    settings.focal_length = c.focal;
    // Only runtime_error is caught, so another type of exception fails the test instead of passing
    // for a refusal.
    try {
      billboard_source(*c.shape, c.pose, settings);
      // Reached only when the call returns normally, which means that the input was accepted.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      // The expected message is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // Below the nearest distance nothing is checked: the draw shows nothing.
  EXPECT_EQ(billboard_source(short_texture, billboard_pose(0, 0, 127.9, 100), {}).texture, nullptr);
}

TEST_F(Billboards, ThePassRefusesFramesAndScalesTheDriverWouldRefuse) {
  const assets::Shape shape = testing::billboard_fixture_shape();
  const RenderPose pose = billboard_pose(0, 0, 400, 100);
  struct Case {
    std::string name;
    uint32_t width;
    uint32_t scale;
    bool texels;
  };
  // The first three cases supply a valid texel buffer, so only the width or scale can cause the
  // refusal. The last one has a valid size and lacks the buffer.
  const std::vector<Case> cases = {
      {"width 32,768", 32768, 1, true},
      {"render scale 0", 256, 0, true},
      {"render scale 11", 256, 11, true},
      {"a texture without its buffer", 256, 1, false},
  };
  // 128 bytes match the default fixture texture of 16 x 8 texels at one byte each.
  const zorvane::testing::TestGpuBuffer texels(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                               128);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings settings;
    settings.scale = c.scale;
    // Each case takes its own command buffer, because it is cancelled at the end of the round and
    // cannot be used after that.
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    ASSERT_NE(commands, nullptr);
    // The draw is filled in by hand, without billboard_source or the staging step, so the pass's
    // own checks see the bad values.
    const GpuBillboardDraw draw{.device = device(),
                                .command_buffer = commands,
                                .shape = &shape,
                                .pose = &pose,
                                .settings = &settings,
                                .texture = &shape.textures[0],
                                .texels = c.texels ? texels.get() : nullptr,
                                .texel_bytes = 128,
                                .width = c.width,
                                .height = 224};
    try {
      testing::billboard_pass().enqueue(draw, testing::billboard_raster());
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid GPU billboard input");
    }
    // SDL wants each acquired command buffer either submitted or cancelled. This one is cancelled,
    // since the refused draw leaves nothing to run.
    EXPECT_TRUE(SDL_CancelGPUCommandBuffer(commands));
  }
}

}  // namespace
}  // namespace zorvane::render
