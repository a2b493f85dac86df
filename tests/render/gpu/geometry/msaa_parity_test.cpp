// The MSAA coverage and resolve pass on hand-built clipped faces: interiors resolve to the face
// colour the single-sample raster draws, edges to the mean of the covered and open samples, a
// sample on an edge two triangles share belongs to exactly one, transparent texels let the face
// behind show, and the argument, continuation and size rules. Tolerance: 1 per 8-bit channel
// (one float resolve).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_msaa.h"
#include "tests/render/gpu/geometry/msaa_kit.h"
#include "tests/render/gpu/geometry/msaa_reference.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::MsaaFace;
using testing::MsaaRun;
using testing::MsaaScene;
using testing::palette_rgba;
using testing::pixel_at;
using testing::plain_face;
using testing::run_msaa;
using testing::UploadedBuffer;

// No palette colour equals the backdrop: red 10 belongs to index 10 alone, whose green is 245, not
// 20.
constexpr std::array<uint8_t, 4> kBackdrop{10, 20, 30, 255};
constexpr uint32_t kFaceColour = 40;

// "" when every channel is within 1, else both colours.
std::string colour_difference(std::array<uint8_t, 4> expected, std::array<uint8_t, 4> actual) {
  // Stops at the first channel off by 2 or more; the text then gives all four channels of both
  // colours.
  for (size_t c = 0; c < 4; ++c) {
    if (std::abs(int{expected[c]} - int{actual[c]}) > 1) {
      std::string text = "expected";
      for (uint8_t v : expected) text += " " + std::to_string(v);
      text += ", got";
      for (uint8_t v : actual) text += " " + std::to_string(v);
      return text;
    }
  }
  return "";
}

