// The colour warp stages against the software renderer: the descriptors against its generator
// (render/software/colour_warp.h:ColourWarp::next, drawn once per visible face in painting
// order), the resolved colours against its colour decision
// (render/software/face_colour.cpp:face_material) for the same descriptors, the expansion's
// records, the reflection form's face lookup, and the limits of the settings and tables.
// Tolerance: none (integer stages).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_colour_warp.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/software/colour_warp.h"
#include "render/software/face_colour.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;
using zorvane::testing::read_gpu_words;

using WarpWords = std::array<uint32_t, 4>;
// 24 words are the 96 bytes per face that the demo shapes' test copies from the packed materials.
constexpr uint32_t kWarpTestCommandWords = 24;

// The painter and reflection forms each keep their own object, so the buffers and status of one
// are not replaced by calls on the other.
GpuColourWarp& painter_warp() {
  static GpuColourWarp warp;
  return warp;
}

GpuColourWarp& reflection_warp() {
  static GpuColourWarp warp;
  return warp;
}

// One draw's warp input, kept on the CPU: every face a polygon of `corners_per_face` corners.
struct WarpFixture {
  std::vector<assets::Face> faces;
  // Words are first corner, corner count, index into `visibility`, and flags. A corner holds
  // vertex, u, v and a spare 0.
  std::vector<WarpWords> polygons;
  std::vector<WarpWords> corners;
  std::vector<uint32_t> materials;  // kWarpTestCommandWords per face
  std::vector<std::array<int32_t, 4>> normals;
  std::vector<uint32_t> visibility;
  std::vector<uint32_t> ordered;
  // The number of valid entries in `ordered`, then a status; a status other than 0 marks the order
  // as unusable.
  std::array<uint32_t, 2> traversal{};
  std::vector<uint8_t> diffuse = std::vector<uint8_t>(kWarpDiffuseBytes);
  std::vector<uint8_t> depth_colours = std::vector<uint8_t>(kWarpDepthColourBytes);
  PackedWarpTextures textures;

  // Everything is drawn from one generator in a fixed sequence, so adding or moving a draw changes
  // all the values after it.
  WarpFixture(uint32_t face_count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> normal(-32768, 32767);
    for (uint32_t f = 0; f < face_count; ++f) {
      assets::Face face;
      face.normal_x = normal(random);
      face.normal_y = normal(random);
      face.normal_z = normal(random);
      faces.push_back(face);
      // Corner counts run through 3, 4, 5, 6, and the flags through 0, 2 and 4. Bit 0 stays clear
      // in the source, so the expansion test can see when the stage sets it.
      const uint32_t count = 3 + f % 4;
      polygons.push_back({static_cast<uint32_t>(corners.size()), count, f, (f % 3) << 1});
      for (uint32_t k = 0; k < count; ++k) corners.push_back({f + k, 7 * k, 9 * k, 0});
      // 24 words per face stay below the step of 100, so no two words are equal and a word copied
      // from the wrong face or place shows up.
      for (uint32_t w = 0; w < kWarpTestCommandWords; ++w) materials.push_back(f * 100 + w);
      normals.push_back({face.normal_x, face.normal_y, face.normal_z, 0});
      // About three faces in four are visible, which leaves gaps in the painting order.
      visibility.push_back(random() % 4 != 0 ? 1 : 0);
    }
    visibility.push_back(1);  // the sentinel every packed polygon may name
    ordered.resize(face_count);
    std::iota(ordered.begin(), ordered.end(), 0u);
    std::shuffle(ordered.begin(), ordered.end(), random);
    traversal = {face_count, 0};
    for (uint8_t& byte : diffuse) byte = static_cast<uint8_t>(random());
    for (uint8_t& byte : depth_colours) byte = static_cast<uint8_t>(random());
    // One entry for each 16-bit texture id, all naming no texture until a test replaces the
    // tables.
    textures.lookup.assign(65536, kPackedNone);
  }

  // Fills the counts from the lists, so it must be called after the last change to their sizes.
  // Seed, flags, band and light are left for the test to set. A capacity above the face count
  // gives slots that must come out empty.
  GpuWarpSettings settings(uint32_t capacity) const {
    GpuWarpSettings s;
    s.capacity = capacity;
    s.face_count = static_cast<uint32_t>(faces.size());
    s.visibility_count = static_cast<uint32_t>(visibility.size());
    s.corner_count = static_cast<uint32_t>(corners.size());
    s.texture_count = static_cast<uint32_t>(textures.textures.size());
    s.coordinate_count = static_cast<uint32_t>(textures.coordinates.size());
    s.shade_counts = {12, 12, 12, 12};
    s.lookup_count = static_cast<uint32_t>(textures.lookup.size());
    s.diffuse_bytes = kWarpDiffuseBytes;
    s.depth_colour_bytes = kWarpDepthColourBytes;
    return s;
  }
};

