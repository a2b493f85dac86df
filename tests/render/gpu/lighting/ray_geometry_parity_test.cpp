// The ray triangle expansion on the software device against its reference: points of the three
// projection modes through identity rows come back as they went in (exactly: the pass is
// defined in integers and single conversions), a bad corner or an overflow zeroes its own
// triangle only, and a target takes exactly its capacity.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "render/gpu/lighting/gpu_ray_geometry.h"
#include "tests/render/gpu/lighting/ray_geometry_reference.h"
#include "tests/render/gpu/lighting/ray_passes_kit.h"

namespace zorvane::render {
namespace {

using testing::RayPoint;
using testing::Vertex;
using testing::Words4;
using zorvane::testing::GpuDeviceTest;
using zorvane::testing::TestGpuBuffer;

// Each row holds three factors and then a translation, so this one yields 1 * x + 0 * y + 0 * z +
// 0. The zero terms change no finite coordinate except that -0 becomes +0.
constexpr std::array<float, 4> kRowX{1, 0, 0, 0};
constexpr std::array<float, 4> kRowY{0, 1, 0, 0};
constexpr std::array<float, 4> kRowZ{0, 0, 1, 0};

// Comparing words instead of floats tells -0 from +0 and lets a NaN match itself, which == on
// floats does not.
uint32_t bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// A point for mode 0. Coordinates are signed integers in two's complement, so -7 is stored as
// 0xFFFFFFF9, and a zero fourth word means visible, the reverse of the float modes.
RayPoint integer_point(int32_t x, int32_t y, int32_t z, uint32_t hidden = 0) {
  return {{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z), hidden},
          {}};
}

// A point for modes 1 and 2, visible when the fourth word read as a float is above 0. The tests
// also build residuals with it; there the fourth word is a code, and a code other than 3 means the
// offset is added.
RayPoint float_point(float x, float y, float z, float visible = 1) {
  return {{bits(x), bits(y), bits(z), bits(visible)}, {}};
}

// A residual carrying the exact position as doubles (code 3).
RayPoint exact_residual(double x, double y, double z) {
  RayPoint point;
  const std::array<double, 3> values{x, y, z};
  for (int c = 0; c < 3; ++c) {
    // Each double is split: the low half goes to the camera word and the high half to the screen
    // word of the same component. 1.0 is 0x3FF0000000000000, so camera gets 0 and screen gets
    // 0x3FF00000. Swapping the halves would give an unrelated number.
    const auto word = std::bit_cast<uint64_t>(values[c]);
    point.camera[c] = static_cast<uint32_t>(word);
    point.screen[c] = static_cast<uint32_t>(word >> 32);
  }
  // The code is the float 3.0, not the integer 3, because the reference reads this word as a float
  // before comparing it.
  point.camera[3] = bits(3.0F);
  return point;
}

// Both counts are uint32_t, triangles before points, so swapped arguments would still compile.
// identity(3, 4, 1) means three triangles over four points in mode 1.
GpuRayGeometrySettings identity(uint32_t triangles, uint32_t points, uint32_t mode) {
  return {triangles, points, mode, 0, kRowX, kRowY, kRowZ};
}

// One input set for both the pass and the reference. The counts in settings must match the
// vectors: the reference indexes triangles up to triangle_count and, in mode 2, residuals by point
// index, without checking the vector sizes.
struct Expansion {
  std::vector<RayPoint> points = {};
  std::vector<RayPoint> residuals = {};
  std::vector<Words4> triangles = {};
  GpuRayGeometrySettings settings = {};
};

// Runs the expansion on the shared geometry object, whose status() can still be read after
// expand() returns. That is how the tests tell why a run was refused.
class RayGeometry : public GpuDeviceTest {
 protected:
  // The pass into a target of `capacity` vertices from `first`; the whole target read back.
  std::vector<Vertex> expand(const Expansion& e, uint32_t capacity, uint32_t first,
                             SDL_GPUBuffer** written = nullptr) {
    auto points = testing::input_buffer<RayPoint>(device(), e.points);
    auto residuals = testing::input_buffer<RayPoint>(device(), e.residuals);
    auto triangles = testing::input_buffer<Words4>(device(), e.triangles);
    // The buffer is sized in bytes while the target below counts vertices of four floats, 16 bytes
    // each: 10 vertices need 160 bytes.
    TestGpuBuffer target(
        device(),
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE,
        capacity * 16);
    // The fill must differ from zero, because zero is what a rejected triangle writes; otherwise a
    // zeroed vertex and one never written would look the same.
    std::vector<uint8_t> zeros(capacity * 16, 0xEE);  // untouched vertices stay visible
    zorvane::testing::upload_to_gpu(device(), target.get(), zeros);
    const GpuRayGeometryTarget where{target.get(), capacity, first, false};
    SDL_GPUBuffer* out = testing::run_recorded(device(), [&](SDL_GPUCommandBuffer* commands) {
      return testing::shared_ray_geometry().enqueue(
          device(), commands, points->get(), e.settings.mode == 2 ? residuals->get() : nullptr,
          triangles->get(), e.settings, &where);
    });
    // Stored ahead of the null check so that a caller also sees the null of a refused pass.
    if (written != nullptr) *written = out;
    if (out == nullptr) return {};
    EXPECT_EQ(out, target.get());
    return zorvane::testing::read_gpu_words<Vertex>(device(), target.get(), capacity);
  }