std::vector<uint8_t> reference_msaa_backdrop(uint32_t width, uint32_t height) {
  // What a target holds when no face draws on it, used to show that a reference picture is not
  // just background.
  std::vector<uint8_t> picture(size_t{width} * height * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = kBackdrop[i % 4];
  return picture;
}

std::array<uint8_t, 4> mean_colour(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b) {
  std::array<uint8_t, 4> mean{};
  // Rounds halves up, in int arithmetic so the sum cannot wrap at 255: colour 40 and the backdrop
  // give (40 + 10 + 1) / 2 = 25 in red and (215 + 20 + 1) / 2 = 118 in green.
  for (size_t c = 0; c < 4; ++c) mean[c] = static_cast<uint8_t>((a[c] + b[c] + 1) / 2);
  return mean;
}

class MsaaPass : public zorvane::testing::GpuDeviceTest {};

// Every primitive code and face form, one fixture each, over a 32 x 32 target.
struct MsaaFixture {
  const char* name;
  MsaaScene scene;
};

// A five-cornered polygon, three triangles as a fan, with fractional corners so that its edges cut
// through pixels. The untextured fixtures pass their form flags in scroll_y; the textured one
// overwrites that field with a scroll of 3.
MsaaFace flagged_face(uint32_t flags) {
  MsaaFace face =
      plain_face({{3.25f, 2.5f}, {27.5f, 6.75f}, {24.125f, 28.5f}, {9.5f, 25.25f}, {2.75f, 14.0f}},
                 kFaceColour);
  face.material.scroll_y = flags;
  return face;
}

// Eight 32 x 32 texels of a checker pattern with transparent cells, starting at byte 0.
std::vector<uint8_t> checker_texels() {
  std::vector<uint8_t> texels(32 * 32);
  for (uint32_t v = 0; v < 32; ++v) {
    // Cells are 4 texels square and hold 0, 2 or 4: texel (4, 0) is (1 + 0) % 3 * 2 = 2, and texel
    // (4, 8) is (1 + 2) % 3 * 2 = 0, a transparent one.
    for (uint32_t u = 0; u < 32; ++u) texels[v * 32 + u] = ((u / 4 + v / 4) % 3) * 2;
  }
  return texels;
}

std::vector<MsaaFixture> msaa_fixtures() {
  // Faces are listed back to front, so where a plain face comes first it shows wherever the tested
  // face is open.
  std::vector<MsaaFixture> fixtures;
  auto add = [&](const char* name, std::vector<MsaaFace> faces) {
    MsaaFixture fixture{name, {}};
    fixture.scene.faces = std::move(faces);
    fixtures.push_back(std::move(fixture));
    // The pointer holds only until the next add, whose push_back may move the fixtures, so callers
    // finish their scene at once.
    return &fixtures.back().scene;
  };
  MsaaFace dithered = flagged_face(0);
  // odd has to differ from even, or the dither pattern could not be seen; plain_face had set both
  // to 40.
  dithered.material.odd = 99;
  dithered.material.dither = 1;
  add("dithered fan over a plain face",
      {plain_face({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 7), dithered});
  add("outline", {flagged_face(2)});
  add("interior only", {flagged_face(1)});
  add("row ends", {flagged_face(4)});
  add("left band", {flagged_face(1u << 16)});
  MsaaFace wave = flagged_face(1u << 17);
  wave.material.du = 3;
  wave.material.dv = 5;
  add("wave", {wave});
  MsaaFace line;
  // A line face has two vertices and no fan. Its thickness belongs to the scene, not the face,
  // hence the change through the returned pointer.
  line.kind = 1;
  line.vertices = {{4.5f, 27.0f, 0, 0}, {28.0f, 3.25f, 0, 0}};
  line.material.even = 60;
  MsaaScene* thick = add("line, thickness 3", {line});
  thick->line_thickness = 3;
  MsaaFace sprite;
  sprite.kind = 2;
  sprite.vertices = {{15.5f, 16.25f, 512.0f, 0}};
  sprite.material.textured = 1;
  sprite.material.u_mask = 31;
  sprite.material.v_mask = 31;
  sprite.material.colour_base = 20;
  add("sprite", {sprite})->texels = checker_texels();
  MsaaFace textured = flagged_face(0);
  textured.material.textured = 1;
  textured.material.u_mask = 31;
  textured.material.v_mask = 31;
  textured.material.scroll_x = 5;
  textured.material.scroll_y = 3;
  textured.material.colour_base = 100;
  // u reaches 27.5 * 1.5 = 41.25 and v reaches 40 - 2.5 = 37.5, both beyond the masks' 31, so the
  // texture has to wrap even before the scroll. Both are linear in x and y, so the triangles of
  // the fan agree along their shared edges.
  for (auto& vertex : textured.vertices) {
    vertex[2] = vertex[0] * 1.5f;
    vertex[3] = 40.0f - vertex[1];
  }
  add("textured, scrolled", {plain_face({{0, 0}, {32, 0}, {32, 32}}, 3), textured})->texels =
      checker_texels();
  MsaaScene* scaled =
      add("integer corners at scale 2", {plain_face({{2, 1}, {13, 3}, {11, 14}, {1, 9}}, 120)});
  // Makes clipped_words store the corners as integers. Times 2 they reach x = 26 and y = 28, still
  // inside the 32 x 32 target.
  scaled->fractional = false;
  scaled->scale = {2.0f, 2.0f};
  // A coverage-mask face: planes of 32 rows of 4 bytes, the pixel plane then one per sample.
  MsaaFace masked = flagged_face(1u << 18);
  MsaaScene* mask = add("coverage masks", {plain_face({{0, 0}, {32, 0}, {0, 32}}, 3), masked});
  // Offset 0, rows of 4 bytes, 32 rows a plane and 4 sample planes; 4 bytes give one bit to each
  // of the 32 pixels in a row.
  mask->mask_layout = {0, 4, 32, 4};
  // 2 faces x 5 planes x 32 rows x 4 bytes = 1,280 bytes. The plain face takes up its planes too,
  // so the masked one starts at word 160; its pixel plane is left at zero.
  mask->texels.assign(2 * 5 * 32 * 4, 0);
  for (uint32_t plane = 1; plane <= 4; ++plane) {
    for (uint32_t row = 0; row < 32; ++row) {
      // The pattern shifts with the row, repeating after 16, and differs between planes, so that
      // reading the wrong plane would change the coverage. Plane 1, row 0 is 0x0000FFFF ^
      // 0x01010101 = 0x0101FEFE; plane 4, row 31 fills the last 4 bytes, from 1,276.
      const uint32_t bits = (0xFFFFu << (row % 16)) ^ (plane * 0x01010101u);
      std::memcpy(&mask->texels[(5 * 32 + plane * 32 + row) * 4], &bits, 4);
    }
  }
  return fixtures;
}

TEST_F(MsaaPass, EveryFaceFormMatchesTheReference) {
  // Compares the pass with the reference built from the same scene, first by the kind each face
  // packs to and then pixel by pixel, so a packing error can be told from a coverage error.
  for (const MsaaFixture& fixture : msaa_fixtures()) {
    for (uint32_t samples : {4u, 8u}) {
      SCOPED_TRACE(std::string(fixture.name) + ", " + std::to_string(samples) + " samples");
      const MsaaRun run = run_msaa(device(), fixture.scene, 32, 32, samples, kBackdrop, false);
      // Has to end the test: pixel_at would turn an empty target into transparent black and report
      // pixel differences instead of the failed stage.
      ASSERT_FALSE(run.target.empty()) << run.pack_status << " / " << run.status;
      EXPECT_EQ(run.kinds, testing::reference_pack(fixture.scene).kinds);
      const std::vector<uint8_t> expected =
          testing::reference_msaa(fixture.scene, 32, 32, samples, kBackdrop);
      // Counts all mismatches but describes only the first, so a wholly wrong picture gives one
      // message and not 1,024.
      int differing = 0;
      std::string first;
      for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
          const std::string difference =
              colour_difference(pixel_at(expected, 32, x, y), pixel_at(run.target, 32, x, y));
          if (difference.empty()) continue;
          if (differing++ == 0) {
            first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + difference;
          }
        }
      }
      EXPECT_EQ(differing, 0) << "first: " << first;
      // Something of the face was drawn.
      EXPECT_NE(expected, reference_msaa_backdrop(32, 32));
    }
  }
}

