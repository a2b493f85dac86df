// SMAA on the GPU against the CPU reference of the suite (smaa_reference.h), within 1 per channel
// (the GPU filters bilinearly with 8-bit weights): staircases, a one-pixel diagonal line, a
// text-like pattern and a random tagged frame at each quality, with both tag layouts. Also the
// tag rule, the edge rules (checked on the edge stage alone), the refusals and the fresh start.
#include "render/gpu/effects/gpu_smaa.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/effects/smaa_shader.h"
#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/render/gpu/effects/smaa_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

// SDL fixes a texture's usage when it is created, so these flags must cover each way the pass
// reads the picture: through a sampler and as a read-only storage texture.
constexpr SDL_GPUTextureUsageFlags kSmaaInputUsage =
    SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ;

// A picture with its layer tags, one byte each.
struct TaggedPicture {
  // Row-major and tightly packed: pixel (x, y) has index k = y * width + x, its colour at rgba[4 *
  // k] and its tag at tags[k]. Code that replaces the vectors must keep 4 * width * height colour
  // bytes and width * height tags.
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> tags;

  TaggedPicture(uint32_t w, uint32_t h, std::array<uint8_t, 4> fill = {0, 0, 0, 255})
      : width(w), height(h), tags(size_t{w} * h, 0) {
    for (size_t k = 0; k < tags.size(); ++k) rgba.insert(rgba.end(), fill.begin(), fill.end());
  }
  // Sets the tag along with the colour, so painting a pixel again without a tag resets it to 0.
  // There is no bounds check: an x past the width lands in the next row.
  void paint(uint32_t x, uint32_t y, std::array<uint8_t, 4> colour, uint8_t tag = 0) {
    const size_t k = size_t{y} * width + x;
    std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<ptrdiff_t>(4 * k));
    tags[k] = tag;
  }
  // The tags as the GPU reads them: packed pixel words (tag in bits 8-15, other bits noise) or
  // a byte plane four to a word.
  std::vector<uint32_t> tag_words(bool packed) const {
    // The plane rounds up to whole words, with zeros in the unused bytes: 8 pixels take 2 words
    // and 9 take 3. The packed layout takes one word per pixel.
    std::vector<uint32_t> words(packed ? tags.size() : (tags.size() + 3) / 4, 0);
    for (size_t k = 0; k < tags.size(); ++k) {
      if (packed) {
        // The filler around the tag changes from pixel to pixel, so a shader that reads other bits
        // than 8-15 gets wrong tags. Pixel 1 with tag 1 becomes 0x79B101A5: 0xA5 at the bottom,
        // the tag above it, and the low half of the multiplied index on top.
        words[k] = 0xA5u | uint32_t{tags[k]} << 8 | static_cast<uint32_t>(k * 2654435761u) << 16;
      } else {
        words[k / 4] |= uint32_t{tags[k]} << (8 * (k % 4));
      }
    }
    return words;
  }
  test::SmaaInput input(uint32_t quality) const { return {width, height, rgba, tags, quality}; }
};

constexpr std::array<uint8_t, 4> kWhite{255, 255, 255, 255};

// A picture on the GPU: its texture and its tags in one layout.
struct GpuPicture {
  testing::TestGpuTexture input;
  testing::TestGpuBuffer tags;

  // The buffer is sized from the same packing that is uploaded below, so both calls must get the
  // same `packed`. A 40 x 20 picture needs 3200 bytes as pixel words and 800 as a byte plane.
  GpuPicture(SDL_GPUDevice* device, const TaggedPicture& picture, bool packed)
      : input(device, kSmaaInputUsage, picture.width, picture.height),
        tags(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
             static_cast<uint32_t>(picture.tag_words(packed).size() * 4)) {
    testing::upload_to_gpu_texture(device, input.get(), picture.width, picture.height,
                                   picture.rgba);
    const std::vector<uint32_t> words = picture.tag_words(packed);
    testing::upload_to_gpu(device, tags.get(),
                           {reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4});
  }
};

// A black and white staircase with steps `step` pixels long: long orthogonal lines with
// crossing edges at both ends.
TaggedPicture staircase(uint32_t width, uint32_t height, uint32_t step) {
  TaggedPicture picture(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The white part grows by half of `step` per row, in integer division. With step 5 the first
      // rows hold 2, 5, 7 and 10 white pixels, so runs of 2 and 3 alternate; with step 2 each row
      // adds one pixel, which gives a 45 degree border.
      if (x < (y + 1) * step / 2) picture.paint(x, y, kWhite);
    }
  }
  return picture;
}