  // The pass against its reference: the target's vertices from 0, bit for bit.
  void expect_reference(const Expansion& e) {
    // The capacity is exactly three vertices per triangle, so the pass has no slack at the end of
    // the target.
    const uint32_t vertices = e.settings.triangle_count * 3;
    const std::vector<Vertex> gpu = expand(e, vertices, 0);
    const std::vector<Vertex> expected =
        testing::expand_ray_triangles(e.points, e.residuals, e.triangles, e.settings);
    // A refused pass comes back as an empty vector and stops here, before the loop indexes it. The
    // assertion leaves this helper alone, not the calling test, which is why tests that go on to
    // read vertices check the size again.
    ASSERT_EQ(gpu.size(), expected.size()) << testing::shared_ray_geometry().status();
    uint32_t wrong = 0;
    for (size_t v = 0; v < gpu.size(); ++v) {
      for (int c = 0; c < 4; ++c) {
        // The && keeps wrong++ from running on equal components, so it counts differences and is 0
        // just at the first. Five differences give one detailed failure and then the total of 5
        // below.
        if (bits(gpu[v][c]) != bits(expected[v][c]) && wrong++ == 0) {
          ADD_FAILURE() << "first difference: vertex " << v << " component " << c << ": gpu "
                        << gpu[v][c] << " expected " << expected[v][c];
        }
      }
    }
    EXPECT_EQ(wrong, 0u) << "components that differ";
  }
};

TEST_F(RayGeometry, IntegerPointsComeBackThroughIdentityRows) {
  // The second triangle has 7 in its fourth word, which the expansion does not read, so it must
  // come out like the first with its corners reversed.
  Expansion e{.points = {integer_point(0, 0, 0), integer_point(-7, 12, 300),
                         integer_point(16777217, -16777219, 2147483647),
                         integer_point(5, 5, 5, 1)},  // hidden: w non-zero
              .triangles = {{0, 1, 2, 0}, {2, 1, 0, 7}, {0, 1, 3, 0}, {0, 4, 1, 0}},
              .settings = identity(4, 4, 0)};
  expect_reference(e);
  const std::vector<Vertex> gpu = expand(e, 12, 0);
  ASSERT_EQ(gpu.size(), 12u);
  // Triangle i fills vertices 3i to 3i + 2, so vertex 4 is the middle corner of triangle 1, which
  // is point 1.
  EXPECT_EQ(gpu[4], (Vertex{-7, 12, 300, 1}));
  // Above 2^24 floats are two or more apart and ties go to the even neighbour: 16777217 becomes
  // 16777216, -16777219 becomes -16777220, and 2147483647 rounds up to 2^31.
  EXPECT_EQ(gpu[2], (Vertex{16777216, -16777220, 2147483648.0F, 1}));
  // A hidden corner and an index equal to the point count zero their own triangles only.
  for (int v = 6; v < 12; ++v) EXPECT_EQ(gpu[v], (Vertex{})) << v;
}

TEST_F(RayGeometry, FloatPointsComeBackAndHiddenOnesAreDropped) {
  // The last triangle has its hidden point as the first corner, the second as the last corner.
  // Either position must drop the whole triangle, including the corners that are visible.
  Expansion e{.points = {float_point(0.25F, -3.5F, 1e-3F), float_point(1e20F, 7, -1e-30F),
                         float_point(2, 3, 4, 0),  // w 0 is not visible
                         float_point(2, 3, 4, -1)},
              .triangles = {{0, 1, 0, 0}, {0, 1, 2, 0}, {3, 1, 0, 0}},
              .settings = identity(3, 4, 1)};
  expect_reference(e);
}

TEST_F(RayGeometry, ExactResidualsRoundTheirDoublesAsTheCpuDoes) {
  constexpr double kTiny = 1.401298464324817e-45;  // the smallest float subnormal
  const std::vector<double> doubles = {
      0.1,
      1.0 + std::ldexp(1.0, -24),      // a tie: to the even 1.0
      1.0 + 3 * std::ldexp(1.0, -24),  // a tie: up
      std::ldexp(1.0, -150),           // half the smallest subnormal: to 0
      std::ldexp(1.5, -150),           // above half: the smallest subnormal
      3 * std::ldexp(1.0, -150),       // a tie between 1 and 2 subnormal units: 2
      kTiny * 0.75,
      -2.5e-39,                      // a subnormal float
      std::ldexp(0.99999999, -126),  // rounds up into the normal range
      1e-300,                        // far below: zero
      -0.0,
      3.4028234663852886e38,  // the largest float
      -123456789.123,
      3.141592653589793,
      1e30,
      -7.5,
      std::ldexp(1.0, 24) + 1,  // 2^24 + 1: a tie to even
      std::ldexp(1.0, -126),    // the smallest normal
  };
  // Nine doubles make a triangle: the 18 here give 6 points and 2 triangles. Keep the list a
  // multiple of nine, because with 19 the final loop would read gpu[6] of 6 vertices. The point
  // count starts at 0 and is set once the points exist.
  Expansion e{.settings = identity(static_cast<uint32_t>(doubles.size() / 9), 0, 2)};
  for (size_t i = 0; i + 2 < doubles.size(); i += 3) {
    // The point still matters for its fourth word: visibility comes from the point, not from the
    // residual.
    e.points.push_back(float_point(99, 99, 99));  // replaced by the residual
    e.residuals.push_back(exact_residual(doubles[i], doubles[i + 1], doubles[i + 2]));
  }
  // Consecutive corners make vertex v equal to point v, which the index arithmetic of the last
  // loop relies on.
  for (uint32_t t = 0; t < e.settings.triangle_count; ++t) {
    e.triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2, 0});
  }
  e.settings.point_count = static_cast<uint32_t>(e.points.size());
  expect_reference(e);
  const std::vector<Vertex> gpu = expand(e, e.settings.triangle_count * 3, 0);
  ASSERT_EQ(gpu.size(), doubles.size() / 3);
  // This check does not go through the reference. Double i is component i % 3 of vertex i / 3, so
  // -2.5e-39 at index 7 is the y of vertex 2.
  for (size_t i = 0; i < doubles.size(); ++i) {
    // The rows' zero translation turns -0 into +0.
    EXPECT_EQ(bits(gpu[i / 3][i % 3]), bits(static_cast<float>(doubles[i]) + 0.0F))
        << "double " << doubles[i];
  }
}