TEST_F(MsaaPass, InteriorsTakeTheFaceColourAndHalfCoveredEdgesTheMean) {
  for (uint32_t samples : {2u, 4u, 8u}) {
    SCOPED_TRACE("samples " + std::to_string(samples));
    MsaaScene scene;
    // The left edge at x = 8.5 splits the samples of column 8 in halves at every count.
    scene.faces.push_back(plain_face({{8.5f, 0}, {20, 0}, {20, 16}, {8.5f, 16}}, kFaceColour));
    const MsaaRun run = run_msaa(device(), scene, 24, 16, samples, kBackdrop, false);
    ASSERT_FALSE(run.target.empty()) << run.pack_status << " / " << run.status;
    // A polygon that packs reads back as kind 1, not as the clip kind 0 it went in with; kind 0 is
    // what a face without vertices packs to.
    EXPECT_EQ(run.kinds, std::vector<uint32_t>{1});
    int differing = 0;
    std::string first;
    // Rows 0 and 15, which touch the top and bottom edges, are left out.
    for (uint32_t y = 1; y < 15; ++y) {
      for (uint32_t x = 0; x < 24; ++x) {
        std::array<uint8_t, 4> expected = kBackdrop;
        // Half face {40, 215, 200} and half backdrop {10, 20, 30} make {25, 118, 115}. Column 20
        // stays backdrop because the face ends at its left side.
        if (x == 8) expected = mean_colour(palette_rgba(kFaceColour), kBackdrop);
        if (x > 8 && x < 20) expected = palette_rgba(kFaceColour);
        const std::string difference = colour_difference(expected, pixel_at(run.target, 24, x, y));
        if (difference.empty()) continue;
        if (differing++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
        if (differing == 1) first += difference;
      }
    }
    EXPECT_EQ(differing, 0) << "first: " << first;
  }
}

// Whether each retained sample holds the face's colour rather than the backdrop's.
std::vector<bool> covered_samples(const MsaaRun& run, const MsaaRun& full_cover) {
  // A sample is a pair of words and both must match. The comparison holds only when both runs draw
  // the same colour, and full_cover needs retained samples, which the caller asserts beforehand.
  std::vector<bool> covered(run.samples.size() / 2);
  // Sample 0 of pixel (0, 0) of the reference lies inside its face.
  for (size_t s = 0; s < covered.size(); ++s) {
    covered[s] = run.samples[2 * s] == full_cover.samples[0] &&
                 run.samples[2 * s + 1] == full_cover.samples[1];
  }
  return covered;
}

TEST_F(MsaaPass, ASampleOnASharedEdgeIsCoveredExactlyOnce) {
  // The two triangles are drawn in separate runs: they have the same colour, so one picture of
  // both could not tell a sample covered twice from one covered once.
  struct Case {
    const char* name;
    uint32_t samples;
    std::vector<std::array<float, 2>> quad;  // its fan shares the edge from corner 1 to 3
  };
  const Case cases[] = {
      // Sample 0 of 2 lies at (x + 0.75, y + 0.75): on the diagonal for every x = y.
      {"diagonal, 2 samples", 2, {{0, 0}, {16, 0}, {16, 16}, {0, 16}}},
      // Sample 3 of 4 lies at x + 0.625: on the vertical edge x = 8.625.
      {"vertical, 4 samples", 4, {{8.625f, 0}, {16, 8}, {8.625f, 16}, {0, 8}}},
  };
  MsaaScene inside;
  inside.faces.push_back(plain_face({{-4, -4}, {4, -4}, {4, 4}}, kFaceColour));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Supplies the two words a covered sample holds. Retain is needed in each run here, since
    // run_msaa leaves samples empty without it.
    const MsaaRun full = run_msaa(device(), inside, 16, 16, c.samples, kBackdrop, true);
    ASSERT_FALSE(full.samples.empty()) << full.status;
    MsaaScene first;
    // Triangles 0-1-2 and 0-2-3 share the edge between quad[0] and quad[2]: (0, 0) to (16, 16) in
    // the first case, the line x = 8.625 in the second.
    first.faces.push_back(plain_face({c.quad[0], c.quad[1], c.quad[2]}, kFaceColour));
    MsaaScene second;
    second.faces.push_back(plain_face({c.quad[0], c.quad[2], c.quad[3]}, kFaceColour));
    const std::vector<bool> a =
        covered_samples(run_msaa(device(), first, 16, 16, c.samples, kBackdrop, true), full);
    const std::vector<bool> b =
        covered_samples(run_msaa(device(), second, 16, 16, c.samples, kBackdrop, true), full);
    ASSERT_EQ(a.size(), size_t{16 * 16 * c.samples});
    ASSERT_EQ(b.size(), a.size());
    int on_edge = 0;
    for (size_t s = 0; s < a.size(); ++s) {
      EXPECT_FALSE(a[s] && b[s]) << "sample " << s << " covered twice";
      // Samples are stored pixel by pixel, row by row. With 2 samples, s = 34 is sample 0 of pixel
      // 17, at (1, 1) on the diagonal; with 4, s = 35 is sample 3 of pixel 8, at (8, 0) on the
      // vertical edge.
      const uint32_t pixel = static_cast<uint32_t>(s / c.samples);
      const uint32_t x = pixel % 16;
      const uint32_t y = pixel / 16;
      const bool edge = c.samples == 2 ? (x == y && s % 2 == 0) : (x == 8 && s % 4 == 3);
      // Away from the edge a sample may lie outside the quad, so staying open is wrong only on it.
      if (!edge) continue;
      ++on_edge;
      EXPECT_TRUE(a[s] || b[s]) << "sample " << s << " on the shared edge left open";
    }
    // One edge sample for each of the 16 rows, so the loop cannot pass by having checked nothing.
    EXPECT_EQ(on_edge, 16);
  }
}

