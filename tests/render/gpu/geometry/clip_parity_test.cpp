// The word clip against the software renderer's exact clipping: the eye-plane crossing and
// projection of render/software/model_points.cpp (near_intersection, project_point) and the
// screen cuts of render/software/screen_clip.cpp (clip_screen_polygon, clip_screen_line), on
// random polygons and lines straddling the eye plane and the raster's edges, and the header
// rules of bad input, points and all-behind polygons. Tolerance: none (16-bit words).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_clip.h"
#include "render/software/model_points.h"
#include "render/software/screen_clip.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;
using zorvane::testing::read_gpu_words;

using ClipRecord = std::array<int32_t, 4>;

// The same centre goes into project_point and into each camera record, so both sides project
// alike. It is the middle of the 256 x 224 raster, and stays put for 224 x 225, where it is off
// centre.
constexpr int32_t kClipVanishX = 128;
constexpr int32_t kClipVanishY = 112;

// One clip object serves the tests of this suite, built on the first call. Its status() is read
// straight after an enqueue, before another call can replace the text.
GpuClip& shared_clip() {
  static GpuClip clip;
  return clip;
}

// One draw's clip input: points with their camera coordinates, corners and polygons.
struct ClipFixture {
  // Each point is x, y, camera depth and an in-front word. An index into it also names the entry
  // of `cameras`, so the two lists must grow together.
  std::vector<std::array<int32_t, 4>> points;
  std::vector<ClipCameraPoint> cameras;
  std::vector<std::array<uint32_t, 4>> corners;
  std::vector<std::array<uint32_t, 4>> polygons;
  std::vector<uint32_t> visibility = {0, 1};  // flag 1 visible

  // Points behind the eye are stored too: their negative depth marks them for the near cut, which
  // starts again from the camera record. The casts drop fractions, so callers pass whole
  // coordinates to keep both records exact. Returns the index that corners use.
  uint32_t add_point(const Vec3& camera) {
    const ScreenPoint s = project_point(camera, 256, true, kClipVanishX, kClipVanishY, false);
    points.push_back({static_cast<int32_t>(s.x), static_cast<int32_t>(s.y),
                      static_cast<int32_t>(camera.z), s.in_front ? 1 : 0});
    ClipCameraPoint c;
    c.coordinate = {static_cast<int32_t>(camera.x), static_cast<int32_t>(camera.y),
                    static_cast<int32_t>(camera.z), 0};
    c.vanish = {kClipVanishX, kClipVanishY, 0, 0};
    cameras.push_back(c);
    return static_cast<uint32_t>(points.size() - 1);
  }
  void add_polygon(const std::vector<uint32_t>& indices, uint32_t flags, uint32_t visible = 1) {
    // The record takes corners.size() as its first corner, so it must be pushed before the corners
    // are.
    polygons.push_back({static_cast<uint32_t>(corners.size()),
                        static_cast<uint32_t>(indices.size()), visible, flags});
    for (uint32_t k = 0; k < indices.size(); ++k) {
      // u rises by 3 and v falls by 5 per corner, so swapped or shifted corners show up: corner 0
      // carries (1, 40), corner 3 carries (10, 25).
      corners.push_back({indices[k], 3 * k + 1, 40 - 5 * k, 0});
    }
  }
};

// Uploads the fixture, records one clip, submits it and waits, then reads a fixed block of
// kClippedRecords records per polygon. A refused call records a failure with the status text and
// returns an empty list, which the callers' size check stops on.
std::vector<ClipRecord> run_clip(SDL_GPUDevice* device, const ClipFixture& fixture, int32_t width,
                                 int32_t height) {
  const UploadedBuffer points(device, fixture.points.data(), fixture.points.size() * 16);
  const UploadedBuffer cameras(device, fixture.cameras.data(),
                               fixture.cameras.size() * sizeof(ClipCameraPoint));
  const UploadedBuffer corners(device, fixture.corners.data(), fixture.corners.size() * 16);
  const UploadedBuffer polygons(device, fixture.polygons.data(), fixture.polygons.size() * 16);
  const UploadedBuffer visibility(device, fixture.visibility.data(), fixture.visibility.size() * 4);
  NativeClipSettings settings;
  settings.polygon_count = static_cast<uint32_t>(fixture.polygons.size());
  settings.point_count = static_cast<uint32_t>(fixture.points.size());
  settings.corner_count = static_cast<uint32_t>(fixture.corners.size());
  settings.visibility_count = static_cast<uint32_t>(fixture.visibility.size());
  settings.width = width;
  settings.height = height;
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  SDL_GPUBuffer* clipped = shared_clip().enqueue(
      device, commands, points.get(), corners.get(), polygons.get(), visibility.get(), settings,
      false, cameras.get(), static_cast<uint32_t>(fixture.cameras.size()), nullptr, 0, 32, 1,
      {0, 0});
  // Submitted even when enqueue returned null, since an acquired SDL command buffer has to be
  // submitted or cancelled.
  testing::submit_and_wait_commands(device, commands);
  if (clipped == nullptr) {
    ADD_FAILURE() << shared_clip().status();
    return {};
  }
  EXPECT_EQ(shared_clip().status(), "Native screen clipping GPU resident");
  return read_gpu_words<ClipRecord>(device, clipped, settings.polygon_count * kClippedRecords);
}