TEST_F(RayGeometry, OtherResidualsAreAddedAndOverflowZeroesOnlyItsTriangle) {
  // Added to (1, 2, 3) this gives (1.5, 1.75, 3): 1e-7 is less than half the float spacing near 3,
  // so z rounds back to 3.
  RayPoint offset = float_point(0.5F, -0.25F, 1e-7F, 1);  // code 1: an offset, not a position
  // The 1e39 of the third residual is beyond the float range and becomes infinity, which fails the
  // finite check and zeroes the third triangle.
  Expansion e{.points = {float_point(1, 2, 3), float_point(1e30F, 0, 0), float_point(-4, 0, 9)},
              .residuals = {offset, offset, exact_residual(1e39, 0, 0)},
              .triangles = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}},
              .settings = identity(3, 3, 2)};
  expect_reference(e);
  // Rows that scale by 1e20 send the second point past the float range.
  e.settings.row0 = {1e20F, 0, 0, 0};
  e.residuals = {};
  // Mode 2 still needs one residual per point. Zero offsets with code 0 leave the points as they
  // are, so the third triangle, lost to 1e39 above, is valid again.
  e.residuals.assign(3, float_point(0, 0, 0, 0));
  expect_reference(e);
  const std::vector<Vertex> gpu = expand(e, 9, 0);
  ASSERT_EQ(gpu.size(), 9u);
  EXPECT_EQ(gpu[0], (Vertex{1e20F, 2, 3, 1}));
  // Point 1 has x = 1e30, and 1e30 * 1e20 overflows to infinity. Its triangle covers vertices 3 to
  // 5, and the visible, finite corner at vertex 3 goes with it.
  for (int v = 3; v < 6; ++v) EXPECT_EQ(gpu[v], (Vertex{})) << v;
  // Vertex 6 opens the triangle after the overflow. Its third-point corner scales to -4e20, still
  // in range, so the triangle keeps its w of 1.
  EXPECT_EQ(gpu[6][3], 1);
}