TEST_F(MsaaPass, ATransparentTexelShowsTheFaceBehind) {
  MsaaScene scene;
  scene.faces.push_back(plain_face({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, 5));
  // In front: an 8 x 8 texture, columns 0-3 transparent, 4-7 texel 3, mapped one texel a pixel.
  MsaaFace textured;
  for (const auto& corner : std::vector<std::array<float, 2>>{{0, 0}, {16, 0}, {16, 16}, {0, 16}}) {
    textured.vertices.push_back({corner[0], corner[1], corner[0], corner[1]});
  }
  // u and v follow x and y up to 16, so the masks of 7 repeat the 8 x 8 tile twice each way.
  textured.material.textured = 1;
  textured.material.u_mask = 7;
  textured.material.v_mask = 7;
  textured.material.colour_base = 10;
  scene.faces.push_back(textured);
  // resize fills with 0, the transparent texel, which leaves columns 0-3 open.
  scene.texels.resize(64);
  for (uint32_t v = 0; v < 8; ++v) {
    for (uint32_t u = 4; u < 8; ++u) scene.texels[v * 8 + u] = 3;
  }
  const MsaaRun run = run_msaa(device(), scene, 16, 16, 4, kBackdrop, false);
  ASSERT_FALSE(run.target.empty()) << run.pack_status << " / " << run.status;
  for (uint32_t y = 1; y < 15; ++y) {
    for (uint32_t x = 1; x < 15; ++x) {
      if (x % 8 == 0 || x % 8 == 7 || x % 8 == 3 || x % 8 == 4) continue;  // texel edges
      // Texel 3 on base 10 is colour 13: x = 9 is column 1 and shows the face behind, x = 13 is
      // column 5 and shows 13.
      const uint32_t colour = (x % 8) < 4 ? 5 : 13;
      EXPECT_EQ(colour_difference(palette_rgba(colour), pixel_at(run.target, 16, x, y)), "")
          << "(" << x << ", " << y << ")";
    }
  }
}

// The pass reads texels as whole words and the palette by its entries: a texel buffer of 6
// stated bytes has one word, and an index past the palette's entries is transparent black.
TEST_F(MsaaPass, ShortTexelAndPaletteBuffersAreReadOnlyWithinTheirSizes) {
  struct ShortCase {
    std::string name;
    uint32_t stated_texel_bytes;
    uint32_t palette_entries;
    uint32_t colour;  // of the plain face
    bool textured;
    std::array<uint8_t, 4> expected;
  };
  // A face whose colour lies past the palette still covers its pixels, so the result is {0, 0, 0,
  // 0} and not the backdrop. A texel out of reach counts as transparent instead and lets the
  // backdrop through.
  const std::array<uint8_t, 4> transparent{0, 0, 0, 0};
  const ShortCase cases[] = {
      {"texel in the second word of 8 bytes", 8, 256, 0, true, palette_rgba(13)},
      {"texel in the partial second word of 6 bytes", 6, 256, 0, true, kBackdrop},
      {"colour 200 of 256 entries", 8, 256, 200, false, palette_rgba(200)},
      {"colour 200 of 100 entries", 8, 100, 200, false, transparent},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.name);
    MsaaScene scene;
    MsaaFace face = plain_face({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, c.colour);
    if (c.textured) {
      for (std::array<float, 4>& vertex : face.vertices) vertex[2] = vertex[3] = 0;
      face.material.textured = 1;
      // With u and v at 0 throughout, each sample reads byte 4, the first of the second word. 8
      // stated bytes give two words and texel 3; 6 / 4 gives one word, so byte 4 is out of reach
      // although it is below 6.
      face.material.texture_offset = 4;
      face.material.colour_base = 10;
    }
    scene.faces.push_back(face);
    // The buffers hold more than the short cases state: 8 bytes here and 256 palette entries in
    // run_msaa. A read past the stated size would therefore return colour 13 or 200 and fail the
    // check.
    scene.texels = {0, 0, 0, 0, 3, 3, 3, 3};
    scene.stated_texel_bytes = c.stated_texel_bytes;
    scene.palette_entries = c.palette_entries;
    const MsaaRun run = run_msaa(device(), scene, 16, 16, 4, kBackdrop, false);
    ASSERT_FALSE(run.target.empty()) << run.pack_status << " / " << run.status;
    // One pixel is enough, as the face has a single colour and covers the whole target.
    EXPECT_EQ(colour_difference(c.expected, pixel_at(run.target, 16, 8, 8)), "");
  }
}

// `bytes` zero bytes, for buffers whose contents do not matter.
std::vector<uint8_t> zeros(size_t bytes) {
  return std::vector<uint8_t>(bytes, 0);
}

// The buffers and textures one argument-rule case needs.
struct MsaaInputs {
  // The vectors behind data() are temporaries that die once their member is initialised, so
  // UploadedBuffer has to take the bytes in its constructor. The 128 zeroed triangles match the
  // capacity the calls below state.
  explicit MsaaInputs(SDL_GPUDevice* device)
      : palette(device, testing::msaa_palette().data(), 256 * 4),
        triangles(device, zeros(128 * sizeof(MsaaTriangle)).data(), 128 * sizeof(MsaaTriangle)),
        layer_pixels(device, zeros(64 * 64 * 4).data(), 64 * 64 * 4),
        background(device, SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, 64, 64) {}
  UploadedBuffer palette;
  UploadedBuffer triangles;
  UploadedBuffer layer_pixels;
  zorvane::testing::TestGpuTexture background;
};

TEST_F(MsaaPass, ContinuationsFollowTheirRules) {
  // The rules are checked through return values, status() and sample_output(); no picture is read.
  // Later steps build on the state earlier ones leave in the pass, so their order is part of the
  // test.
  GpuMsaa& msaa = testing::shared_msaa();
  MsaaInputs in(device());
  SDL_GPUDevice* d = device();
  const GpuMsaaLayer layer{in.layer_pixels.get(), nullptr, 0, 0};
  // Differs from the first layer only in the last field, which makes it resolve-only.
  const GpuMsaaLayer resolve_layer{in.layer_pixels.get(), nullptr, 0, 1};
  testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
    // Retained indexed samples of 8 x 8 at 4 samples (2,048 bytes).
    ASSERT_NE(msaa.enqueue(d, commands, nullptr, in.triangles.get(), in.palette.get(), 8, 8, 128, 4,
                           nullptr, true, nullptr, 0, false, &layer),
              nullptr)
        << msaa.status();
    // This is a copy, so it still describes the 8 x 8 samples after a refused call has emptied the
    // pass's own record, and the cases below can go on using it.
    const GpuMsaaSamples held = msaa.sample_output();
    EXPECT_EQ(held.sample_count, 4u);
    EXPECT_TRUE(held.indexed);
    struct Case {
      const char* name;
      uint32_t width;
      uint32_t height;
      GpuMsaaSamples previous;
      bool retain;
      const GpuMsaaLayer* layer;
      const char* status;
    };
    // Same size, count and flag as the held samples but another buffer, so that only the ownership
    // rule can refuse it.
    GpuMsaaSamples foreign = held;
    foreign.samples = in.triangles.get();
    const Case cases[] = {
        {"other dimensions", 16, 8, held, true, &layer, "Mismatched MSAA continuation samples"},
        {"own samples without retain", 8, 8, held, false, &layer,
         "Aliased MSAA continuation samples"},
        {"resolve from samples not owned", 8, 8, foreign, true, &resolve_layer,
         "MSAA resolve requires owned indexed samples"},
        {"in place", 8, 8, held, true, &layer, "MSAA coverage and resolve encoded"},
    };
    // The accepted case comes last and shows that the three refusals before it left the 8 x 8
    // buffer and target fit to continue in.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      msaa.enqueue(d, commands, nullptr, in.triangles.get(), in.palette.get(), c.width, c.height,
                   128, 4, &c.previous, c.retain, nullptr, 0, false, c.layer);
      EXPECT_EQ(msaa.status(), c.status);
    }
    // A resolve-only layer needs samples to resolve.
    EXPECT_EQ(msaa.enqueue(d, commands, nullptr, in.triangles.get(), in.palette.get(), 8, 8, 128, 4,
                           nullptr, true, nullptr, 0, false, &resolve_layer),
              nullptr);
    EXPECT_EQ(msaa.status(), "MSAA resolve requires owned indexed samples");
    // 16 x 4 at 4 samples keeps the 2,048-byte buffer but not the 8 x 8 target: the record of
    // the 8 x 8 samples is stale.
    ASSERT_NE(msaa.enqueue(d, commands, nullptr, in.triangles.get(), in.palette.get(), 16, 4, 128,
                           4, nullptr, true, nullptr, 0, false, &layer),
              nullptr);
    // Both shapes have 64 pixels, hence the equal byte count. Setting the record back to 8 x 8
    // takes it past the dimension check, which would answer "Mismatched", so the stale check is
    // the one reached.
    GpuMsaaSamples stale = msaa.sample_output();
    stale.width = 8;
    stale.height = 8;
    EXPECT_EQ(msaa.enqueue(d, commands, nullptr, in.triangles.get(), in.palette.get(), 8, 8, 128, 4,
                           &stale, true, nullptr, 0, false, &layer),
              nullptr);
    EXPECT_EQ(msaa.status(), "Stale in-place MSAA continuation samples");
    EXPECT_EQ(msaa.sample_output().sample_count, 0u) << "a failed call retains nothing";
    // Without retain nothing is left to resolve.
    ASSERT_NE(msaa.enqueue(d, commands, in.background.get(), in.triangles.get(), in.palette.get(),
                           8, 8, 128, 4, nullptr, false, nullptr, 0, true, nullptr),
              nullptr);
    // The last enqueue succeeded but dropped its samples, so resolving has to fail even though a
    // target was drawn.
    EXPECT_EQ(msaa.resolve_scene(commands, in.palette.get()), nullptr);
    EXPECT_EQ(msaa.status(), "No retained indexed MSAA coverage");
  });
}