TaggedPicture diagonal_line(uint32_t size) {
  TaggedPicture picture(size, size, {20, 30, 40, 255});
  // Runs up to the right and stays two pixels clear of the frame: with size 24 from (2, 21) to
  // (21, 2). Writing the bound as k + 2 < size keeps the unsigned arithmetic from wrapping for
  // tiny sizes.
  for (uint32_t k = 2; k + 2 < size; ++k) picture.paint(k, size - 1 - k, {230, 220, 200, 255});
  return picture;
}

// Strokes of glyphs: bars, corners and diagonal strokes one or two pixels wide, in two inks.
TaggedPicture text_like() {
  TaggedPicture picture(40, 20, {16, 16, 48, 255});
  const std::array<uint8_t, 4> ink{240, 232, 96, 255}, grey{150, 150, 170, 255};
  for (uint32_t glyph = 0; glyph < 5; ++glyph) {
    // Glyphs stand 8 pixels apart. The last one starts at x = 34 and its leg reaches x = 39, the
    // last column of the picture, so a wider glyph or a sixth one needs a wider picture.
    const uint32_t x0 = 2 + glyph * 8;
    const auto& colour = glyph % 2 == 0 ? ink : grey;
    for (uint32_t y = 3; y < 16; ++y) picture.paint(x0, y, colour);                      // stem
    for (uint32_t x = x0; x < x0 + 5; ++x) picture.paint(x, 3, colour);                  // top bar
    for (uint32_t x = x0; x < x0 + 4 - glyph % 2; ++x) picture.paint(x, 9, colour);      // middle
    // The k / 3 term bends the stroke: the rows are 11, 12, 13, 13, 14, so the diagonal is broken
    // by a flat run of two pixels.
    for (uint32_t k = 0; k < 5; ++k) picture.paint(x0 + 1 + k, 11 + k - k / 3, colour);  // leg
  }
  return picture;
}

class GpuSmaaTest : public testing::GpuDeviceTest {
 protected:
  // One pass object serves all tests of this fixture, although GoogleTest builds a new fixture for
  // each. Every run therefore starts from the state that earlier sizes, qualities and even a
  // release have left behind.
  static GpuSmaa& smaa() {
    static GpuSmaa shared;
    return shared;
  }

  // Runs the pass and reads its output back; empty on failure.
  std::vector<uint8_t> gpu_smaa(const TaggedPicture& picture, uint32_t quality, bool packed) {
    const GpuPicture gpu(device(), picture, packed);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* output = smaa().enqueue(device(), commands, gpu.input.get(), gpu.tags.get(),
                                  picture.width, picture.height, quality, packed);
    // Submitted before the output is checked, because SDL wants an acquired command buffer
    // submitted or cancelled even if the pass refused. Waiting here also means the GPU is done
    // with the picture and the output before the readback, and before `gpu` is destroyed.
    testing::submit_and_wait(device(), commands);
    // EXPECT with an early return stands in for ASSERT, which GoogleTest allows only in functions
    // returning void.
    EXPECT_NE(output, nullptr) << smaa().status();
    if (output == nullptr) return {};
    EXPECT_EQ(smaa().status(), "SMAA three passes encoded");
    return testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(output), picture.width,
                                     picture.height);
  }

  void expect_parity(const TaggedPicture& picture, const char* name) {
    for (uint32_t quality = 1; quality <= 3; ++quality) {
      // Computed once per quality, since the tag layout exists only on the GPU side. Both layouts
      // must match this one result, which makes six GPU runs per picture.
      const std::vector<uint8_t> expected = test::smaa_reference(picture.input(quality));
      for (const bool packed : {true, false}) {
        SCOPED_TRACE(std::string(name) + " quality " + std::to_string(quality) +
                     (packed ? " packed words" : " byte plane"));
        const std::vector<uint8_t> gpu = gpu_smaa(picture, quality, packed);
        EXPECT_EQ(test::pixel_difference(expected, gpu, picture.width, 1), "");
      }
    }
  }
};

TEST_F(GpuSmaaTest, MatchesTheReferenceOnLinesDiagonalsAndText) {
  const TaggedPicture stairs = staircase(48, 24, 5);
  // Parity would also hold if the pass and the reference both left the picture as it was, so this
  // run first shows that quality 2 changes pixels.
  std::vector<uint8_t> blurred = gpu_smaa(stairs, 2, true);
  EXPECT_NE(blurred, stairs.rgba) << "a staircase must be smoothed";
  expect_parity(stairs, "staircase");
  expect_parity(staircase(32, 32, 2), "steep staircase");
  expect_parity(diagonal_line(24), "one-pixel diagonal line");
  expect_parity(text_like(), "text");
}