TEST_F(RayGeometry, ATargetExactlyFullIsTakenAndOneVertexMoreRefused) {
  // A triangle may use one point for all three corners; the pass does not reject it for having no
  // area.
  const Expansion e{.points = {float_point(1, 2, 3)},
                    .triangles = {{0, 0, 0, 0}, {0, 0, 0, 0}},
                    .settings = identity(2, 1, 1)};
  // Six vertices from vertex 4 fill a target of 10 exactly.
  const std::vector<Vertex> gpu = expand(e, 10, 4);
  ASSERT_EQ(gpu.size(), 10u) << testing::shared_ray_geometry().status();
  EXPECT_EQ(bits(gpu[3][0]), 0xEEEEEEEEu);  // before the first vertex: untouched
  for (int v = 4; v < 10; ++v) EXPECT_EQ(gpu[v], (Vertex{1, 2, 3, 1})) << v;
  EXPECT_EQ(testing::shared_ray_geometry().status(), "Ray triangle expansion GPU resident");

  SDL_GPUBuffer* written = nullptr;
  // From vertex 5 the six vertices would end at 11, past the capacity of 10, so nothing is
  // returned and the status changes.
  EXPECT_TRUE(expand(e, 10, 5, &written).empty());
  EXPECT_EQ(written, nullptr);
  EXPECT_EQ(testing::shared_ray_geometry().status(), "Invalid GPU ray geometry input");
}

TEST_F(RayGeometry, WithoutATargetTheVerticesGoToTheInternalBuffer) {
  const std::vector<RayPoint> point_list{float_point(1, 2, 3)};
  const std::vector<Words4> triangle_list{{0, 0, 0, 0}};
  auto points = testing::input_buffer<RayPoint>(device(), point_list);
  auto triangles = testing::input_buffer<Words4>(device(), triangle_list);
  GpuRayGeometry& geometry = testing::shared_ray_geometry();
  // A null target makes the pass choose its own buffer and return it. Mode 1 takes no residuals,
  // so null is valid there as well.
  SDL_GPUBuffer* internal = testing::run_recorded(device(), [&](SDL_GPUCommandBuffer* commands) {
    return geometry.enqueue(device(), commands, points->get(), nullptr, triangles->get(),
                            identity(1, 1, 1), nullptr);
  });
  ASSERT_NE(internal, nullptr) << geometry.status();
  EXPECT_EQ(zorvane::testing::read_gpu_words<Vertex>(device(), internal, 3),
            std::vector<Vertex>(3, Vertex{1, 2, 3, 1}));
  // The internal buffer as an input aliases the output.
  SDL_GPUBuffer* aliased = testing::run_recorded(device(), [&](SDL_GPUCommandBuffer* commands) {
    // This depends on the run above: the buffer it returned is the one the pass would write again,
    // so the input and the output coincide.
    return geometry.enqueue(device(), commands, internal, nullptr, triangles->get(),
                            identity(1, 1, 1), nullptr);
  });
  EXPECT_EQ(aliased, nullptr);
  // An alias with the internal buffer has its own status, whereas a caller's target that aliases
  // an input is reported as invalid input in the next test.
  EXPECT_EQ(geometry.status(), "Ray geometry input aliases output");
}