TEST_F(MsaaPass, SizesAndCountsAtTheirLimits) {
  GpuMsaa& msaa = testing::shared_msaa();
  MsaaInputs in(device());
  SDL_GPUDevice* d = device();
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t samples;
    bool retain;
    const char* status;
  };
  const Case cases[] = {
      {"8,192 wide", 8192, 4, false, "MSAA coverage and resolve encoded"},
      {"8,193 wide", 8193, 4, false, "Invalid MSAA inputs"},
      {"3 samples", 8, 3, false, "Invalid MSAA inputs"},
      {"8 samples", 8, 8, false, "MSAA coverage and resolve encoded"},
      // 2,560 x 2,240 x 4 samples x 8 bytes = 183,500,800 bytes: past one storage binding.
      {"retained past a binding", 2560, 4, true, "MSAA sample allocation exceeds buffer limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the 2,560 case needs its height, to exceed the byte limit; one row is enough for the
    // others and keeps them small.
    const uint32_t height = c.width == 2560 ? 2240 : 1;
    testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
      msaa.enqueue(d, commands, in.background.get(), in.triangles.get(), in.palette.get(), c.width,
                   height, 128, c.samples, nullptr, c.retain, nullptr, 0, true, nullptr);
    });
    EXPECT_EQ(msaa.status(), c.status);
  }
  // 2,048 x 2,048 x 4 samples x 8 bytes is exactly 134,217,728, and the limit itself is allowed.
  // One more row adds 65,536 bytes and throws.
  EXPECT_EQ(msaa_sample_buffer_bytes(2048, 2048, 4, true), 128u << 20);
  // Without retain the size does not follow the picture: 16 bytes, at dimensions that are refused
  // when retained.
  EXPECT_EQ(msaa_sample_buffer_bytes(2560, 2240, 4, false), 16u);
  EXPECT_THROW(msaa_sample_buffer_bytes(2048, 2049, 4, true), std::length_error);
  // 8,192 x 8,192 x 8 samples x 8 bytes is 2^32, which is 0 in 32 bits, so the product has to be
  // taken wider to be refused.
  EXPECT_THROW(msaa_sample_buffer_bytes(8192, 8192, 8, true), std::length_error);
}