// What one call wrote, read back.
struct WarpResult {
  // Stays the only filled field when the call is refused or the caller asks for no read-back.
  std::string status;
  std::vector<uint32_t> descriptors;
  std::vector<GpuWarpMaterial> resolved;
  std::vector<WarpWords> polygons;
  std::vector<WarpWords> corners;
  std::vector<uint32_t> materials;
  std::array<uint32_t, 2> traversal{};
  std::vector<uint32_t> lookup;
};

template <typename Item>
UploadedBuffer warp_upload(SDL_GPUDevice* device, const std::vector<Item>& items) {
  return UploadedBuffer(device, items.data(), items.size() * sizeof(Item));
}

// Uploads the fixture, runs the warp once, waits, and copies the results back. With `read` false
// only the status is returned, which spares the limit tests very large read-backs; the output
// buffers then remain reachable through the warp object.
WarpResult run_warp(SDL_GPUDevice* device, GpuColourWarp& warp, const WarpFixture& fixture,
                    const GpuWarpSettings& settings, bool read = true) {
  const UploadedBuffer ordered = warp_upload(device, fixture.ordered);
  const UploadedBuffer traversal(device, fixture.traversal.data(), 8);
  const UploadedBuffer polygons = warp_upload(device, fixture.polygons);
  const UploadedBuffer corners = warp_upload(device, fixture.corners);
  const UploadedBuffer visibility = warp_upload(device, fixture.visibility);
  const UploadedBuffer materials = warp_upload(device, fixture.materials);
  const UploadedBuffer normals = warp_upload(device, fixture.normals);
  const UploadedBuffer diffuse = warp_upload(device, fixture.diffuse);
  const UploadedBuffer depth_colours = warp_upload(device, fixture.depth_colours);
  const UploadedBuffer lookup = warp_upload(device, fixture.textures.lookup);
  const UploadedBuffer textures = warp_upload(device, fixture.textures.textures);
  const UploadedBuffer coordinates = warp_upload(device, fixture.textures.coordinates);
  const GpuWarpInputs inputs{ordered.get(), traversal.get(),  polygons.get(),
                             corners.get(), visibility.get(), materials.get(),
                             normals.get(), diffuse.get(),    depth_colours.get(),
                             lookup.get(),  textures.get(),   coordinates.get()};
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  const GpuWarpOutput output = warp.enqueue(device, commands, inputs, settings);
  testing::submit_and_wait_commands(device, commands);
  WarpResult result;
  // Copied here so that a later call on the same warp object cannot change what the test compares.
  result.status = warp.status();
  if (output.polygons == nullptr || !read) return result;
  // The reflection form puts one slot per face ahead of the painter slots: 6 faces and a capacity
  // of 3 make 9 slots. The descriptors are read for the painter slots alone.
  const uint32_t slots = settings.capacity + (settings.reflection ? settings.face_count : 0);
  result.descriptors = read_gpu_words<uint32_t>(device, warp.descriptors(), settings.capacity);
  result.resolved = read_gpu_words<GpuWarpMaterial>(device, warp.resolved(), slots);
  result.polygons = read_gpu_words<WarpWords>(device, output.polygons, slots);
  result.corners = read_gpu_words<WarpWords>(device, output.corners, slots * kWarpSlotCorners);
  result.materials =
      read_gpu_words<uint32_t>(device, output.materials, slots * kWarpTestCommandWords);
  const auto record = read_gpu_words<uint32_t>(device, output.traversal, 2);
  // A failed read leaves {0, 0}, which the expected traversals never equal.
  if (record.size() == 2) result.traversal = {record[0], record[1]};
  if (output.face_lookup != nullptr) {
    result.lookup = read_gpu_words<uint32_t>(device, output.face_lookup, settings.face_count);
  }
  return result;
}

// The software face loop's descriptors: one generator value per visible face in painting
// order (per ordered face with `every_face`), none for the rest of the slots.
std::vector<uint32_t> software_descriptors(const WarpFixture& fixture, uint32_t capacity,
                                           uint32_t seed) {
  // The generator takes the low 16 bits of the seed: 0xBEEF0042 starts it at 0x0042. The draw-all
  // bit is tested on the full word.
  ColourWarp generator(0, static_cast<uint16_t>(seed));
  std::vector<uint32_t> out(capacity, kWarpNoDescriptor);
  // A hidden face leaves its slot without a descriptor and takes no value from the generator. For
  // visible, hidden, visible the slots hold value 1, none, value 2. Slots past the traversal count
  // keep kWarpNoDescriptor.
  for (uint32_t k = 0; k < fixture.traversal[0]; ++k) {
    const uint32_t flag = fixture.polygons[fixture.ordered[k]][2];
    if ((seed & kWarpDrawAll) != 0 || fixture.visibility[flag] != 0) out[k] = generator.next();
  }
  return out;
}

class ColourWarpStages : public zorvane::testing::GpuDeviceTest {};