TEST_F(GpuSmaaTest, MatchesTheReferenceOnARandomTaggedFrame) {
  const test::RgbaFrame frame = test::random_frame(40, 24, 1, 74);
  TaggedPicture picture(40, 24);
  // Replaces the constructor's black picture and zero tags. The frame has the same 40 x 24 size,
  // so the vectors keep the 3840 colour bytes and 960 tags that the size implies.
  picture.rgba = frame.rgba;
  picture.tags = frame.frame.layer_tags;
  expect_parity(picture, "random frame");
}

TEST_F(GpuSmaaTest, ProtectedPixelsKeepTheirExactColourAndAlpha) {
  TaggedPicture picture = staircase(32, 16, 3);
  // The fixed seed gives the same picture on every run: the standard defines the output of
  // mt19937, and the braced colour list below is evaluated from left to right.
  std::mt19937 random(5);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const uint8_t tag = static_cast<uint8_t>(random() % 6);
      // About half of the pixels get a protected tag with a random colour and alpha. A draw of 0,
      // 3 or 5 leaves the staircase pixel and its tag 0 in place, so tags 3 and 5 do not occur in
      // this picture.
      if (tag == 1 || tag == 2 || tag == 4) {
        picture.paint(x, y,
                      {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                       static_cast<uint8_t>(random()), static_cast<uint8_t>(random())},
                      tag);
      }
    }
  }
  for (const bool packed : {true, false}) {
    const std::vector<uint8_t> out = gpu_smaa(picture, 3, packed);
    // A failed run returns an empty vector, so the size must be asserted before the loop indexes
    // into it.
    ASSERT_EQ(out.size(), picture.rgba.size());
    for (size_t k = 0; k < picture.tags.size(); ++k) {
      const uint8_t tag = picture.tags[k];
      if (tag != 1 && tag != 2 && tag != 4) continue;
      for (size_t c = 0; c < 4; ++c) {
        // Compared exactly, not within 1 as in the parity tests: a protected pixel has to come
        // through unfiltered, alpha included.
        ASSERT_EQ(out[4 * k + c], picture.rgba[4 * k + c]) << "pixel " << k << " tag " << int{tag};
      }
    }
  }
}

TEST_F(GpuSmaaTest, ALoneHudPixelLeavesItsNeighboursAlone) {
  // A bright pixel on black: as world content its neighbours blend with it; as HUD nothing
  // changes, since no pixel finds an edge towards it.
  TaggedPicture picture(12, 12);
  picture.paint(5, 5, kWhite, 0);
  EXPECT_NE(gpu_smaa(picture, 3, true), picture.rgba);
  // Repaints the same pixel, so the tag is the only change from the run above. The whole frame
  // must then come back bit for bit.
  picture.paint(5, 5, kWhite, 1);
  EXPECT_EQ(gpu_smaa(picture, 3, true), picture.rgba);
}

TEST_F(GpuSmaaTest, RefusesBadInputsAndItsOwnTextures) {
  testing::TestGpuTexture input(device(), kSmaaInputUsage, 8, 8);
  // 256 bytes hold exactly one packed word for each of the 8 x 8 pixels.
  testing::TestGpuBuffer tags(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 256);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  struct Case {
    const char* name;
    uint32_t width, height, quality;
    bool with_tags = true;
  };
  // 65537 x 65537 wraps to 131073 in 32-bit arithmetic, so a check on the product of the sides
  // could mistake it for a modest size.
  const Case cases[] = {
      {"quality 0", 8, 8, 0},    {"quality 4", 8, 8, 4},   {"65537 x 65537", 65537, 65537, 2},
      {"8193 wide", 8193, 8, 2}, {"zero height", 8, 0, 2}, {"no tag buffer", 8, 8, 2, false},
  };
  for (const Case& c : cases) {
    // The refused calls share a command buffer with the valid call after the loop, so a refusal
    // must leave it fit for recording.
    EXPECT_EQ(smaa().enqueue(device(), commands, input.get(), c.with_tags ? tags.get() : nullptr,
                             c.width, c.height, c.quality, true),
              nullptr)
        << c.name;
    EXPECT_EQ(smaa().status(), "Invalid SMAA inputs") << c.name;
  }
  void* output = smaa().enqueue(device(), commands, input.get(), tags.get(), 8, 8, 1, true);
  ASSERT_NE(output, nullptr) << smaa().status();
  // Feeds the pass its own output, which it would otherwise read and write within the same
  // recording.
  EXPECT_EQ(smaa().enqueue(device(), commands, output, tags.get(), 8, 8, 1, true), nullptr);
  EXPECT_EQ(smaa().status(), "Aliased SMAA input");
  testing::submit_and_wait(device(), commands);

  // The recorded work was submitted and waited for above, so nothing on the GPU still uses the
  // objects released here. The next enqueue, inside gpu_smaa, has to build them again.
  smaa().release_device();
  EXPECT_EQ(smaa().status(), "SMAA not initialized");
  const TaggedPicture picture = diagonal_line(16);
  EXPECT_EQ(test::pixel_difference(test::smaa_reference(picture.input(3)),
                                   gpu_smaa(picture, 3, false), 16, 1),
            "")
      << "after release the pass starts again";
}

