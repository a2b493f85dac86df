// The ray material pass on the software device against its reference, exactly (it is defined
// in integers and single conversions): flat and textured materials, texture masks of 4,095 and
// 4,094, scrolled texture coordinates, face numbers with and without a lookup (the later of two
// polygons with one face key), reject-all, and the target and count checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/gpu/lighting/gpu_ray_geometry.h"
#include "render/shadows/ray_material.h"
#include "tests/render/gpu/lighting/ray_geometry_reference.h"
#include "tests/render/gpu/lighting/ray_passes_kit.h"

namespace zorvane::render {
namespace {

using testing::MaterialCommand;
using testing::RayMaterialInputs;
using testing::Words4;
using zorvane::testing::GpuDeviceTest;
using zorvane::testing::TestGpuBuffer;

// The top bit of a topology entry's fourth word marks a face number in the lower 31 bits: kFace |
// 5 is 0x80000005. Without the bit the word is a polygon index.
constexpr uint32_t kFace = 0x80000000u;
// Not zero, so that an offset written without the base would show up: first texel 16,384 must come
// out as 16,484.
constexpr uint32_t kTexelBase = 100;

// Keeps the two's complement bits of a signed scroll, so -10 travels as 0xFFFFFFF6 and is read
// back as signed.
uint32_t word(int32_t value) {
  return static_cast<uint32_t>(value);
}

// The flags stay zero, and a zero second flag makes the record flat; the texture words before the
// colour base are then not checked or copied.
MaterialCommand flat(uint32_t even, uint32_t odd, uint32_t dither, uint32_t base) {
  MaterialCommand command;
  command.colour = {even, odd, dither, 0};
  command.texture = {0, 0, 0, base};
  return command;
}

// The colours 1 and 2 differ from each other so that swapped even and odd fields would be noticed
// in textured records too.
MaterialCommand textured(uint32_t first, uint32_t u_mask, uint32_t v_mask, uint32_t base,
                         int32_t scroll_u = 0, int32_t scroll_v = 0) {
  MaterialCommand command;
  command.colour = {1, 2, 0, 0};
  command.texture = {first, u_mask, v_mask, base};
  command.flags = {0, 1, word(scroll_u), word(scroll_v)};
  return command;
}

// Eight polygons of three corners each (corners 3p to 3p + 2), one material command each.
// Polygons 4 and 5 both begin face 5 (key 6).
RayMaterialInputs material_fixture() {
  RayMaterialInputs in;
  // Room for both windows used here: 4096 * 4 = 16,384 texels from 0, and four texels from 16,384.
  in.texel_count = 20'000;
  in.texel_base = kTexelBase;
  // The words are u in the second place, v in the third and the face key in the last. The key is
  // set afterwards on a polygon's first corner, the one place it is read.
  const Words4 corner_uv[] = {{0, 5, 7, 0}, {0, 0, 0, 0}, {0, 20, 1, 0}};
  for (uint32_t p = 0; p < 8; ++p) {
    for (uint32_t k = 0; k < 3; ++k) in.corners.push_back(corner_uv[k]);
    in.polygons.push_back({3 * p, 3, 0, 0});
  }
  // Polygon 0 begins face 0 (key 1). The lookup test needs this polygon with a key other than 6.
  in.corners[0][3] = 1;
  in.corners[12][3] = 6;
  in.corners[15][3] = 6;
  in.commands = {
      flat(12, 34, 1, 5),                   // 0
      textured(0, 4095, 3, 7),              // 1: a 4096 x 4 window
      textured(0, 4094, 3, 7),              // 2: not a mask
      textured(16'384, 1, 1, 9, -10, 3),    // 3: scrolled
      flat(40, 40, 0, 0),                   // 4
      flat(50, 50, 0, 0),                   // 5
      textured(0, 1, 1, 0, 0x7FFFFFFF, 0),  // 6: u beyond 1e8
      flat(300, 1, 0, 0),                   // 7: a colour above 255
  };
  // Direct entries use corner numbers of the whole list, while the face entries count from 0
  // within their polygon, so {0, 1, 2} means corners 15 to 17 once face 5 resolves to polygon 5.
  in.topology = {
      {0, 1, 2, 0},          // flat
      {3, 4, 5, 1},          // mask 4,095
      {6, 7, 8, 2},          // mask 4,094: no material
      {9, 10, 11, 3},        // scrolled
      {0, 1, 2, kFace | 5},  // face 5: the later polygon, 5
      {0, 1, 2, 8},          // a material past the list
      {0, 1, 5, 0},          // a corner outside polygon 0
      {18, 19, 20, 6},       // beyond 1e8
      {21, 22, 23, 7},       // colour 300
      {0, 1, 3, kFace | 5},  // a corner past the face's three
  };
  return in;
}

// Uploads one input set, runs the material pass on the shared geometry object and reads the
// records back, so that a test can compare them with the reference and with rows worked out by
// hand.
class RayMaterials : public GpuDeviceTest {
 protected:
  // The pass into a target at `offset` bytes; the records read back from there.
  std::vector<RayMaterial> resolve(const RayMaterialInputs& in, uint32_t offset = 0) {
    const auto triangles = static_cast<uint32_t>(in.topology.size());
    auto topology = testing::input_buffer<Words4>(device(), in.topology);
    auto corners = testing::input_buffer<Words4>(device(), in.corners);
    auto polygons = testing::input_buffer<Words4>(device(), in.polygons);
    auto commands = testing::input_buffer<MaterialCommand>(device(), in.commands);
    auto lookup = testing::input_buffer<uint32_t>(device(), in.lookup);
    // In bytes, unlike the vertex target: a record takes 64, so ten records at offset 128 need
    // 768.
    const uint32_t capacity = offset + triangles * 64;
    TestGpuBuffer target(
        device(),
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE,
        capacity);
    const GpuRayMaterialTarget where{target.get(), capacity, offset, false};
    const GpuRayMaterialLookup faces{lookup->get(), static_cast<uint32_t>(in.lookup.size())};
    SDL_GPUBuffer* out = testing::run_recorded(device(), [&](SDL_GPUCommandBuffer* recording) {
      return testing::shared_ray_geometry().enqueue_materials(
          device(), recording, topology->get(), corners->get(), polygons->get(), commands->get(),
          triangles, static_cast<uint32_t>(in.corners.size()),
          static_cast<uint32_t>(in.polygons.size()), in.texel_count, in.texel_base, &where,
          in.reject_all, in.lookup.empty() ? nullptr : &faces);
    });
    if (out == nullptr) {
      // The failure is recorded here and an empty vector returned, so callers must assert the size
      // before they index the records.
      ADD_FAILURE() << testing::shared_ray_geometry().status();
      return {};
    }
    std::vector<RayMaterial> records =
        zorvane::testing::read_gpu_words<RayMaterial>(device(), target.get(), capacity / 64);
    // The read starts at byte 0, so the records ahead of the offset are dropped: 128 bytes are
    // two. The helper therefore needs offsets that are multiples of 64, although the pass itself
    // works on a 16-byte grid.
    records.erase(records.begin(), records.begin() + offset / 64);
    return records;
  }

  void expect_reference(const RayMaterialInputs& in, const std::vector<RayMaterial>& gpu) {
    const std::vector<RayMaterial> expected = testing::resolve_ray_materials(in);
    ASSERT_EQ(gpu.size(), expected.size());
    for (size_t i = 0; i < gpu.size(); ++i) EXPECT_EQ(gpu[i], expected[i]) << "triangle " << i;
  }
};

TEST_F(RayMaterials, RecordsFollowTheRulesOfEachMaterial) {
  const RayMaterialInputs in = material_fixture();
  // An offset of two records shows that the pass honours it; records written at 0 would be read
  // back from the wrong place.
  const std::vector<RayMaterial> gpu = resolve(in, 128);
  ASSERT_EQ(gpu.size(), in.topology.size());
  expect_reference(in, gpu);
  EXPECT_EQ(testing::shared_ray_geometry().status(), "Resolved ray materials GPU resident");

  // Fields not named here must hold their defaults, so this also checks that a flat record carries
  // no coordinates, offset or masks.
  EXPECT_EQ(gpu[0], (RayMaterial{.dither = 1, .even = 12, .odd = 34, .colour_base = 5}));
  EXPECT_EQ(gpu[1], (RayMaterial{.uv = {5, 7, 0, 0, 20, 1},
                                 .textured = 1,
                                 .even = 1,
                                 .odd = 2,
                                 .colour_base = 7,
                                 .face = 1,
                                 .offset = kTexelBase,
                                 .u_mask = 4095,
                                 .v_mask = 3}));
  EXPECT_EQ(gpu[2], kNoRayMaterial);
  // Corners (5, 7), (0, 0) and (20, 1) moved by the scroll (-10, 3). Negative coordinates stay in
  // the record as they are; the window masks are not applied to them here.
  EXPECT_EQ(gpu[3].uv, (std::array<float, 6>{-5, 10, -10, 3, 10, 4}));
  EXPECT_EQ(gpu[3].offset, 16'384 + kTexelBase);
  EXPECT_EQ(gpu[4].face, 5u);  // the later of the two polygons that begin face 5
  EXPECT_EQ(gpu[4].even, 50u);
  for (size_t i : {5, 6, 7, 8, 9}) EXPECT_EQ(gpu[i], kNoRayMaterial) << "triangle " << i;
}

TEST_F(RayMaterials, ALookupChoosesTheFacesPolygon) {
  RayMaterialInputs in = material_fixture();
  // Six entries are the fewest that reach face 5, as the entry is found at index 5. The search
  // without a lookup would have taken polygon 5.
  in.lookup = {0, 0, 0, 0, 0, 5};  // face 5 -> polygon 4 (counted from 1)
  const std::vector<RayMaterial> gpu = resolve(in);
  ASSERT_EQ(gpu.size(), in.topology.size());
  expect_reference(in, gpu);
  EXPECT_EQ(gpu[4].face, 4u);
  EXPECT_EQ(gpu[4].even, 40u);
  // A lookup entry that names a polygon whose face key differs gives no material.
  in.lookup[5] = 1;
  const std::vector<RayMaterial> mismatched = resolve(in);
  // The changed entry points at polygon 0, whose key is 1 where face 5 asks for 6. The pass must
  // not fall back to searching for another polygon.
  ASSERT_EQ(mismatched.size(), in.topology.size());
  EXPECT_EQ(mismatched[4], kNoRayMaterial);
}

TEST_F(RayMaterials, RejectAllWritesTheNoMaterialRecord) {
  // Corners, polygons and commands are left empty on purpose: with reject_all, counts of zero are
  // valid.
  RayMaterialInputs in;
  in.topology.assign(3, Words4{0, 1, 2, 0});
  in.reject_all = true;
  EXPECT_EQ(resolve(in), std::vector<RayMaterial>(3, kNoRayMaterial));
}

TEST_F(RayMaterials, AResolvedTextureShowsItsTexelsThroughTheCutOutRule) {
  const RayMaterialInputs in = material_fixture();
  const std::vector<RayMaterial> gpu = resolve(in);
  ASSERT_GT(gpu.size(), 3u);
  // The texel array includes the base, because the offset in the record already has it added.
  std::vector<uint8_t> texels(kTexelBase + 20'000, 0);
  // The scrolled window: texels 1, 0 / 3, 4 (row-major, 2 x 2).
  const uint8_t window[] = {1, 0, 3, 4};
  // The window lies at 100 + 16,384 = 16,484, the offset stored in the scrolled record.
  for (int i = 0; i < 4; ++i) texels[kTexelBase + 16'384 + i] = window[i];
  // Corner 0 at (-5, 10): column -5 & 1 = 1, row 10 & 1 = 0: texel 0, transparent.
  EXPECT_EQ(indexed_source_index(gpu[3], 0, 0, 0, 0, texels), kNoPaletteIndex);
  // Corner 1 at (-10, 3): column 0, row 1: texel 3 + colour base 9.
  EXPECT_EQ(indexed_source_index(gpu[3], 1, 0, 0, 0, texels), 12u);
  // The flat dithered record: even on even pixels, odd on odd ones.
  EXPECT_EQ(indexed_source_index(gpu[0], 0.3F, 0.3F, 2, 4, texels), 12u);
  EXPECT_EQ(indexed_source_index(gpu[0], 0.3F, 0.3F, 3, 4, texels), 34u);
  // The no-material record yields no palette index, the same result as a transparent texel.
  EXPECT_EQ(indexed_source_index(gpu[2], 0, 0, 0, 0, texels), kNoPaletteIndex);
}

TEST_F(RayMaterials, InvalidInputsAreRefusedWithTheirStatus) {
  // One 16-byte buffer serves as all four inputs. Its contents do not matter, since each case must
  // be refused before the pass runs.
  auto any = testing::input_buffer<Words4>(device(), std::vector<Words4>{{0, 1, 2, 0}});
  TestGpuBuffer target(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE, 256);
  // The defaults describe a small valid request, so a case lists just the values that spoil it.
  // The status defaults to the one for bad counts.
  struct Case {
    const char* name;
    uint32_t triangles = 1, corners = 3, materials = 1, texels = 0, base = 0;
    bool reject_all = false;
    GpuRayMaterialTarget target{};
    bool with_target = false;
    GpuRayMaterialLookup lookup{};
    bool with_lookup = false;
    const char* status = "Invalid GPU ray material input";
  };
  // The cases sit just past their limits: 15,999,999 + 2 is 16,000,001, 0xFFFFFFFF + 1 wraps to 0
  // in 32 bits, and a 64-byte record at 208 ends at 272 in a 256-byte target. The aliasing case
  // claims a capacity of 64 so that it passes the range check and reaches the alias check.
  const Case cases[] = {
      {.name = "no triangles", .triangles = 0},
      {.name = "no corners without reject-all", .corners = 0, .materials = 0},
      {.name = "no materials without reject-all", .materials = 0},
      {.name = "too many corners", .corners = 16'000'001},
      {.name = "texel count and base past the limit", .texels = 15'999'999, .base = 2},
      {.name = "texel count and base that wrap", .texels = 0xFFFFFFFFu, .base = 1},
      {.name = "an offset off the 16-byte grid",
       .target = {target.get(), 256, 8, false},
       .with_target = true,
       .status = "Invalid GPU ray material target range"},
      {.name = "an offset that wraps",
       .target = {target.get(), 256, 0xFFFFFFC0u, false},
       .with_target = true,
       .status = "Invalid GPU ray material target range"},
      {.name = "a record past the capacity",
       .target = {target.get(), 256, 208, false},
       .with_target = true,
       .status = "Invalid GPU ray material target range"},
      {.name = "an empty lookup",
       .lookup = {any->get(), 0},
       .with_lookup = true,
       .status = "Invalid GPU ray material lookup"},
      {.name = "the target among the inputs",
       .target = {any->get(), 64, 0, false},
       .with_target = true,
       .status = "Ray material input aliases output"},
  };
  GpuRayGeometry& geometry = testing::shared_ray_geometry();
  for (const Case& c : cases) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(geometry.enqueue_materials(device(), commands, any->get(), any->get(), any->get(),
                                         any->get(), c.triangles, c.corners, c.materials, c.texels,
                                         c.base, c.with_target ? &c.target : nullptr, c.reject_all,
                                         c.with_lookup ? &c.lookup : nullptr),
              nullptr)
        << c.name;
    // The exact text matters, as it shows which check refused the call; a case caught by a
    // different check would fail here.
    EXPECT_EQ(geometry.status(), c.status) << c.name;
    SDL_CancelGPUCommandBuffer(commands);
  }
}

TEST(RayMaterialLimits, RangesAreCheckedIn64Bits) {
  SDL_GPUBuffer* const buffer = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16});
  // Ten records of 64 bytes fill 640 exactly; one byte less is refused.
  EXPECT_TRUE(ray_material_target_fits({buffer, 640, 0, false}, 10));
  EXPECT_FALSE(ray_material_target_fits({buffer, 639, 0, false}, 10));
  // 0xFFFFFFC0 + 64 wraps to 0 in 32 bits.
  EXPECT_FALSE(ray_material_target_fits({buffer, 640, 0xFFFFFFC0u, false}, 1));
  // The limit is 134,217,728 bytes, 128 MiB, the same binding size as for vertices. A last record
  // at 134,217,664 ends right on it, and the next line goes 16 bytes beyond.
  EXPECT_TRUE(ray_material_target_fits({buffer, 134'217'728, 134'217'664, false}, 1));
  EXPECT_FALSE(ray_material_target_fits({buffer, 134'217'744, 134'217'680, false}, 1));
  // Texel count plus base may reach 16,000,000 but not pass it.
  EXPECT_TRUE(valid_ray_material_counts(1, 3, 1, 15'999'999, 1, false));
  EXPECT_FALSE(valid_ray_material_counts(1, 3, 1, 15'999'999, 2, false));
  // 0xFFFFFFFF + 2 wraps to 1 in 32 bits.
  EXPECT_FALSE(valid_ray_material_counts(1, 3, 1, 0xFFFFFFFFu, 2, false));
  // Reject-all lifts the need for corners and materials. The last two lines differ in this flag
  // alone.
  EXPECT_TRUE(valid_ray_material_counts(1, 0, 0, 0, 0, true));
  EXPECT_TRUE(valid_ray_material_counts(1, 3, 0, 0, 0, true));
  EXPECT_FALSE(valid_ray_material_counts(1, 3, 0, 0, 0, false));
}

}  // namespace
}  // namespace zorvane::render