// The capacity of 320 leaves 20 slots past the 300 faces, so the padding is compared along with
// the drawn slots.
TEST_F(ColourWarpStages, DescriptorsFollowTheSoftwareGenerator) {
  const WarpFixture fixture(300, 104);
  for (const uint32_t seed : {0u, 0x1234u, 0xFFFFu, 0xBEEF0042u, kWarpDrawAll | 0x0777u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GpuWarpSettings settings = fixture.settings(320);
    settings.seed = seed;
    const WarpResult first = run_warp(device(), painter_warp(), fixture, settings);
    ASSERT_EQ(first.status, "Ordered colour warp GPU resident");
    EXPECT_EQ(first.descriptors, software_descriptors(fixture, 320, seed));
    EXPECT_EQ(first.traversal, (std::array<uint32_t, 2>{300, 0}));
    // The same call again must give the same descriptors, which shows that the generator restarts
    // from the seed and carries nothing over between calls.
    const WarpResult again = run_warp(device(), painter_warp(), fixture, settings);
    EXPECT_EQ(again.descriptors, first.descriptors);
  }
}

TEST_F(ColourWarpStages, LongPainterOrdersDrawEveryDescriptor) {
  // More faces than the software device runs iterations of one loop (65,535).
  const WarpFixture fixture(70000, 41);
  GpuWarpSettings settings = fixture.settings(70000);
  settings.seed = 0x0ACE;
  const WarpResult got = run_warp(device(), painter_warp(), fixture, settings);
  ASSERT_EQ(got.status, "Ordered colour warp GPU resident");
  const std::vector<uint32_t> want = software_descriptors(fixture, 70000, settings.seed);
  ASSERT_EQ(got.descriptors.size(), want.size());
  // Counts the mismatches and keeps the first slot, since comparing the vectors directly would
  // print far too much on a failure.
  size_t differing = 0, first = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    if (got.descriptors[k] == want[k]) continue;
    if (differing++ == 0) first = k;
  }
  EXPECT_EQ(differing, 0u) << "descriptors differing, the first at slot " << first;
}

// A shape whose textures are named by some of the descriptors the faces will draw, so that
// every class of descriptor occurs: lit shades, depth colours, colour bytes, plain nibbles and
// textures found or missing.
assets::Shape warp_shape(const WarpFixture& fixture, uint32_t seed) {
  assets::Shape shape;
  shape.faces = fixture.faces;
  shape.has_shade_tables = true;
  std::mt19937 random(seed);
  for (auto& table : shape.shade_tables) {
    for (uint8_t& byte : table) byte = static_cast<uint8_t>(random());
  }
  // The draw-all bit gives each ordered face a descriptor, whatever its visibility. The textures
  // are only found later if the test runs the stage with the same seed and the same bit.
  const std::vector<uint32_t> drawn =
      software_descriptors(fixture, fixture.traversal[0], seed | kWarpDrawAll);
  for (const uint32_t d : drawn) {
    // Only descriptors whose top two bits are 01 name a texture here: 0x4123 qualifies, 0x8123
    // does not. Stopping at six textures leaves later descriptors of this class without one, which
    // covers the missing case.
    if ((d & 0xC000) != 0x4000 || shape.textures.size() >= 6) continue;
    assets::TextureImage texture;
    texture.id = static_cast<uint16_t>(d);
    // Masks 7 and 3 span 8 x 4 texels, the 32 pixels assigned below.
    texture.mask_x = 7;
    texture.mask_y = 3;
    // Four u, v pairs; a face with more corners starts again at the first pair.
    texture.coordinates = {1, 2, 3, 4, 5, 6, 7, 8};
    texture.pixels.assign(32, static_cast<uint8_t>(d));
    shape.textures.push_back(texture);
  }
  return shape;
}

struct ResolveCase {
  std::string name;
  uint32_t flags = 0;
  uint32_t depth_band = 0;
  uint32_t colour_base = 0;
};