// ---- The edge stage alone: the shader's stage 0 recorded as the pass records it.

class SmaaEdgeStageTest : public testing::GpuDeviceTest {
 protected:
  // The stage's pipeline and sampler, bound to the device so that its end releases them.
  struct StageObjects {
    SDL_GPUComputePipeline* pipeline = nullptr;
    SDL_GPUSampler* sampler = nullptr;
    // The callback captures `this`, so the object must stay at one address; the static in
    // objects() sees to that. Clearing the pointers makes the next objects() call build both
    // again.
    DeviceBinding binding{[this](SDL_GPUDevice* bound) {
      SDL_ReleaseGPUComputePipeline(bound, pipeline);
      SDL_ReleaseGPUSampler(bound, sampler);
      pipeline = nullptr;
      sampler = nullptr;
    }};
    ~StageObjects() { binding.release(); }
  };

  StageObjects& objects() {
    static StageObjects shared;
    if (shared.pipeline == nullptr) {
      // Bound before anything is created, so that the release callback is tied to the device that
      // owns the pipeline and the sampler.
      shared.binding.bind(device());
      shared.pipeline = make_compute_pipeline(device(), smaa_shader::blobs(), "smaa", "no format");
      // Zeroed settings mean nearest filtering in SDL, so a sample at a texel's centre returns
      // that texel unmixed.
      const SDL_GPUSamplerCreateInfo info{};
      shared.sampler = SDL_CreateGPUSampler(device(), &info);
    }
    return shared;
  }

  // Per pixel (left edge, top edge), 0 or 1.
  std::vector<uint8_t> gpu_edges(const TaggedPicture& picture, uint32_t quality, bool packed) {
    const GpuPicture gpu(device(), picture, packed);
    testing::TestGpuTexture edges(
        device(), SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE,
        picture.width, picture.height);

    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    // The order must match the shader's uniform block: size, stage 0, quality, tag layout. The
    // three values not listed are zero.
    const uint32_t settings[8] = {picture.width, picture.height, 0, quality, packed ? 1u : 0u};
    SDL_PushGPUComputeUniformData(commands, 0, settings, sizeof(settings));
    SDL_GPUStorageTextureReadWriteBinding written{};
    written.texture = edges.get();
    SDL_GPUComputePass* pass = SDL_BeginGPUComputePass(commands, &written, 1, nullptr, 0);
    SDL_BindGPUComputePipeline(pass, objects().pipeline);
    SDL_GPUTextureSamplerBinding sampled[5];
    // Each of the five sampler slots needs a valid texture even when a stage has no use for it, so
    // the picture fills them all.
    for (auto& binding : sampled) binding = {gpu.input.get(), objects().sampler};
    SDL_BindGPUComputeSamplers(pass, 0, sampled, 5);
    SDL_GPUBuffer* tag_buffer = gpu.tags.get();
    SDL_BindGPUComputeStorageBuffers(pass, 0, &tag_buffer, 1);
    // Rounds up to whole groups of 8 x 8 pixels so that the last columns and rows are covered: a
    // width of 10 takes 2 groups.
    SDL_DispatchGPUCompute(pass, (picture.width + 7) / 8, (picture.height + 7) / 8, 1);
    SDL_EndGPUComputePass(pass);
    testing::submit_and_wait(device(), commands);
    const std::vector<uint8_t> texels =
        testing::read_gpu_texture(device(), edges.get(), picture.width, picture.height);
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 3 < texels.size(); k += 4) {
      // Integer division turns 255 into 1 and anything lower into 0. Keeping two bytes per pixel
      // gives the layout of smaa_reference_edges, so the vectors compare directly.
      out.push_back(texels[k] / 255);
      out.push_back(texels[k + 1] / 255);
    }
    return out;
  }

  static size_t edge_count(const std::vector<uint8_t>& edges) {
    return static_cast<size_t>(std::count(edges.begin(), edges.end(), 1));
  }
};