TEST_F(MsaaPass, FaceCountsAndMaskLayouts) {
  GpuMsaa& msaa = testing::shared_msaa();
  SDL_GPUDevice* d = device();
  // Headers with no vertices: every face packs to kind 0.
  const UploadedBuffer clipped(d, zeros(size_t{16385} * 129 * 16).data(), size_t{16385} * 129 * 16);
  // Both buffers have room for 16,385 faces, one past the count limit, so one pair serves all the
  // cases.
  const UploadedBuffer materials(d, zeros(size_t{16385} * 96).data(), size_t{16385} * 96);
  struct Case {
    const char* name;
    uint32_t faces;
    GpuMsaaMaskLayout layout;
    const char* status;
  };
  // 201,326,592 / 16,384 is 12,288 bytes a face, so 10,922 faces need 134,209,536 of the
  // 134,217,728 bytes and one more would not fit. The layout fields are offset, row stride in
  // bytes, rows and mask samples.
  const Case cases[] = {
      {"10,922 faces fill one binding", 10922, {}, "MSAA clipped faces packed resident"},
      // The Part's 16,384 faces are 201 MB of records: more than one storage binding holds.
      {"16,384 faces",
       16384,
       {},
       "MSAA coverage records needs 201326592 bytes, more than one storage binding holds "
       "(134217728)"},
      {"16,385 faces", 16385, {}, "Invalid MSAA clipped-face inputs"},
      {"masks for 4 samples", 64, {0, 32, 240, 4}, "MSAA clipped faces packed resident"},
      {"3 mask samples", 64, {0, 32, 240, 3}, "Invalid MSAA repeated-row mask layout"},
      {"a stride not of words", 64, {0, 30, 240, 4}, "Invalid MSAA repeated-row mask layout"},
      {"an offset without masks", 64, {4, 0, 0, 0}, "Invalid MSAA repeated-row mask layout"},
      // 8,192 rows x 64 faces x 2^15 bytes x 9 planes is 9 x 2^34: 0 in 32 bits.
      {"a product past 32 bits",
       64,
       {0, 1u << 15, 8192, 8},
       "Invalid MSAA repeated-row mask layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
      msaa.pack_faces(d, commands, clipped.get(), materials.get(), nullptr, c.faces, c.faces, false,
                      {1, 1}, nullptr, 1, c.layout);
    });
    EXPECT_EQ(msaa.status(), c.status);
  }
}