// Each case is described twice: as flags and settings for the stages, and as pose fields for
// face_material. Both descriptions must agree, or the two sides answer different questions. A new
// flag therefore needs its counterpart in the pose.
TEST_F(ColourWarpStages, ResolvedColoursEqualTheSoftwareColourDecision) {
  constexpr uint32_t kSeed = 0x5D21;
  WarpFixture fixture(400, 12);
  // The run below uses the same kSeed with the draw-all bit, so the textures made here are ones
  // the faces really draw.
  const assets::Shape base_shape = warp_shape(fixture, kSeed);
  fixture.textures = pack_warp_textures(base_shape);
  ASSERT_GE(fixture.textures.textures.size(), 2u);
  const std::vector<ResolveCase> cases = {
      {"lit shades and depth colours", kWarpLitShades | kWarpDepthColours, 1, 0x30},
      {"depth colours only, band past 3", kWarpDepthColours, 6, 0},
      {"lit shades without a texture lookup", kWarpLitShades | kWarpNoTextureLookup, 2, 0x10},
      {"override colour", kWarpOverrideColour | kWarpLitShades, 0, 0x20},
      {"forced colour", kWarpForcedColour, 3, 0x40},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    assets::Shape shape = base_shape;
    shape.has_shade_tables = (c.flags & kWarpLitShades) != 0;
    RenderPose pose;
    pose.matrix = true;
    // A turn of 45 degrees with 32767 as one: 23170 / 32767 is about 0.707.
    pose.rotation = {23170, 0, -23170, 0, 32767, 0, 23170, 0, 23170};
    pose.colour_warp = true;
    pose.depth_tables_loaded = (c.flags & kWarpDepthColours) != 0;
    // The four depth tables lie one after another, 32 bytes each, so band 3 starts at byte 96.
    for (size_t b = 0; b < 4; ++b) {
      std::memcpy(pose.depth_tables[b].data(), &fixture.depth_colours[32 * b], 32);
    }
    pose.flat = (c.flags & kWarpOverrideColour) != 0;
    // The override index and the forced colour differ, so a stage that takes one for the other is
    // caught.
    pose.flat_index = 0x37;
    pose.force = (c.flags & kWarpForcedColour) != 0;
    pose.forced_colour = 0x5A;
    RenderSettings render_settings;
    render_settings.colour_base = static_cast<uint8_t>(c.colour_base);
    const PackedWarpShading shading = pack_warp_shading(shape, pose, render_settings, false);
    WarpFixture input = fixture;
    // Each shade table takes 620 bytes, so the four fill the 2,480 bytes from the start: band 3
    // begins at 1,860.
    for (size_t b = 0; b < 4; ++b) {
      std::memcpy(&input.diffuse[620 * b], shading.shade_tables[b].data(), 620);
    }
    // The light is computed once on the CPU and given to both sides, so a difference below comes
    // from the colour decision and not from the light.
    const std::array<int8_t, 3> light = model_light(pose);

    GpuWarpSettings settings = input.settings(400);
    // With the draw-all bit hidden faces get descriptors too, so all 400 slots can be compared.
    settings.seed = kSeed | kWarpDrawAll;
    settings.flags = c.flags;
    settings.depth_band = c.depth_band;
    settings.colour_base = c.colour_base;
    settings.override_colour = pose.flat_index;
    settings.forced_colour = pose.forced_colour;
    settings.light = {light[0], light[1], light[2], 0};
    settings.scroll_x = 5;
    settings.scroll_y = 6;
    const WarpResult got = run_warp(device(), painter_warp(), input, settings);
    ASSERT_EQ(got.status, "Ordered colour warp GPU resident");
    ASSERT_EQ(got.resolved.size(), 400u);

    int differing = 0, textured = 0;
    for (uint32_t k = 0; k < 400; ++k) {
      const uint32_t face = input.ordered[k];
      // The software side is fed the descriptor that was read back, so this test judges the colour
      // decision apart from the generator, which has its own test above.
      const FaceMaterial want =
          face_material(shape, shape.faces[face], 0, static_cast<int>(c.depth_band), light, pose,
                        static_cast<uint16_t>(got.descriptors[k]), render_settings.colour_base);
      uint32_t texture = kWarpNoTexture;
      // The software may still find a texture when the flag turns lookups off for the stage, so
      // the expected index is left at none in that case.
      if (want.texture != nullptr && (c.flags & kWarpNoTextureLookup) == 0) {
        texture = input.textures.lookup[want.texture->id];
      }
      // The base is added to the decided colours and wraps within a byte: 0xF0 + 0x30 = 0x120
      // becomes 0x20.
      const GpuWarpMaterial expected{(want.colour.first + c.colour_base) & 255u,
                                     (want.colour.second + c.colour_base) & 255u,
                                     want.colour.dithered ? 1u : 0u, texture};
      const GpuWarpMaterial& have = got.resolved[k];
      textured += texture != kWarpNoTexture ? 1 : 0;
      // The expanded template carries the same decision.
      const uint32_t* command = &got.materials[k * kWarpTestCommandWords];
      // Words 4 to 6 of the template hold the even colour, odd colour and dither; word 21 tells
      // whether the face is textured.
      const bool expanded = command[4] == expected.even && command[5] == expected.odd &&
                            command[6] == expected.dither &&
                            command[21] == (texture != kWarpNoTexture);
      if (std::memcmp(&have, &expected, sizeof(have)) == 0 && expanded) continue;
      if (differing++ == 0) {
        ADD_FAILURE() << "slot " << k << " descriptor " << got.descriptors[k] << ": got ("
                      << have.even << ", " << have.odd << ", " << have.dither << ", "
                      << have.texture << "), want (" << expected.even << ", " << expected.odd
                      << ", " << expected.dither << ", " << expected.texture << ")";
      }
    }
    EXPECT_EQ(differing, 0) << "slots differing of 400";
    // Makes sure that this case reaches the texture branch, as equal results without textures
    // would prove little.
    if (c.flags == (kWarpLitShades | kWarpDepthColours)) {
      EXPECT_GT(textured, 0);
    }
  }
}

