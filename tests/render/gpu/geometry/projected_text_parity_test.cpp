// Projected text drawn on the GPU against the software text renderer's projected draw
// (render/text/projected_text.cpp:ScaledTextRenderer::draw_projected) on the same frames: a
// table of depths, sizes and positions at scales 1 to 4, the 256 x 224 reference at scale 4 and
// a 2560 x 2240 layer (more work groups than one dispatch row holds). Tolerance: none.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "render/text/scaled_text_renderer.h"
#include "tests/render/gpu/geometry/overlay_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::drawn_pixels;
using testing::model_projection;
using testing::Picture;

constexpr auto kTextTag = static_cast<uint8_t>(PixelLayer::Overlay);

// `cells` glyphs of random rows, at (x, y, z) with the size byte giving `size`.
ScaledTextRenderer::ProjectedFrame text_frame(std::mt19937& random, size_t cells, double x,
                                              double y, double z, int32_t size) {
  ScaledTextRenderer::ProjectedFrame frame;
  std::uniform_int_distribution<int> bits(0, 0xFFFF);
  frame.cells.resize(cells);
  // Rows come from the caller's generator, so a test's glyphs depend on its seed and on how many
  // cells its earlier frames took.
  for (auto& cell : frame.cells) {
    for (uint16_t& row : cell) row = static_cast<uint16_t>(bits(random));
  }
  frame.pose.x = x;
  frame.pose.y = y;
  frame.pose.z = z;
  frame.size = size;
  // Nonzero, because drawn_pixels counts index 0 as undrawn.
  frame.colour = 0x3C;
  return frame;
}

// The GPU text layer of `frame` for a logical width x height frame at `scale`.
Picture gpu_text(SDL_GPUDevice* device, const ScaledTextRenderer::ProjectedFrame& frame,
                 uint32_t width, uint32_t height, uint32_t scale,
                 std::array<uint32_t, 2> reference) {
  // The extents are set before recording because both exits below use them: the blank picture
  // after a refusal and the readback after a success.
  GpuRasterOutput output{.device = device, .width = width * scale, .height = height * scale};
  testing::submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    output.pixels = model_projection().enqueue_text(
        device, commands, frame, output.width, output.height, scale, kTextTag, 0, 1, reference, {});
    EXPECT_NE(output.pixels, nullptr) << model_projection().status();
  });
  // A refusal has already failed the test above; the blank picture spares read_output a null pixel
  // buffer.
  if (output.pixels == nullptr) return testing::blank_picture(output.width, output.height, scale);
  EXPECT_EQ(model_projection().status(), "Projected text GPU resident");
  return testing::read_output(device, output, scale);
}

// Draws the frame in software into the same kind of blank picture that read_output fills, so both
// sides of a comparison start with equal size and scale.
Picture cpu_text(const ScaledTextRenderer::ProjectedFrame& frame, uint32_t width, uint32_t height,
                 uint32_t scale) {
  Picture picture = testing::blank_picture(width * scale, height * scale, scale);
  ScaledTextRenderer::draw_projected(frame, picture.frame);
  return picture;
}

class ProjectedText : public zorvane::testing::GpuDeviceTest {};