TEST_F(RayGeometry, InvalidInputsRecordNothing) {
  const std::vector<RayPoint> point_list{float_point(1, 2, 3)};
  const std::vector<Words4> triangle_list{{0, 0, 0, 0}};
  auto points = testing::input_buffer<RayPoint>(device(), point_list);
  auto triangles = testing::input_buffer<Words4>(device(), triangle_list);
  TestGpuBuffer target(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE, 64);
  // A case without with_target passes a null target, not the default one, so the settings are the
  // sole reason for its refusal.
  struct Case {
    const char* name;
    GpuRayGeometrySettings settings;
    bool residuals = false;
    GpuRayGeometryTarget target{};
    bool with_target = false;
  };
  GpuRayGeometrySettings nan_row = identity(1, 1, 1);
  // The NaN sits in the last of the twelve row values, the z translation, where a check of the
  // factors alone would miss it.
  nan_row.row2[3] = std::numeric_limits<float>::quiet_NaN();
  // The triangle limit is separate from the target range: ray_geometry_target_fits accepts
  // 2,796,202 triangles, yet 1,000,001 are refused here without a target.
  const Case cases[] = {
      {"mode 2 without residuals", identity(1, 1, 2)},
      {"no triangles", identity(0, 1, 1)},
      {"too many triangles", identity(1'000'001, 1, 1)},
      {"no points", identity(1, 0, 1)},
      {"mode 3", identity(1, 1, 3)},
      {"a NaN in the rows", nan_row},
      {"a target aliasing the points",
       identity(1, 1, 1),
       false,
       {points->get(), 3, 0, false},
       true},
      {"a target past one binding",
       identity(1, 1, 1),
       false,
       {target.get(), 8'388'609, 0, false},
       true},
      {"a first vertex that wraps",
       identity(1, 1, 1),
       false,
       {target.get(), 4, 0xFFFFFFFFu, false},
       true},
  };
  GpuRayGeometry& geometry = testing::shared_ray_geometry();
  for (const Case& c : cases) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(geometry.enqueue(device(), commands, points->get(), nullptr, triangles->get(),
                               c.settings, c.with_target ? &c.target : nullptr),
              nullptr)
        << c.name;
    EXPECT_EQ(geometry.status(), "Invalid GPU ray geometry input") << c.name;
    // An acquired SDL command buffer has to be submitted or cancelled. Each case takes a fresh one
    // and cancels it, since the refused pass left nothing to run.
    SDL_CancelGPUCommandBuffer(commands);
  }
}

TEST(RayGeometryLimits, TargetRangesAreCheckedIn64Bits) {
  // No device exists in this test. The range check needs a handle that is not null and must not
  // look into the buffer.
  SDL_GPUBuffer* const buffer = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16});
  struct Case {
    const char* name;
    GpuRayGeometryTarget target;
    uint32_t triangles;
    bool fits;
  };
  // One binding is 8,388,608 vertices of 16 bytes, 128 MiB. 2,796,202 triangles are 8,388,606
  // vertices, so starting at vertex 2 fills it exactly and starting at 3 is one too many.
  const Case cases[] = {
      {"one binding, exactly full", {buffer, 8'388'608, 2, false}, 2'796'202, true},
      {"one vertex more", {buffer, 8'388'608, 3, false}, 2'796'202, false},
      {"a capacity past one binding", {buffer, 8'388'609, 0, false}, 1, false},
      // 0xFFFFFFFF + 3 wraps to 2 in 32 bits, inside a capacity of 4.
      {"a first vertex that wraps", {buffer, 4, 0xFFFFFFFFu, false}, 1, false},
      {"no buffer", {nullptr, 3, 0, false}, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ray_geometry_target_fits(c.target, c.triangles), c.fits) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render