// The packers' warp forms of every demo shape through the stages: each face resolves as the
// software draw colours it with the same descriptor.
TEST_F(ColourWarpStages, DemoShapesResolveAsTheSoftwareDraws) {
  RenderPose pose;
  pose.z = 900;
  pose.scale = 1;
  pose.matrix = true;
  pose.rotation = {23170, 0, -23170, 9000, 31000, 5000, 23170, -6000, 23170};
  pose.colour_warp = true;
  pose.depth = 3400;
  pose.depth_tables_loaded = true;
  for (size_t b = 0; b < 4; ++b) {
    for (size_t i = 0; i < 32; ++i) pose.depth_tables[b][i] = static_cast<uint8_t>(37 * b + 5 * i);
  }
  RenderSettings render_settings;
  render_settings.colour_base = 0x20;
  int shapes = 0;
  for (const assets::Shape& shape : testing::demo_edition_shapes(false)) {
    SCOPED_TRACE(shape.name);
    const PreparedBspSource bsp(shape, false);
    PackedFaces faces;
    // A shape that the packer refuses by throwing is skipped. The count at the end keeps the test
    // from passing when too many are skipped.
    try {
      faces = pack_warp_faces(shape, bsp.bsp(), pose, render_settings);
    } catch (const std::exception&) {
      continue;  // a shape the face packer leaves to other roads
    }
    if (faces.polygons.empty()) continue;
    // A fixture of no faces still brings the full-size colour tables; the lists are then filled
    // from the packers' output.
    WarpFixture fixture(0, 0);
    fixture.textures = pack_warp_textures(shape);
    const PackedWarpShading shading = pack_warp_shading(shape, pose, render_settings, false);
    const auto count = static_cast<uint32_t>(faces.polygons.size());
    for (const PackedPolygon& p : faces.polygons) {
      fixture.polygons.push_back({p.first_corner, p.corner_count, p.visibility, p.flags});
      // Only the number of faces matters here, because settings() counts this list. The software
      // side reads the real faces from the BSP.
      fixture.faces.emplace_back();
    }
    for (const PackedCorner& c : faces.corners) fixture.corners.push_back({c.vertex, c.u, c.v, 0});
    fixture.materials.resize(size_t{count} * kWarpTestCommandWords);
    std::memcpy(fixture.materials.data(), faces.materials.data(), size_t{count} * 96);
    for (const PackedFaceNormal& n : bsp.face_normals())
      fixture.normals.push_back({n.x, n.y, n.z, 0});
    // All flags are visible, with one more entry than the shape has, for the sentinel that a
    // packed polygon may name.
    fixture.visibility.assign(shape.visibility.size() + 1, 1);
    fixture.ordered.resize(count);
    // The order is the identity, so slot k is face k and the software loop can draw one generator
    // value per face in the same sequence.
    std::iota(fixture.ordered.begin(), fixture.ordered.end(), 0u);
    fixture.traversal = {count, 0};
    for (size_t b = 0; b < 4; ++b) {
      std::memcpy(&fixture.diffuse[620 * b], shading.shade_tables[b].data(), 620);
      std::memcpy(&fixture.depth_colours[32 * b], pose.depth_tables[b].data(), 32);
    }
    GpuWarpSettings settings = fixture.settings(count);
    // The sum is cut to 16 bits before the draw-all bit is joined, so it cannot disturb that bit.
    // 100 points give 600 + 2,975 = 3,575.
    settings.seed = kWarpDrawAll | static_cast<uint16_t>(6 * shape.points.size() + 0x0B9F);
    settings.colour_base = shading.colour_base;
    settings.depth_band = shading.depth_band;
    settings.flags = shading.flags;
    settings.override_colour = shading.ramp_colour;
    settings.light = {shading.light[0], shading.light[1], shading.light[2], 0};
    settings.shade_counts = shading.shade_rows;
    settings.scroll_x = shading.texture_scroll[0];
    settings.scroll_y = shading.texture_scroll[1];
    const WarpResult got = run_warp(device(), painter_warp(), fixture, settings);
    ASSERT_EQ(got.status, "Ordered colour warp GPU resident");
    // Unlike the test above, the descriptors come from a fresh software generator, so drawing and
    // resolving are checked together. next() has to run exactly once per face, also when the face
    // matches.
    ColourWarp generator(0, static_cast<uint16_t>(settings.seed));
    int differing = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const FaceMaterial want =
          face_material(shape, bsp.bsp().faces[k], pose.colour_frame, depth_band(pose),
                        model_light(pose), pose, generator.next(), render_settings.colour_base);
      const uint32_t texture =
          want.texture != nullptr ? fixture.textures.lookup[want.texture->id] : kWarpNoTexture;
      const GpuWarpMaterial& have = got.resolved[k];
      // 0x20 repeats render_settings.colour_base from above; the two have to change together.
      if (have.even == ((want.colour.first + 0x20u) & 255) &&
          have.odd == ((want.colour.second + 0x20u) & 255) &&
          have.dither == (want.colour.dithered ? 1u : 0u) && have.texture == texture) {
        continue;
      }
      if (differing++ == 0) ADD_FAILURE() << "face " << k << " resolves differently";
    }
    EXPECT_EQ(differing, 0) << "faces differing of " << count;
    ++shapes;
  }
  EXPECT_GT(shapes, 4);
}