TEST_F(ProjectedText, LayersAreTheSoftwareDrawings) {
  std::mt19937 random(1208);
  struct Case {
    const char* name;
    size_t cells;
    double x, y, z;
    int32_t size;
    uint32_t scale;
    bool drawn;
  };
  // Several cases sit on the edges of what is drawn: depth 128 shows and 127.999 does not, and
  // sizes 0 and -1 give nothing. All rows share one generator, so inserting or reordering a case
  // changes the glyphs of those after it.
  const Case cases[] = {
      {"centred", 3, 0, 0, 512, 127, 2, true},
      {"near, large, clipped", 5, -20.25, 12.5, 130, 200, 2, true},
      {"depth 128", 2, 10, -10, 128, 60, 1, true},
      {"depth below 128", 2, 0, 0, 127.999, 200, 2, false},
      {"size 0", 2, 0, 0, 400, 0, 2, false},
      {"size -1", 2, 0, 0, 400, -1, 2, false},
      {"far and small", 4, 1000, -700, 9000.5, 254, 3, true},
      {"off the frame", 1, 90000, 0, 300, 100, 2, false},
      {"one glyph at scale 4", 1, -5.5, 3.75, 700, 31, 4, true},
      {"many glyphs", 40, 0, 0, 2500, 90, 2, true},
  };
  for (const Case& c : cases) {
    const auto frame = text_frame(random, c.cells, c.x, c.y, c.z, c.size);
    const Picture want = cpu_text(frame, 64, 56, c.scale);
    // Checks the software picture against the table first; otherwise two blank pictures would
    // agree, and a case meant to be seen would pass without a glyph drawn.
    EXPECT_EQ(drawn_pixels(want) > 0, c.drawn) << c.name;
    // gpu_text fills in only the pixel buffer, so surface samples are left out of the comparison.
    EXPECT_EQ(
        testing::picture_difference(want, gpu_text(device(), frame, 64, 56, c.scale, {}), false),
        "")
        << c.name;
  }
}

TEST_F(ProjectedText, ReferenceFrameAndLargeLayer) {
  std::mt19937 random(2240);
  const auto frame = text_frame(random, 6, -40.5, 25.25, 600, 150);
  const Picture reference = cpu_text(frame, 256, 224, 4);
  EXPECT_GT(drawn_pixels(reference), 1000u);
  EXPECT_EQ(testing::picture_difference(reference,
                                        gpu_text(device(), frame, 256, 224, 4, {256, 224}), false),
            "");
  // 2560 x 2240 pixels: 89,600 work groups, more than one dispatch row holds.
  const Picture large = cpu_text(frame, 256, 224, 10);
  // The reference stays 256 x 224 while scale 10 raises the layer to 5,734,400 pixels, which is 64
  // for each of the 89,600 groups.
  EXPECT_EQ(testing::picture_difference(large, gpu_text(device(), frame, 256, 224, 10, {256, 224}),
                                        false),
            "");
}

TEST_F(ProjectedText, RefusedLayouts) {
  std::mt19937 random(7);
  const auto frame = text_frame(random, 2, 0, 0, 400, 100);
  // Serves every call in this test and is cancelled at the end, since the test expects no call to
  // be accepted.
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  GpuProjection& projection = model_projection();
  struct Case {
    const char* name;
    uint32_t width, height, scale;
    std::array<uint32_t, 2> reference;
    std::array<float, 2> jitter;
    float convergence;
    const char* status;
  };
  // Jitter is reported with a status of its own, while the other rows share the layout status. In
  // the multiple row, 129 pixels at scale 2 leave a remainder of 1.
  const Case cases[] = {
      {"jitter past 16", 128, 112, 2, {}, {0, -16.5f}, 1, "Invalid text jitter"},
      {"scale 11", 132, 112, 11, {}, {}, 1, "Invalid GPU text layout"},
      {"width 8193", 8193, 112, 1, {}, {}, 1, "Invalid GPU text layout"},
      {"not a multiple of the scale", 129, 112, 2, {}, {}, 1, "Invalid GPU text layout"},
      {"reference 2049", 128, 112, 2, {2049, 56}, {}, 1, "Invalid GPU text layout"},
      {"convergence below 1", 128, 112, 2, {}, {}, 0.5f, "Invalid GPU text layout"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(projection.enqueue_text(device(), commands, frame, c.width, c.height, c.scale,
                                      kTextTag, 0, c.convergence, c.reference, c.jitter),
              nullptr)
        << c.name;
    EXPECT_EQ(projection.status(), c.status) << c.name;
  }
  // The size and scale match those of drawn cases, 128 x 112 at scale 2, so the 257 cells are what
  // gets refused; the layer test draws 40.
  auto many = text_frame(random, 257, 0, 0, 400, 100);
  EXPECT_EQ(projection.enqueue_text(device(), commands, many, 128, 112, 2, kTextTag, 0, 1, {}, {}),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid GPU text layout");
  SDL_CancelGPUCommandBuffer(commands);
}

}  // namespace
}  // namespace zorvane::render