TEST_F(MsaaPass, AnInvalidFaceShowsTheLayerInstead) {
  GpuMsaa& msaa = testing::shared_msaa();
  SDL_GPUDevice* d = device();
  // run_msaa takes no layer, so this test packs and enqueues by hand. One face that fails to pack
  // sends the whole picture to the layer: the second face is valid and covers the target, yet
  // colour 9 is expected nowhere.
  MsaaScene scene;
  MsaaFace bad = plain_face({{0, 0}, {8, 0}, {8, 8}}, kFaceColour);
  bad.material.textured = 3;  // no face packs with this
  scene.faces.push_back(bad);
  scene.faces.push_back(plain_face({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, 9));
  const std::vector<uint32_t> words = testing::clipped_words(scene);
  const RasterCommand materials[] = {scene.faces[0].material, scene.faces[1].material};
  std::vector<uint32_t> pixels(64, 0);
  // A word with bit 26 set shows the colour in its low byte, and 0 shows nothing. Bit 31 adds a
  // second colour from bits 8 to 15, mixed half and half; pixel 1 is free for it because the loop
  // writes multiples of 3.
  for (uint32_t i = 0; i < 64; i += 3) pixels[i] = (1u << 26) | 77;
  pixels[1] = (1u << 26) | (1u << 31) | 77 | (33u << 8);
  const UploadedBuffer clipped(d, words.data(), words.size() * 4);
  const UploadedBuffer material_buffer(d, materials, sizeof(materials));
  const UploadedBuffer palette(d, testing::msaa_palette().data(), 256 * 4);
  const UploadedBuffer layer_pixels(d, pixels.data(), pixels.size() * 4);
  SDL_GPUTexture* target = nullptr;
  testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
    const GpuMsaaFaces packed = msaa.pack_faces(d, commands, clipped.get(), material_buffer.get(),
                                                nullptr, 2, 2, true, {1, 1}, nullptr, 1, {});
    ASSERT_NE(packed.triangles, nullptr) << msaa.status();
    // The packed kinds and their count of 2 go in with the layer, as they carry which faces failed
    // to pack. The capacity of 256 triangles below is 128 for each face.
    const GpuMsaaLayer layer{layer_pixels.get(), packed.kinds, 2, 0};
    target = msaa.enqueue(d, commands, nullptr, packed.triangles, palette.get(), 8, 8, 256, 4,
                          nullptr, true, nullptr, 0, true, &layer);
    ASSERT_NE(target, nullptr) << msaa.status();
  });
  // An ASSERT inside the lambda leaves only the lambda, so target is checked again before it is
  // read.
  ASSERT_NE(target, nullptr);
  const std::vector<uint8_t> drawn = zorvane::testing::read_gpu_texture(d, target, 8, 8);
  for (uint32_t i = 0; i < 64; ++i) {
    std::array<uint8_t, 4> expected{};
    if (i % 3 == 0) expected = palette_rgba(77);
    // {77, 178, 33, 255} and {33, 222, 197, 255} average to {55, 200, 115, 255}.
    if (i == 1) expected = mean_colour(palette_rgba(77), palette_rgba(33));
    EXPECT_EQ(colour_difference(expected, pixel_at(drawn, 8, i % 8, i / 8)), "") << "pixel " << i;
  }
  // The retained indexed samples resolve again to the same picture.
  std::vector<uint8_t> resolved;
  testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
    // Works from the samples that enqueue kept because retain was true, and writes into the same
    // texture, which is why drawn had to be read beforehand.
    SDL_GPUTexture* again = msaa.resolve_scene(commands, palette.get());
    ASSERT_EQ(again, target) << msaa.status();
  });
  resolved = zorvane::testing::read_gpu_texture(d, target, 8, 8);
  EXPECT_EQ(resolved, drawn);
}