TEST_F(ColourWarpStages, ExpansionCopiesCornersTexturesAndTemplates) {
  WarpFixture fixture(40, 7);
  // The seed 0x2222 is used again for the run below, otherwise the textures would rarely be named
  // by a drawn descriptor.
  assets::Shape shape = warp_shape(fixture, 0x2222);
  fixture.textures = pack_warp_textures(shape);
  // 30 of the 40 shuffled faces are drawn with a capacity of 40, so the last ten slots must be
  // cleared: their polygon and template words are all 0.
  fixture.ordered.resize(30);
  fixture.traversal = {30, 0};
  // Templates on the model, dust and alternate layers.
  for (uint32_t f = 0; f < 40; ++f) {
    fixture.materials[f * kWarpTestCommandWords + 7] = std::array<uint32_t, 3>{0, 3, 5}[f % 3];
  }
  GpuWarpSettings settings = fixture.settings(40);
  settings.seed = 0x2222 | kWarpDrawAll;
  settings.colour_base = 0x50;
  settings.scroll_x = 11;
  settings.scroll_y = 12;
  const WarpResult got = run_warp(device(), painter_warp(), fixture, settings);
  ASSERT_EQ(got.status, "Ordered colour warp GPU resident");
  EXPECT_EQ(got.traversal, (std::array<uint32_t, 2>{30, 0}));
  int textured_slots = 0;
  for (uint32_t k = 0; k < 40; ++k) {
    SCOPED_TRACE("slot " + std::to_string(k));
    const uint32_t* command = &got.materials[k * kWarpTestCommandWords];
    if (k >= 30) {
      EXPECT_EQ(got.polygons[k], (WarpWords{}));
      EXPECT_TRUE(
          std::all_of(command, command + kWarpTestCommandWords, [](uint32_t w) { return w == 0; }));
      continue;
    }
    const uint32_t face = fixture.ordered[k];
    const WarpWords& source = fixture.polygons[face];
    const uint32_t texture = got.resolved[k].texture;
    const bool textured = texture != kWarpNoTexture;
    textured_slots += textured ? 1 : 0;
    // Bit 0 of the flags asks for near clipping. Untextured faces get it, textured ones only with
    // bit 4: flags 2 become 3 untextured but stay 2 textured, and flags 4 become 5 either way.
    const bool near_clip = !textured || (source[3] & 4) != 0;
    // Each slot owns a fixed run of 32 corners, so slot 3 starts at corner 96 whatever the corner
    // counts before it.
    EXPECT_EQ(got.polygons[k],
              (WarpWords{32 * k, source[1], source[2], (source[3] & ~1u) | (near_clip ? 1 : 0)}));
    for (uint32_t j = 0; j < source[1]; ++j) {
      const WarpWords& corner = got.corners[32 * k + j];
      PackedWarpCoordinate uv{};
      if (textured) {
        // The texture's four pairs repeat around the face: corner 5 takes pair 1.
        uv = fixture.textures
                 .coordinates[fixture.textures.textures[texture].first_coordinate + j % 4];
      }
      // The vertex is kept, but the source u and v are replaced, by zeros on an untextured face.
      // The last word is the face number plus one, so face 0 writes 1.
      EXPECT_EQ(corner, (WarpWords{fixture.corners[source[0] + j][0], uv.u, uv.v, face + 1}));
    }
    // Starts from the source face's own template and overrides just the words the stage decides;
    // the remaining words must arrive unchanged.
    for (uint32_t w = 0; w < kWarpTestCommandWords; ++w) {
      uint32_t want = fixture.materials[face * kWarpTestCommandWords + w];
      if (w >= 4 && w <= 6) want = (&got.resolved[k].even)[w - 4];
      // Textured spans take the textured tags; untextured faces keep the template's tag (the
      // pose's layer: a dust or alternate-layer model stays on its layer, as in software).
      if (w == 7 && textured) want = (source[3] & 4) != 0 ? 1 : (source[3] & 2) != 0 ? 0 : 4;
      if (w == 21) want = textured ? 1 : 0;
      if (textured) {
        const PackedWarpTexture& t = fixture.textures.textures[texture];
        const std::array<uint32_t, 4> words = {t.texel_offset, t.mask_x, t.mask_y, 0x50};
        // Texel offset, both masks and the colour base go to words 8 to 11, and the scroll to 22
        // and 23, for textured faces only. An untextured face keeps its template's values there.
        if (w >= 8 && w <= 11) want = words[w - 8];
        if (w == 22) want = 11;
        if (w == 23) want = 12;
      }
      EXPECT_EQ(command[w], want) << "word " << w;
    }
  }
  EXPECT_GT(textured_slots, 0);
}

