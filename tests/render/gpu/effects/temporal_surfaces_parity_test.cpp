// GPU temporal surface alignment against the CPU reference (temporal_aa_reference.h), exactly
// (the pass copies words and records): at the source's size and at other sizes, with jitter;
// the choice of the nearest world surface among the bilinear taps, the stripped words of HUD
// pixels and disagreeing surfaces, the target record and the refusals.
#include "render/gpu/effects/gpu_temporal_surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/render/gpu/effects/temporal_aa_reference.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

// Bits 16 to 23, the surface index, and bit 24, the surface bit. Palette, tag, coverage and bits
// 27 and 28 survive the stripping.
constexpr uint32_t kStrippedBits = 0x01FF0000u;

// A source frame: world pixels of mixed tags whose surface records agree with their words or
// not (index mismatch, no surface bit, a NaN component, w <= 0), HUD and background pixels,
// depths with ties, and pixels without depth.
test::SurfaceFrame surface_fixture(uint32_t width, uint32_t height) {
  test::SurfaceFrame frame{width, height, {}, {}, {}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (uint32_t k = 0; k < width * height; ++k) {
    const uint32_t h = test::fixture_hash(k + 101);
    const uint32_t palette = h & 0xFF;
    // Two picks in sixteen give tags 1 (HUD) and 2 (background). The other fourteen index the
    // table by their remainder: pick 4 gives tag 0 and pick 7 gives tag 5.
    const uint32_t pick = (h >> 8) % 16;
    const uint32_t tag = pick == 0   ? 1
                         : pick == 1 ? 2
                                     : std::array<uint32_t, 4>{0, 3, 4, 5}[pick % 4];
    // Starts as an agreeing surface: index equal to palette, surface bit set, finite components
    // and w from 1 to 5. The switch below then breaks one of these conditions in half of its eight
    // cases.
    uint32_t surface_index = palette;
    uint32_t flags = test::kWordSurface;
    std::array<float, 4> surface{float(h % 97) / 7.0f, -float(h % 13), 0.5f, 1.0f + float(h % 5)};
    switch ((h >> 12) % 8) {
      case 0:
        // Flipping one bit guarantees a mismatch for any palette and stays within 8 bits: 0x25
        // becomes 0x35.
        surface_index = palette ^ 0x10;
        break;
      case 1:
        // The index still equals the palette, so only the missing surface bit can make this pixel
        // disagree.
        flags = 0;
        break;
      case 2:
        surface[1] = nan;
        break;
      case 3:
        // Covers both the boundary, w = 0, and a negative w.
        surface[3] = (h & 0x100) != 0 ? 0.0f : -2.0f;
        break;
      default:
        break;
    }
    // The index goes in bits 16 to 23: palette 0x25, tag 3 and a matching index give 0x01250325.
    frame.words.push_back(test::composed_word(tag, flags | (surface_index << 16), palette));
    frame.surfaces.push_back(surface);
    float depth = 5.0f + float((h >> 16) % 6);  // few values: ties
    // Zero and NaN are the two forms of a pixel without depth, each in about one pixel of eleven.
    if ((h >> 20) % 11 == 0) depth = 0.0f;
    if ((h >> 20) % 11 == 1) depth = nan;
    frame.depth.push_back(depth);
  }
  return frame;
}

// The final frame's words at the target size: mostly world, with HUD pixels carrying surface
// bits (to be stripped) and background pixels with and without bit 27.
std::vector<uint32_t> protected_fixture(uint32_t width, uint32_t height) {
  // The caller passes the target's size, not the source's, since these words belong to the final
  // frame.
  std::vector<uint32_t> words;
  for (uint32_t k = 0; k < width * height; ++k) {
    const uint32_t h = test::fixture_hash(k + 9001);
    const uint32_t pick = h % 10;
    // The index is drawn separately from the palette, so these bits need not describe a valid
    // surface; they are there to be stripped.
    const uint32_t surface = test::kWordSurface | ((h >> 8) & 0xFF) << 16;
    if (pick == 0) {
      words.push_back(test::composed_word(1, surface, h >> 24));
    } else if (pick == 1) {
      words.push_back(
          test::composed_word(2, surface | ((h & 0x400) != 0 ? test::kWordFlag27 : 0), h >> 24));
    } else {
      // World words carry no surface bits, so any found in the aligned result must have come from
      // the source frame.
      words.push_back(test::composed_word(0, 0, h >> 24));
    }
  }
  return words;
}

// The source on the GPU as a composed frame.
struct GpuSurfaceSource {
  // Filled with one constant byte, because the tests compare only this texture's handle, never its
  // contents.
  std::unique_ptr<testing::TestGpuTexture> texture;
  std::unique_ptr<testing::TestGpuBuffer> words;
  std::unique_ptr<testing::TestGpuBuffer> surfaces;
  std::unique_ptr<testing::TestGpuBuffer> depth;
  // Holds a copy of the surface records in a buffer of its own. The distinct handle lets a mix-up
  // of motion and surfaces in the target record show.
  std::unique_ptr<testing::TestGpuBuffer> motion;
  // Borrows the handles above, so it must stay the last member, to be initialised after them, and
  // must not outlive this object.
  GpuCompositeOutput output;

  GpuSurfaceSource(SDL_GPUDevice* device, const test::SurfaceFrame& frame)
      : texture(test::upload_texture(device, frame.width, frame.height,
                                     std::vector<uint8_t>(4 * frame.words.size(), 77))),
        words(test::upload_storage(device, test::byte_view(frame.words))),
        surfaces(test::upload_storage(device, test::byte_view(frame.surfaces))),
        depth(test::upload_storage(device, test::byte_view(frame.depth))),
        motion(test::upload_storage(device, test::byte_view(frame.surfaces))),
        output{device,      texture->get(), words->get(), surfaces->get(),
               frame.width, frame.height,   depth->get(), motion->get()} {}
};

class GpuTemporalSurfacesTest : public testing::GpuDeviceTest {
 protected:
  // Shared by the tests of this class, so the target buffers and the status carry over from one
  // call to the next.
  static GpuTemporalSurfaces& surfaces() {
    static GpuTemporalSurfaces shared;
    return shared;
  }

  // Aligns `frame` to `size` and reads the target back; false on failure.
  bool align(const test::SurfaceFrame& frame, const std::vector<uint32_t>& protected_words,
             std::array<float, 2> jitter, std::array<uint32_t, 2> size, test::AlignedSurfaces& out,
             GpuCompositeOutput* record = nullptr) {
    // Lives until align returns, past the wait and the readback, because the recorded pass reads
    // its buffers when it runs.
    const GpuSurfaceSource source(device(), frame);
    const auto protected_buffer = test::upload_storage(device(), test::byte_view(protected_words));
    GpuCompositeOutput target;
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const bool ok =
        surfaces().enqueue(commands, source.output, protected_buffer->get(), jitter, target, size);
    // Waits before the readback below and runs on failure too, since the command buffer has to be
    // finished either way.
    testing::submit_and_wait(device(), commands);
    // Filled before the failure return, so a caller sees the record of a refused call as well. The
    // source's handles in it belong to objects destroyed when align returns; afterwards only the
    // sizes are fit for use.
    if (record != nullptr) *record = target;
    if (!ok) return false;
    EXPECT_EQ(surfaces().status(), "Temporal surfaces aligned");
    // Taken from the target, because a requested size of (0, 0) is replaced by the source's.
    const uint32_t count = target.width * target.height;
    out.words = testing::read_gpu_words<uint32_t>(device(), target.pixels, count);
    out.surfaces = testing::read_gpu_words<std::array<float, 4>>(device(), target.surfaces, count);
    if (record != nullptr) {
      // The record's own fields, against the source's.
      EXPECT_EQ(record->device, source.output.device);
      // Texture, depth and motion are passed on by handle when the sizes match. At another size
      // they would not fit the target's pixels, so the record holds null instead.
      const bool same = target.width == frame.width && target.height == frame.height;
      EXPECT_EQ(record->texture, same ? source.output.texture : nullptr);
      EXPECT_EQ(record->geometry_depth, same ? source.output.geometry_depth : nullptr);
      EXPECT_EQ(record->motion, same ? source.output.motion : nullptr);
    }
    return true;
  }
};

TEST_F(GpuTemporalSurfacesTest, MatchTheReferenceExactly) {
  struct Case {
    const char* name;
    uint32_t source_width, source_height;
    std::array<uint32_t, 2> size;  // (0, 0): the source's
    std::array<float, 2> jitter;
  };
  const Case cases[] = {
      {"source size", 16, 16, {0, 0}, {0.3f, -0.4f}},
      {"source size given, jitter at the limits", 16, 12, {16, 12}, {-1.0f, 1.0f}},
      {"larger", 16, 16, {24, 20}, {0.5f, 0.25f}},
      {"smaller, no jitter", 20, 16, {8, 12}, {0.0f, 0.0f}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const test::SurfaceFrame frame = surface_fixture(row.source_width, row.source_height);
    // A zero width stands for both axes, so the height is then taken from the source too.
    const uint32_t width = row.size[0] == 0 ? row.source_width : row.size[0];
    const uint32_t height = row.size[0] == 0 ? row.source_height : row.size[1];
    // Made at the target's size: the pass takes one protected word for each target pixel.
    const std::vector<uint32_t> protected_words = protected_fixture(width, height);
    test::AlignedSurfaces gpu;
    GpuCompositeOutput record;
    ASSERT_TRUE(align(frame, protected_words, row.jitter, row.size, gpu, &record))
        << surfaces().status();
    EXPECT_EQ(record.width, width);
    EXPECT_EQ(record.height, height);
    const test::AlignedSurfaces expected =
        test::temporal_surfaces(frame, protected_words, row.jitter, width, height);
    EXPECT_EQ(gpu.words, expected.words);
    // Compared bit for bit, so even the sign of a zero counts: the fixture's -float(h % 13) yields
    // -0.0 when the remainder is 0.
    EXPECT_EQ(test::float_difference(test::flat_floats(expected.surfaces),
                                     test::flat_floats(gpu.surfaces), width, 4),
              "");
  }
}

TEST_F(GpuTemporalSurfacesTest, AWorldPixelTakesTheNearestTapAndTiesGoToTheHeavierOne) {
  // Four pixels in a row, each its own surface; the jitter puts pixel 1's position between
  // pixels 1 (weight 0.75) and 2 (weight 0.25).
  test::SurfaceFrame frame{4, 1, {}, {}, {}};
  for (uint32_t x = 0; x < 4; ++x) {
    // Index and palette are both x + 1, so each surface agrees with its word and no two pixels
    // share one.
    frame.words.push_back(test::composed_word(0, test::kWordSurface | (x + 1) << 16, x + 1));
    // The first component is the pixel's own column, which tells the check below which record was
    // copied.
    frame.surfaces.push_back({float(x), 0, 0, 1});
  }
  // World words with palette 0 and no surface bits, so a copied source word cannot be mistaken for
  // the final frame's own.
  const std::vector<uint32_t> protected_words(4, test::composed_word(0));
  struct Case {
    const char* name;
    std::array<float, 4> depth;
    uint32_t tag_of_pixel_2;
    uint32_t taken;  // the source pixel target pixel 1 takes
  };
  // In the last two rows pixel 2 would win on depth, 0 or 4 against 6, if it were allowed to
  // compete. Missing depth and the background tag each have to rule it out before depths are
  // compared.
  const Case cases[] = {
      {"equal depth: the heavier tap", {5, 5, 5, 5}, 0, 1},
      {"the nearer tap", {5, 5, 4, 5}, 0, 2},
      {"a tap without depth does not compete", {5, 6, 0, 5}, 0, 1},
      {"a background tap does not compete", {5, 6, 4, 5}, 2, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    frame.depth.assign(row.depth.begin(), row.depth.end());
    // Rewritten for each row, because the tag set by one row would otherwise remain in the shared
    // frame.
    frame.words[2] = test::composed_word(row.tag_of_pixel_2, test::kWordSurface | 3u << 16, 3);
    test::AlignedSurfaces gpu;
    ASSERT_TRUE(align(frame, protected_words, {0.25f, 0.0f}, {0, 0}, gpu));
    // The whole source word is taken, palette and tag included, not just its surface bits.
    EXPECT_EQ(gpu.words[1], frame.words[row.taken]);
    EXPECT_EQ(gpu.surfaces[1][0], float(row.taken));
  }
}

TEST_F(GpuTemporalSurfacesTest, HudPixelsAndDisagreeingSurfacesLoseTheirSurfaceBits) {
  test::SurfaceFrame frame{3, 1, {}, {}, {5, 5, 5}};
  // Packs to 0x01090309, with index and palette both 9. The mismatched word is 0x01080309, and
  // stripping leaves 0x00000309.
  const uint32_t agreeing = test::composed_word(3, test::kWordSurface | 9u << 16, 9);
  const uint32_t mismatched = test::composed_word(3, test::kWordSurface | 8u << 16, 9);
  frame.words = {agreeing, mismatched, agreeing};
  frame.surfaces = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, -1}};
  // Its index equals its palette, so the HUD tag alone is the reason for stripping: 0x01420142
  // becomes 0x00000142.
  const uint32_t hud = test::composed_word(1, test::kWordSurface | 0x42u << 16, 0x42);
  const std::vector<uint32_t> protected_words{test::composed_word(0), test::composed_word(0), hud};
  test::AlignedSurfaces gpu;
  // Without jitter and at the source's size, each target pixel falls exactly on its own source
  // pixel, so no neighbour takes part.
  ASSERT_TRUE(align(frame, protected_words, {0, 0}, {0, 0}, gpu));
  EXPECT_EQ(gpu.words[0], agreeing);
  EXPECT_EQ(gpu.surfaces[0], (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(gpu.words[1], mismatched & ~kStrippedBits);
  // The record is cleared along with the bits, so no stale surface stays beside a stripped word.
  EXPECT_EQ(gpu.surfaces[1], (std::array<float, 4>{}));
  EXPECT_EQ(gpu.words[2], hud & ~kStrippedBits) << "the final frame's HUD word, stripped";
  EXPECT_EQ(gpu.surfaces[2], (std::array<float, 4>{}));
}

TEST_F(GpuTemporalSurfacesTest, RefusesBadInputsAndItsOwnBuffers) {
  const test::SurfaceFrame frame = surface_fixture(8, 8);
  const GpuSurfaceSource source(device(), frame);
  const auto protected_buffer =
      test::upload_storage(device(), test::byte_view(protected_fixture(8, 8)));
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const auto refused = [&](const GpuCompositeOutput& input, void* protected_pixels,
                           std::array<float, 2> jitter, std::array<uint32_t, 2> size) {
    // Starts with a nonzero width, so the comparison below proves that a refusal resets the target
    // instead of leaving it alone.
    GpuCompositeOutput target{.width = 99};
    const bool ok = surfaces().enqueue(commands, input, protected_pixels, jitter, target, size);
    EXPECT_EQ(target, GpuCompositeOutput{}) << "the target is zeroed";
    return !ok;
  };
  // Jitter may reach 1 in either direction, as the parity cases use, so 1.5 is out of range.
  EXPECT_TRUE(refused(source.output, protected_buffer->get(), {1.5f, 0}, {0, 0}));
  EXPECT_EQ(surfaces().status(), "Invalid temporal surface inputs");
  EXPECT_TRUE(refused(source.output, protected_buffer->get(),
                      {std::numeric_limits<float>::infinity(), 0}, {0, 0}));
  EXPECT_TRUE(refused(source.output, nullptr, {0, 0}, {0, 0}));
  GpuCompositeOutput no_depth = source.output;
  no_depth.geometry_depth = nullptr;
  EXPECT_TRUE(refused(no_depth, protected_buffer->get(), {0, 0}, {0, 0}));
  // Only 65544 pixels, so the side limit of 8192 is what refuses it.
  EXPECT_TRUE(refused(source.output, protected_buffer->get(), {0, 0}, {8193, 8}));
  EXPECT_EQ(surfaces().status(), "Invalid temporal surface inputs");

  GpuCompositeOutput aligned;
  // A successful call comes first, to obtain the object's own buffers for the two aliasing checks.
  ASSERT_TRUE(
      surfaces().enqueue(commands, source.output, protected_buffer->get(), {0, 0}, aligned, {0, 0}))
      << surfaces().status();
  EXPECT_TRUE(refused(source.output, aligned.pixels, {0, 0}, {0, 0}));
  EXPECT_EQ(surfaces().status(), "Aliased temporal surface inputs");
  // Aligned at the source's size, this record also carries texture, depth and motion. It is a
  // complete input, so aliasing is the only ground for refusing it.
  EXPECT_TRUE(refused(aligned, protected_buffer->get(), {0, 0}, {0, 0}));
  EXPECT_EQ(surfaces().status(), "Aliased temporal surface inputs");
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