// The software road's clip of one polygon of `fixture`: header and vertices.
std::vector<ClipRecord> software_clip(const ClipFixture& fixture, size_t polygon,
                                      const Framebuffer& target) {
  // The lookups below are unchecked, so this function is only for fixtures whose corners and flags
  // lie inside their lists; the bad-input test compares headers with written values instead.
  const auto [first, count, flag, flags] = fixture.polygons[polygon];
  const std::vector<ClipRecord> nothing = {{0, 0, 0, 0}};
  if (fixture.visibility[flag] == 0) return nothing;
  // The line road needs both the flag and exactly two corners; anything else goes through the
  // polygon road.
  const bool line = (flags & kClipFlagLine) != 0 && count == 2;
  std::vector<RasterVertex> vertices;
  std::vector<Vec3> camera;
  bool any_behind = false, any_front = false;
  for (uint32_t k = 0; k < count; ++k) {
    const auto& corner = fixture.corners[first + k];
    const auto& p = fixture.points[corner[0]];
    const auto& c = fixture.cameras[corner[0]].coordinate;
    RasterVertex v;
    v.x = p[0];
    v.y = p[1];
    v.depth = p[2];
    v.in_front = true;
    v.u = corner[1];
    v.v = corner[2];
    vertices.push_back(v);
    camera.push_back({double(c[0]), double(c[1]), double(c[2])});
    // Depth 0 counts as in front: only a negative depth is behind the eye plane.
    any_behind = any_behind || p[2] < 0;
    any_front = any_front || p[2] >= 0;
  }
  if (any_behind) {
    // Without the near-plane flag a single corner behind drops the whole polygon. With it, only a
    // polygon with no corner in front is dropped.
    if ((flags & kClipFlagNearPlane) == 0 || !any_front) return nothing;
    const auto project = [](const Vec3& p) {
      RasterVertex v;
      // Only the ScreenPoint part is assigned, so the corners' u and v do not reach a polygon that
      // was cut at the eye plane.
      static_cast<ScreenPoint&>(v) = project_point(p, 256, true, kClipVanishX, kClipVanishY, false);
      return v;
    };
    // Once one corner is behind, the whole outline is rebuilt from camera coordinates, including
    // the corners in front.
    vertices.clear();
    for (uint32_t k = 0; k < count; ++k) {
      const Vec3& a = camera[k];
      const Vec3& b = camera[(k + 1) % count];
      if (line) {
        // A line keeps two ends in their order: an end behind is replaced by the crossing, an end
        // in front is projected as it is.
        vertices.push_back(project(a.z < 0 ? near_intersection(a, b, true) : a));
        if (k == 1) break;
        continue;
      }
      // A corner in front is kept and an edge that changes side adds its crossing. With depths
      // 300, 300, -300 the first edge gives corner 0, the second corner 1 and a crossing, the
      // third a crossing: four vertices.
      if (a.z >= 0) vertices.push_back(project(a));
      if ((a.z < 0) != (b.z < 0)) vertices.push_back(project(near_intersection(a, b, true)));
    }
  }
  const auto record = [](const RasterVertex& v) {
    return ClipRecord{static_cast<int32_t>(v.x), static_cast<int32_t>(v.y),
                      static_cast<int32_t>(v.u), static_cast<int32_t>(v.v)};
  };
  if (line) {
    // clip_screen_line moves these copies in place; a false result means that nothing of the line
    // is left.
    ScreenPoint a = vertices[0], b = vertices[1];
    if (!clip_screen_line(a, b, target, true)) return nothing;
    // The third header word is 1 for a line. The u and v are written as 0, and the comparison
    // clears them in the words read back as well.
    return {{2, 0, 1, 0},
            {static_cast<int32_t>(a.x), static_cast<int32_t>(a.y), 0, 0},
            {static_cast<int32_t>(b.x), static_cast<int32_t>(b.y), 0, 0}};
  }
  if ((flags & kClipFlagWinding) != 0) {
    // Twice the signed area, summed in 64 bits because two products of 16-bit coordinates can
    // already pass 32 bits. It is taken after the near cut and before the screen cut.
    int64_t area = 0;
    for (size_t k = 0; k < vertices.size(); ++k) {
      const RasterVertex& a = vertices[k];
      const RasterVertex& b = vertices[(k + 1) % vertices.size()];
      area += int64_t(a.x) * int64_t(b.y) - int64_t(b.x) * int64_t(a.y);
    }
    // Only a negative area is drawn; zero, a degenerate outline, is dropped too. (0,0), (0,10),
    // (10,0) sums to -100 and stays, while the reverse order gives +100 and goes.
    if (area >= 0) return nothing;
  }
  const std::vector<RasterVertex> clipped = clip_screen_polygon(vertices, target, true);
  std::vector<ClipRecord> out = {{static_cast<int32_t>(clipped.size()), 0, 0, 0}};
  for (const RasterVertex& v : clipped) out.push_back(record(v));
  return out;
}