// The call itself is accepted, as the status shows; the order is judged while the stage runs. A
// bad one must come out as count 0 with status 1, and no slot may keep part of the order.
TEST_F(ColourWarpStages, BadOrdersLeaveEverySlotEmpty) {
  WarpFixture fixture(20, 3);
  struct BadOrder {
    std::string name;
    std::array<uint32_t, 2> traversal;
    uint32_t ordered_face;
  };
  for (const BadOrder& bad :
       {BadOrder{"walk status 3", {20, 3}, 0}, BadOrder{"count past the capacity", {21, 0}, 0},
        BadOrder{"face past the faces", {20, 0}, 20}}) {
    SCOPED_TRACE(bad.name);
    WarpFixture input = fixture;
    input.traversal = bad.traversal;
    // The order is padded to 21 entries of face 0, so the case with count 21 breaks only the
    // capacity of 20 and does not run off the list.
    input.ordered.resize(21, 0);
    // 0 in the table means that the entry stays as it was. Face 20 is the first number past the
    // faces 0 to 19.
    input.ordered[5] = bad.ordered_face == 0 ? input.ordered[5] : bad.ordered_face;
    GpuWarpSettings settings = input.settings(20);
    settings.seed = kWarpDrawAll;
    const WarpResult got = run_warp(device(), painter_warp(), input, settings);
    ASSERT_EQ(got.status, "Ordered colour warp GPU resident");
    EXPECT_EQ(got.traversal, (std::array<uint32_t, 2>{0, 1}));
    EXPECT_EQ(got.descriptors, std::vector<uint32_t>(20, kWarpNoDescriptor));
    EXPECT_EQ(got.polygons, std::vector<WarpWords>(20));
  }
}

TEST_F(ColourWarpStages, ReflectionLookupPrefersThePainterSlot) {
  WarpFixture fixture(6, 9);
  fixture.ordered = {4, 1, 3};
  fixture.traversal = {3, 0};
  // Six faces plus the sentinel, all visible, so each slot takes a generator value.
  fixture.visibility.assign(7, 1);
  GpuWarpSettings settings = fixture.settings(3);
  settings.seed = 0x0F0F;
  settings.reflection = true;
  const WarpResult got = run_warp(device(), reflection_warp(), fixture, settings);
  ASSERT_EQ(got.status, "Ordered colour warp GPU resident");
  // Six prefix slots and three painter slots make 9. Lookup entries are slot + 1: face 4 is
  // painter slot 6 and gives 7, while face 0 is found only in prefix slot 0 and gives 1.
  EXPECT_EQ(got.traversal, (std::array<uint32_t, 2>{9, 0}));
  // Faces 0, 2 and 5 only in the all-faces prefix (slot = face); 4, 1 and 3 at 6 + k.
  EXPECT_EQ(got.lookup, (std::vector<uint32_t>{1, 8, 3, 9, 7, 6}));
  // The prefix draws every face from a restarted generator, the painter slots keep theirs.
  ColourWarp prefix(0, 0x0F0F);
  const std::vector<uint32_t> painter = software_descriptors(fixture, 3, 0x0F0F);
  // The prefix takes its values in face order and the painter slots start again from the same
  // seed, so slots 0 and 6 hold the same descriptor for different faces.
  for (uint32_t s = 0; s < 9; ++s) {
    const uint32_t face = s < 6 ? s : fixture.ordered[s - 6];
    const uint32_t d = s < 6 ? prefix.next() : painter[s - 6];
    // An empty shape has no textures or shade tables, so the decision rests on the descriptor
    // alone.
    const assets::Shape shape;
    const FaceMaterial want = face_material(shape, fixture.faces[face], 0, 0, {}, RenderPose{},
                                            static_cast<uint16_t>(d), 0);
    EXPECT_EQ(got.resolved[s].even, want.colour.first) << "slot " << s;
    EXPECT_EQ(got.corners[32 * s][3], face + 1) << "slot " << s;
  }
}