TEST_F(MsaaPass, AnInPlaceContinuationLeavesUncoveredPixelsAlone) {
  GpuMsaa& msaa = testing::shared_msaa();
  SDL_GPUDevice* d = device();
  const UploadedBuffer palette(d, testing::msaa_palette().data(), 256 * 4);
  // An all-zero layer leaves uncovered pixels transparent black.
  const std::vector<uint32_t> no_pixels(16 * 16, 0);
  const UploadedBuffer layer_pixels(d, no_pixels.data(), no_pixels.size() * 4);
  // Draws `face` over the held indexed samples (none at first) and returns the picture.
  auto draw = [&](const MsaaFace& face, bool continued) {
    MsaaScene scene;
    scene.faces.push_back(face);
    const std::vector<uint32_t> words = testing::clipped_words(scene);
    // These buffers belong to one draw and have to live until submit_and_wait returns.
    const UploadedBuffer clipped(d, words.data(), words.size() * 4);
    const UploadedBuffer materials(d, &face.material, sizeof(RasterCommand));
    SDL_GPUTexture* target = nullptr;
    testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
      const GpuMsaaFaces packed = msaa.pack_faces(d, commands, clipped.get(), materials.get(),
                                                  nullptr, 1, 1, true, {1, 1}, nullptr, 1, {});
      ASSERT_NE(packed.triangles, nullptr) << msaa.status();
      const GpuMsaaLayer layer{layer_pixels.get(), packed.kinds, 1, 0};
      // Fetched before enqueue replaces the record. On the first draw it may stem from an earlier
      // test, and it is not passed on.
      const GpuMsaaSamples held = msaa.sample_output();
      target = msaa.enqueue(d, commands, nullptr, packed.triangles, palette.get(), 16, 16, 128, 4,
                            continued ? &held : nullptr, true, nullptr, 0, true, &layer);
      ASSERT_NE(target, nullptr) << msaa.status();
    });
    // Both are read back at once because the next draw continues in this same buffer; left_samples
    // has to be what it held before that.
    const GpuMsaaSamples held = msaa.sample_output();
    return std::make_pair(
        zorvane::testing::read_gpu_texture(d, target, 16, 16),
        zorvane::testing::read_gpu_words<uint32_t>(d, held.samples, 16 * 16 * 4 * 2));
  };
  // The first face fills the left half and the second, drawn over it, the top half. That leaves
  // the bottom left quarter to colour 5 and the bottom right one to neither.
  const auto [left, left_samples] = draw(plain_face({{0, 0}, {8, 0}, {8, 16}, {0, 16}}, 5), false);
  const auto [both, both_samples] = draw(plain_face({{0, 0}, {16, 0}, {16, 8}, {0, 8}}, 9), true);
  ASSERT_EQ(left_samples.size(), both_samples.size());
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      if (y == 7 || y == 8) continue;  // the second face's edge
      // Eight words a pixel, 4 samples of 2 words: pixel (3, 12) starts at (12 * 16 + 3) * 8 =
      // 1,560.
      const size_t first = (size_t{y} * 16 + x) * 8;
      const std::vector<uint32_t> before(left_samples.begin() + first,
                                         left_samples.begin() + first + 8);
      const std::vector<uint32_t> after(both_samples.begin() + first,
                                        both_samples.begin() + first + 8);
      if (y < 7) {
        EXPECT_EQ(colour_difference(palette_rgba(9), pixel_at(both, 16, x, y)), "")
            << "(" << x << ", " << y << ")";
        // An indexed sample keeps the palette index, here with bit 16 set, and not a resolved
        // colour.
        EXPECT_EQ(after[0], (1u << 16) | 9) << "(" << x << ", " << y << ")";
      } else {
        // Exact equality, without the tolerance of 1: the second face does not reach these pixels,
        // so neither their samples nor their resolved colour may move at all.
        EXPECT_EQ(pixel_at(both, 16, x, y), pixel_at(left, 16, x, y))
            << "(" << x << ", " << y << ")";
        EXPECT_EQ(after, before) << "(" << x << ", " << y << ")";
      }
    }
  }
  // The first face shows below the second.
  EXPECT_EQ(colour_difference(palette_rgba(5), pixel_at(both, 16, 3, 12)), "");
  EXPECT_EQ(pixel_at(both, 16, 12, 12), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zorvane::render