class WordClip : public zorvane::testing::GpuDeviceTest {};

TEST_F(WordClip, RandomPolygonsAndLinesMatchTheSoftwareClip) {
  // The seed fixes the raw generator, but the standard leaves the distributions' mapping to the
  // library, so the polygons can differ between standard libraries.
  std::mt19937 random(103);
  std::uniform_int_distribution<int> across(-2500, 2500);
  // About a fifth of the depths are negative, so many polygons straddle the eye plane.
  std::uniform_int_distribution<int> depth(-600, 2400);
  std::uniform_int_distribution<int> corners(2, 6);
  ClipFixture fixture;
  for (int n = 0; n < 600; ++n) {
    const int count = corners(random);
    std::vector<uint32_t> indices;
    for (int k = 0; k < count; ++k) {
      // Braced initialisers are evaluated left to right, which keeps the three draws in the order
      // x, y, depth.
      indices.push_back(fixture.add_point(
          {double(across(random)), double(across(random)), double(depth(random))}));
    }
    // The periods 5, 3 and 11 share no factor, so the near-plane, winding and hidden cases meet in
    // all combinations within 165 polygons.
    const uint32_t flags = (count == 2 ? kClipFlagLine : 0) |
                           (n % 5 == 0 ? 0 : kClipFlagNearPlane) |
                           (n % 3 == 0 ? kClipFlagWinding : 0);
    fixture.add_polygon(indices, flags, n % 11 == 0 ? 0 : 1);
  }
  for (const auto& [width, height] : {std::array<int32_t, 2>{256, 224}, {224, 225}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::vector<ClipRecord> got = run_clip(device(), fixture, width, height);
    ASSERT_EQ(got.size(), fixture.polygons.size() * kClippedRecords);
    const Framebuffer target(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1);
    int differing = 0, drawn = 0;
    for (size_t i = 0; i < fixture.polygons.size(); ++i) {
      const std::vector<ClipRecord> want = software_clip(fixture, i, target);
      const auto first = got.begin() + static_cast<ptrdiff_t>(i * kClippedRecords);
      // Only the header and the records it counts are compared; what lies in the rest of the block
      // does not matter. The max keeps a negative count from making a reversed range.
      std::vector<ClipRecord> have(first, first + 1 + std::max(0, (*first)[0]));
      if (want.front()[2] == 1) {
        for (size_t k = 1; k < have.size(); ++k) have[k][2] = have[k][3] = 0;  // lines: no u, v
      }
      drawn += want.front()[0] > 0 ? 1 : 0;
      if (have == want) continue;
      // Only the first mismatch prints its headers; the total is checked after the loop.
      if (differing++ == 0) {
        ADD_FAILURE() << "polygon " << i << ": header " << have[0][0] << "," << have[0][1] << ","
                      << have[0][2] << " want " << want[0][0] << "," << want[0][1] << ","
                      << want[0][2];
      }
    }
    EXPECT_EQ(differing, 0) << "polygons differing of " << fixture.polygons.size();
    // Two empty results would agree as well, so more than 200 of the 600 polygons must leave
    // something to draw.
    EXPECT_GT(drawn, 200);
  }
}

// Header words here are the record count, 1 for bad input, and the kind, which is 2 for a point.
// An empty but valid polygon leaves the second word 0, which tells it apart from a refused one.
TEST_F(WordClip, HeadersOfBadInputPointsAndPolygonsBehindTheEye) {
  ClipFixture fixture;
  const uint32_t a = fixture.add_point({10, 10, 300});
  const uint32_t b = fixture.add_point({-40, 10, 300});
  const uint32_t c = fixture.add_point({10, -40, 300});
  const uint32_t behind_a = fixture.add_point({10, 10, -300});
  const uint32_t behind_b = fixture.add_point({-40, 10, -300});
  const uint32_t behind_c = fixture.add_point({10, -40, -300});
  // Depth 31 is expected to give nothing and 32 a point, which pins the nearest depth of a drawn
  // point.
  const uint32_t at31 = fixture.add_point({0, 0, 31});
  const uint32_t at32 = fixture.add_point({0, 0, 32});
  fixture.add_polygon(std::vector<uint32_t>(33, a), kClipFlagNearPlane);  // 33 corners
  fixture.add_polygon({behind_a, behind_b, behind_c}, kClipFlagNearPlane);
  fixture.add_polygon({at31}, kClipFlagNearPlane | kClipFlagPoint);
  fixture.add_polygon({at32}, kClipFlagNearPlane | kClipFlagPoint);
  fixture.add_polygon({a, b, 999}, 0);  // a corner naming no point
  fixture.add_polygon({a, b, c}, 0);
  // Pushed by hand to reuse corners 0 to 2, which are valid, so only flag 7 in a list of two can
  // be at fault.
  fixture.polygons.push_back({0, 3, 7, 0});  // a visibility flag past the list
  const std::vector<ClipRecord> got = run_clip(device(), fixture, 256, 224);
  ASSERT_EQ(got.size(), fixture.polygons.size() * kClippedRecords);
  const auto header = [&](size_t polygon) { return got[polygon * kClippedRecords]; };
  EXPECT_EQ(header(0), (ClipRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(1), (ClipRecord{0, 0, 0, 0}));
  EXPECT_EQ(header(2), (ClipRecord{0, 0, 0, 0}));
  EXPECT_EQ(header(3), (ClipRecord{1, 0, 2, 0}));
  // A point's record holds x, y, depth and the in-front word. Camera x and y of 0 land on the
  // vanishing point.
  EXPECT_EQ(got[3 * kClippedRecords + 1],
            (ClipRecord{kClipVanishX, kClipVanishY, 32, fixture.points[at32][3]}));
  EXPECT_EQ(header(4), (ClipRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(5)[0], 3);
  EXPECT_EQ(header(6), (ClipRecord{0, 1, 0, 0}));
}

TEST_F(WordClip, CallsOutsideTheLimitsAreRefused) {
  ClipFixture fixture;
  const uint32_t a = fixture.add_point({10, 10, 300});
  fixture.add_polygon({a, a, a}, 0);
  const UploadedBuffer points(device(), fixture.points.data(), 16);
  const UploadedBuffer corners(device(), fixture.corners.data(), 48);
  const UploadedBuffer polygons(device(), fixture.polygons.data(), 16);
  const UploadedBuffer visibility(device(), fixture.visibility.data(), 8);
  NativeClipSettings settings{.polygon_count = 1,
                              .point_count = 1,
                              .corner_count = 3,
                              .visibility_count = 2,
                              .width = 256,
                              .height = 224};
  GpuClip& clip = shared_clip();
  // Records one call with the given settings and point buffer, submits even after a refusal, and
  // returns the buffer or null. No cameras are passed.
  const auto attempt = [&](NativeClipSettings chosen, SDL_GPUBuffer* point_buffer) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    SDL_GPUBuffer* out =
        clip.enqueue(device(), commands, point_buffer, corners.get(), polygons.get(),
                     visibility.get(), chosen, false, nullptr, 0, nullptr, 0, 3, 1, {0, 0});
    testing::submit_and_wait_commands(device(), commands);
    return out;
  };
  // 65,027 polygons of clipped records fit one storage binding; 65,028 would not.
  NativeClipSettings most = settings;
  most.polygon_count = kClipPolygonLimit;
  // With 65,027 polygons these two checks fit only 2,064 bytes each: 65,027 x 2,064 = 134,215,728,
  // under 2^27 = 134,217,728, while one more gives 134,217,792.
  EXPECT_LE(uint64_t{kClipPolygonLimit} * kClippedPolygonBytes, uint64_t{1} << 27);
  EXPECT_GT(uint64_t{kClipPolygonLimit + 1} * kClippedPolygonBytes, uint64_t{1} << 27);
  SDL_GPUBuffer* const held = attempt(most, points.get());
  EXPECT_NE(held, nullptr) << clip.status();
  // Each copy breaks one limit and keeps the other settings valid, so the refusal can be traced to
  // that field.
  std::vector<NativeClipSettings> refused(5, settings);
  refused[0].polygon_count = kClipPolygonLimit + 1;
  refused[1].polygon_count = 0;
  refused[2].width = 0;
  refused[3].height = kClipMaxRasterSide + 1;
  refused[4].width = kClipMaxRasterSide + 1;
  for (const NativeClipSettings& bad : refused) {
    EXPECT_EQ(attempt(bad, points.get()), nullptr);
    EXPECT_EQ(clip.status(), "Invalid native clipping input");
  }
  // `held` is the output buffer of the accepted call above. Passing it as the points makes the
  // clip read what it would write, which has a refusal of its own.
  EXPECT_EQ(attempt(settings, held), nullptr);
  EXPECT_EQ(clip.status(), "Native clipping input aliases output");
}

}  // namespace
}  // namespace zorvane::render