TEST_F(ColourWarpStages, SettingsLimits) {
  // Four faces matter for the reflection cases: 1,048,572 + 4 = 1,048,576 is allowed, and one more
  // is refused.
  const WarpFixture fixture(4, 5);
  struct LimitCase {
    std::string name;
    uint32_t capacity;
    bool reflection;
    uint32_t shade_count;
    std::string refusal;  // empty: past the settings checks
  };
  const std::vector<LimitCase> cases = {
      {"capacity 1,048,576", 1048576, false, 12, ""},
      {"capacity 1,048,577", 1048577, false, 12, "Invalid GPU warp settings"},
      {"capacity 0", 0, false, 12, "Invalid GPU warp settings"},
      {"reflection, capacity + faces 1,048,576", 1048572, true, 12, ""},
      {"reflection, capacity + faces 1,048,577", 1048573, true, 12,
       "GPU reflection warp capacity exceeded"},
      {"shade count 62", 8, false, 62, ""},
      {"shade count 63", 8, false, 63, "Invalid GPU warp shade count"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpuWarpSettings settings = fixture.settings(c.capacity);
    settings.reflection = c.reflection;
    // Only the third count is changed, so the limit of 62 has to be checked for that band too and
    // not just for the first.
    settings.shade_counts[2] = c.shade_count;
    GpuColourWarp& warp = c.reflection ? reflection_warp() : painter_warp();
    const WarpResult got = run_warp(device(), warp, fixture, settings, false);
    if (!c.refusal.empty()) {
      EXPECT_EQ(got.status, c.refusal);
    } else if (c.capacity > 262144) {
      // Accepted; 32 corners of 16 bytes per slot then pass one storage binding.
      EXPECT_NE(got.status.find("more than one storage binding holds"), std::string::npos)
          << got.status;
    } else {
      EXPECT_EQ(got.status, "Ordered colour warp GPU resident");
    }
  }
  // The most slots whose corners fit one binding run.
  const WarpResult largest =
      run_warp(device(), painter_warp(), fixture, fixture.settings(262144), false);
  // 262,144 slots x 32 corners x 16 bytes = 134,217,728 bytes, exactly 2^27, the size the clip
  // test uses for one storage binding.
  ASSERT_EQ(largest.status, "Ordered colour warp GPU resident");
  // One thread fills every slot, past the software device's 65,535 loop iterations too.
  const std::vector<uint32_t> descriptors =
      read_gpu_words<uint32_t>(device(), painter_warp().descriptors(), 262144);
  ASSERT_EQ(descriptors.size(), 262144u);
  // The four faces take the first four slots, visible or not; the other 262,140 must have been
  // filled with kWarpNoDescriptor.
  EXPECT_EQ(std::count(descriptors.begin() + 4, descriptors.end(), kWarpNoDescriptor), 262140);
}

TEST_F(ColourWarpStages, ShortTablesAreRefused) {
  const WarpFixture fixture(4, 6);
  struct TableCase {
    std::string name;
    uint32_t flags;
    uint32_t band;
    uint32_t lookup_count, diffuse_bytes, depth_bytes;
    std::string refusal;  // empty: accepted
  };
  // A shade row takes 10 bytes and a table 620. Band 3 with 62 rows ends at 3 x 620 + 620 = 2,480,
  // so 2,479 is short; band 0 with 12 rows needs 120. Depth colours need 32 bytes per band up to
  // the chosen one: 128 for band 3, 64 for band 1. Texture descriptors end at 0x7FFF, hence 0x8000
  // lookup entries.
  const std::vector<TableCase> cases = {
      {"lookup of 0x7FFF entries", 0, 0, 0x7FFF, 2480, 128,
       "GPU warp texture lookup is shorter than the texture descriptors"},
      {"lookup of 0x8000 entries", 0, 0, 0x8000, 0, 0, ""},
      {"no lookup without texture lookups", kWarpNoTextureLookup, 0, 0, 0, 0, ""},
      {"shades of band 3 in 2,479 bytes", kWarpLitShades, 3, 65536, 2479, 128,
       "GPU warp shade table is shorter than its shades"},
      {"shades of band 0 in 120 bytes", kWarpLitShades, 0, 65536, 120, 0, ""},
      {"depth colours of band 3 in 127 bytes", kWarpDepthColours, 3, 65536, 2480, 127,
       "GPU warp depth colours are shorter than their band"},
      {"depth colours of band 1 in 64 bytes", kWarpDepthColours, 1, 65536, 0, 64, ""},
      {"forced colours read no table", kWarpForcedColour | kWarpLitShades, 3, 0, 0, 0, ""},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpuWarpSettings settings = fixture.settings(8);
    settings.flags = c.flags;
    settings.depth_band = c.band;
    settings.shade_counts = {12, 12, 12, 62};
    // Only the stated sizes shrink. The uploaded tables keep their full length, so the refusal
    // comes from the settings and no accepted case reads past a buffer.
    settings.lookup_count = c.lookup_count;
    settings.diffuse_bytes = c.diffuse_bytes;
    settings.depth_colour_bytes = c.depth_bytes;
    const WarpResult got = run_warp(device(), painter_warp(), fixture, settings, false);
    EXPECT_EQ(got.status, c.refusal.empty() ? "Ordered colour warp GPU resident" : c.refusal);
  }
}

TEST_F(ColourWarpStages, MissingAndAliasedInputs) {
  const WarpFixture fixture(4, 8);
  const GpuWarpSettings settings = fixture.settings(8);
  // An accepted run comes first so that the warp owns output buffers; resolved() is used below as
  // an input that aliases one of them.
  ASSERT_EQ(run_warp(device(), painter_warp(), fixture, settings, false).status,
            "Ordered colour warp GPU resident");
  const UploadedBuffer some(device(), fixture.ordered.data(), 16);
  // One small buffer stands in for eleven inputs, which is enough because both calls are refused.
  // The last input is null to trigger the missing-input refusal.
  GpuWarpInputs inputs{some.get(), some.get(), some.get(), some.get(), some.get(), some.get(),
                       some.get(), some.get(), some.get(), some.get(), some.get(), nullptr};
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(painter_warp().enqueue(device(), commands, inputs, settings).polygons, nullptr);
  EXPECT_EQ(painter_warp().status(), "Missing GPU warp input");
  // Fills the gap with the warp's own output, so the inputs are complete and the alias check is
  // the one that refuses.
  inputs.coordinates = painter_warp().resolved();
  EXPECT_EQ(painter_warp().enqueue(device(), commands, inputs, settings).polygons, nullptr);
  EXPECT_EQ(painter_warp().status(), "GPU warp input aliases output");
  // Both refused calls shared this command buffer, which still has to be submitted.
  testing::submit_and_wait_commands(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