TEST_F(SmaaEdgeStageTest, NoEdgesOnTheFramesBorderOrTowardsProtectedPixels) {
  // Column 0 and row 0 differ from their neighbours, and a HUD pixel stands in the middle.
  TaggedPicture picture(10, 8, {40, 40, 40, 255});
  for (uint32_t y = 0; y < 8; ++y) picture.paint(0, y, kWhite);
  for (uint32_t x = 0; x < 10; ++x) picture.paint(x, 0, kWhite);
  picture.paint(5, 4, kWhite, 1);
  picture.paint(7, 2, kWhite, 0);  // a world pixel, for contrast
  for (const bool packed : {true, false}) {
    const std::vector<uint8_t> edges = gpu_edges(picture, 2, packed);
    // Asserted first, because equality with the reference also proves the size that the lookups
    // below rely on.
    ASSERT_EQ(edges, test::smaa_reference_edges(picture.input(2)));
    const auto left = [&](uint32_t x, uint32_t y) { return edges[2 * (size_t{y} * 10 + x)]; };
    const auto top = [&](uint32_t x, uint32_t y) { return edges[2 * (size_t{y} * 10 + x) + 1]; };
    for (uint32_t y = 0; y < 8; ++y) EXPECT_EQ(left(0, y), 0) << "column 0, row " << y;
    for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(top(x, 0), 0) << "row 0, column " << x;
    EXPECT_EQ(left(1, 3), 1) << "the edge right of column 0 is found";
    EXPECT_EQ(left(5, 4) + top(5, 4), 0) << "the HUD pixel";
    EXPECT_EQ(left(6, 4), 0) << "right of the HUD pixel";
    EXPECT_EQ(top(5, 5), 0) << "below the HUD pixel";
    EXPECT_EQ(left(8, 2), 1) << "right of the world pixel";
    EXPECT_EQ(top(7, 3), 1) << "below the world pixel";
  }
}

TEST_F(SmaaEdgeStageTest, QualityOneFindsFewerEdgesOnARamp) {
  // Steps of 30 / 255 (about 0.118): above the medium threshold, below the low one.
  TaggedPicture picture(32, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // Bands four pixels wide run diagonally and rise from 0 to 210. At x + y = 32 the level
      // drops back to 0, a difference of about 0.82 that passes the low threshold too, so quality
      // 1 still finds 14 edges: left and top on seven pixels.
      const auto level = static_cast<uint8_t>(30 * ((x + y) / 4 % 8));
      picture.paint(x, y, {level, level, level, 255});
    }
  }
  const std::vector<uint8_t> low = gpu_edges(picture, 1, true);
  const std::vector<uint8_t> medium = gpu_edges(picture, 2, true);
  EXPECT_EQ(low, test::smaa_reference_edges(picture.input(1)));
  EXPECT_EQ(medium, test::smaa_reference_edges(picture.input(2)));
  EXPECT_LT(edge_count(low), edge_count(medium));
  EXPECT_EQ(edge_count(gpu_edges(picture, 3, true)), edge_count(medium)) << "same threshold";
}

TEST_F(SmaaEdgeStageTest, ByteTagsOfPixelFiveComeFromWordOne) {
  // Pixel 5 stands out; its tag is byte 1 of word 1 in the plane.
  TaggedPicture picture(8, 1, {30, 30, 30, 255});
  picture.paint(5, 0, kWhite, 0);
  const std::vector<uint8_t> world = gpu_edges(picture, 2, false);
  EXPECT_EQ(world[2 * 5], 1) << "pixel 5's left edge as world";
  EXPECT_EQ(world[2 * 6], 1) << "pixel 6's left edge as world";
  // Changes the tag alone. If the shader took it from another word or byte it would read 0, and
  // both edges found above would remain.
  picture.tags[5] = 1;
  EXPECT_EQ(picture.tag_words(false)[1], 0x100U);
  const std::vector<uint8_t> hud = gpu_edges(picture, 2, false);
  EXPECT_EQ(hud[2 * 5], 0) << "pixel 5 as HUD";
  EXPECT_EQ(hud[2 * 6], 0) << "pixel 6, right of the HUD pixel";
  EXPECT_EQ(hud, test::smaa_reference_edges(picture.input(2)));
}

}  // namespace
}  // namespace zorvane::render
