// The continuous clip against the software renderer's double clipping: the eye-plane crossing
// and projection of render/software/model_points.cpp (near_intersection, project_point), the cut
// and culling order of render/software/model_faces.cpp (near_clip, signed_area) and the screen
// cuts of render/software/screen_clip.cpp (clip_screen_polygon, clip_screen_line), on random
// polygons and lines straddling the eye plane and the raster's edges, at render scales 1-3 and a
// stored raster size, from each residual form of the continuous projection; then the header rules
// of bad input, points, polygons behind the eye and clips past 128 vertices. Tolerance: none (the
// software's doubles rounded to float).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "render/gpu/geometry/clip_continuous.h"
#include "render/gpu/geometry/gpu_clip.h"
#include "render/software/model_points.h"
#include "render/software/screen_clip.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;
using zorvane::testing::read_gpu_words;

// A header {count, status, kind, 0} as integers or a vertex {x, y, u, v} as float bits.
using ContinuousRecord = std::array<uint32_t, 4>;

// These values are exact as floats, so the copies run_continuous_clip uploads equal the doubles
// continuous_projected uses. A value such as 0.1 would round in the upload and give the two sides
// different projections.
constexpr double kContinuousVanishX = 128.25;
constexpr double kContinuousVanishY = 112.5;
constexpr double kContinuousFocal = 256;

// Built on first use and then shared by the tests that pass no clip of their own, so its pipelines
// may already exist when a test starts.
GpuClip& continuous_clip() {
  static GpuClip clip;
  return clip;
}

// Rounds once to float and keeps the bits, so comparisons are exact: 0.0 and -0.0 count as
// different.
uint32_t float_bits(double value) {
  return std::bit_cast<uint32_t>(static_cast<float>(value));
}

// Both add_point and software_near_cut project through here, so original corners and eye-plane
// crossings get the same focal length, vanishing point and switches.
ScreenPoint continuous_projected(const Vec3& camera) {
  return project_point(camera, kContinuousFocal, false, kContinuousVanishX, kContinuousVanishY,
                       true);
}

// How the continuous projection hands a point on: floats only, or with one of its residual
// records (code 1 low parts, code 2 low parts to project again, code 3 the exact doubles).
enum class ResidualForm : uint8_t { kNone, kLowParts, kReprojected, kExact };

// One draw's continuous clip input, with the doubles the clip rebuilds from it. Points with
// residual records come first: the clip reads none for a point past the residual count.
struct ContinuousClipFixture {
  // Floats 0-3 are the camera point and 1, floats 4-7 the screen x and y, the depth again, and 1
  // or 0 for in front of or behind the eye.
  std::vector<std::array<float, 8>> points;        // camera, screen
  // Holds one entry per point, zeros for kNone, so that a point's index also finds its record.
  std::vector<std::array<uint32_t, 8>> residuals;  // camera record, screen record
  // This list and the next are not uploaded: software_continuous_clip starts from them, so they
  // must hold the values rebuilt from the uploaded floats and records, not always the exact input.
  std::vector<Vec3> cameras;                       // what the clip reads as the camera point
  std::vector<ScreenPoint> screens;                // what it reads as the projection
  // A corner is {point index, u, v, 0}; a polygon is {first corner, corner count, visibility
  // index, flags}.
  std::vector<std::array<uint32_t, 4>> corners;
  std::vector<std::array<uint32_t, 4>> polygons;
  std::vector<uint32_t> visibility = {0, 1};  // flag 1 visible
  // Length of the leading run of points that have residual records. It is passed to the clip as
  // the residual count.
  uint32_t residual_count = 0;

  // Projects the exact point, splits both results into float pairs, and files under one index what
  // the GPU gets and what the software must start from. Returns that index for use in add_polygon.
  uint32_t add_point(const Vec3& exact, ResidualForm form = ResidualForm::kExact) {
    // Before a point with a record is added, all earlier points must have one too. Once a kNone
    // point is in, the count falls behind points.size() and a later residual point fails here.
    EXPECT_TRUE(form == ResidualForm::kNone || residual_count == points.size());
    if (form != ResidualForm::kNone) ++residual_count;
    // The high part is the nearest float and the low part the remainder, itself rounded to float:
    // 16777217 gives 16777216 and 1. A double with more digits than two floats can hold does not
    // come back exactly, which is why the low-part forms expect the sum and not the input.
    const auto split = [](double value) {
      const auto high = static_cast<float>(value);
      return std::array<float, 2>{high, static_cast<float>(value - high)};
    };
    const ScreenPoint screen = continuous_projected(exact);
    const std::array<float, 2> x = split(exact.x), y = split(exact.y), z = split(exact.z);
    const std::array<float, 2> sx = split(screen.x), sy = split(screen.y);
    // A depth of exactly 0 counts as in front, the same test software_near_cut and
    // software_continuous_clip make.
    points.push_back({x[0], y[0], z[0], 1, sx[0], sy[0], z[0], exact.z >= 0 ? 1.0F : 0.0F});
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    // The sums are done in double; adding in float would round the low parts away again.
    const Vec3 parts = {double(x[0]) + double(x[1]), double(y[0]) + double(y[1]),
                        double(z[0]) + double(z[1])};
    // Each case must push exactly one camera, one screen point and one residual record, or the
    // lists lose step with points.
    switch (form) {
      case ResidualForm::kNone:
        // Just the high floats reach the clip, so the expected doubles are those floats widened,
        // with the low parts lost.
        cameras.push_back({x[0], y[0], z[0]});
        screens.push_back({sx[0], sy[0], 0, true});
        residuals.push_back({});
        break;
      case ResidualForm::kLowParts:
      case ResidualForm::kReprojected: {
        // Both forms upload the same low parts and differ in the code and the expected projection:
        // code 1 takes the sum of the screen parts, code 2 projects the rebuilt camera point
        // afresh, which can differ in the last bits.
        const bool again = form == ResidualForm::kReprojected;
        cameras.push_back(parts);
        screens.push_back(again ? continuous_projected(parts)
                                : ScreenPoint{double(sx[0]) + double(sx[1]),
                                              double(sy[0]) + double(sy[1]), 0, true});
        residuals.push_back({bits(x[1]), bits(y[1]), bits(z[1]), bits(again ? 2.0F : 1.0F),
                             bits(sx[0]), bits(sy[0]), bits(sx[1]), bits(sy[1])});
        break;
      }
      case ResidualForm::kExact: {
        // The record has the low halves of x, y and z, the code, then the high halves. For 1.0,
        // whose bits are 0x3FF0000000000000, the low word is 0 and the high word 0x3FF00000. No
        // screen value is stored, so the expected projection is the one made from the exact
        // doubles.
        const auto words = [](double value) { return std::bit_cast<uint64_t>(value); };
        const uint64_t wx = words(exact.x), wy = words(exact.y), wz = words(exact.z);
        cameras.push_back(exact);
        screens.push_back(screen);
        residuals.push_back({uint32_t(wx), uint32_t(wy), uint32_t(wz), bits(3.0F),
                             uint32_t(wx >> 32), uint32_t(wy >> 32), uint32_t(wz >> 32), 0});
        break;
      }
    }
    return static_cast<uint32_t>(points.size() - 1);
  }
  // Appends the corners as one contiguous run; the polygon must record corners.size() before they
  // are pushed, since that is its first corner. By default the polygon uses visibility entry 1,
  // which is set.
  void add_polygon(const std::vector<uint32_t>& indices, uint32_t flags, uint32_t visible = 1) {
    polygons.push_back({static_cast<uint32_t>(corners.size()),
                        static_cast<uint32_t>(indices.size()), visible, flags});
    for (uint32_t k = 0; k < indices.size(); ++k) {
      // Each corner gets its own u and v, so swapped or shifted corners show up. The signed cast
      // lets v go below zero: corner 5 has u 16 and v 40 - 45 = -5, stored as 0xFFFFFFFB and read
      // back through int16_t as -5.
      corners.push_back({indices[k], 3 * k + 1, static_cast<uint32_t>(40 - 9 * int32_t(k)), 0});
    }
  }
};

// The clip size, the render scale and the stored raster size of one run.
struct ContinuousRaster {
  int32_t width = 256;
  int32_t height = 224;
  uint32_t render_scale = 1;
  // A zero width means no stored size, and render_scale then applies to both axes.
  std::array<uint32_t, 2> stored{};

  // With a stored size the ratio is rounded to float before being widened, so the software scales
  // by a float's value: 600 / 200 and 450 / 150 both give 3. The stored width alone decides which
  // branch is taken.
  std::array<double, 2> scale() const {
    if (stored[0] == 0) return {double(render_scale), double(render_scale)};
    return {double(static_cast<float>(double(stored[0]) / width)),
            double(static_cast<float>(double(stored[1]) / height))};
  }
  std::string name() const {
    return std::to_string(width) + " x " + std::to_string(height) + " scale " +
           std::to_string(render_scale) + " stored " + std::to_string(stored[0]);
  }
};

// Uploads the fixture, records one continuous clip, waits for it and reads the result back.
// Polygon i starts at record i * kClippedRecords with its header, followed by its vertices. An
// empty result means enqueue returned null, which has then been reported as a failure.
std::vector<ContinuousRecord> run_continuous_clip(SDL_GPUDevice* device,
                                                  const ContinuousClipFixture& fixture,
                                                  const ContinuousRaster& raster,
                                                  uint32_t projection_count,
                                                  GpuClip& clip = continuous_clip()) {
  // One projection is uploaded per polygon even when projection_count is smaller, so a test can
  // withhold a projection through the count alone.
  const std::vector<std::array<float, 4>> projections(
      fixture.polygons.size(),
      {float(kContinuousVanishX), float(kContinuousVanishY), float(kContinuousFocal), 2.0F});
  const bool residuals = fixture.residual_count != 0;
  // Sizes are in bytes: 32 for eight 4-byte values, 16 for four. The buffers stay alive until this
  // function returns, after the GPU has finished.
  const UploadedBuffer points(device, fixture.points.data(), fixture.points.size() * 32);
  const UploadedBuffer residual_buffer(device, fixture.residuals.data(),
                                       fixture.residuals.size() * 32);
  const UploadedBuffer projection_buffer(device, projections.data(), projections.size() * 16);
  const UploadedBuffer corners(device, fixture.corners.data(), fixture.corners.size() * 16);
  const UploadedBuffer polygons(device, fixture.polygons.data(), fixture.polygons.size() * 16);
  const UploadedBuffer visibility(device, fixture.visibility.data(), fixture.visibility.size() * 4);
  NativeClipSettings settings;
  settings.polygon_count = static_cast<uint32_t>(fixture.polygons.size());
  settings.point_count = static_cast<uint32_t>(fixture.points.size());
  settings.corner_count = static_cast<uint32_t>(fixture.corners.size());
  settings.visibility_count = static_cast<uint32_t>(fixture.visibility.size());
  settings.width = raster.width;
  settings.height = raster.height;
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  SDL_GPUBuffer* clipped = clip.enqueue(
      device, commands, points.get(), corners.get(), polygons.get(), visibility.get(), settings,
      true, projection_buffer.get(), projection_count, residuals ? residual_buffer.get() : nullptr,
      fixture.residual_count, kClipMaxCorners, raster.render_scale, raster.stored);
  testing::submit_and_wait_commands(device, commands);
  // Checked after the submission because SDL wants an acquired command buffer submitted or
  // cancelled, even when the clip recorded nothing usable.
  if (clipped == nullptr) {
    ADD_FAILURE() << clip.status();
    return {};
  }
  EXPECT_EQ(clip.status(), "Continuous screen clipping GPU resident");
  return read_gpu_words<ContinuousRecord>(device, clipped,
                                          settings.polygon_count * kClippedRecords);
}

// The software draw's cut of one polygon at the eye plane (model_faces.cpp:near_clip), projected.
std::vector<RasterVertex> software_near_cut(const std::vector<Vec3>& camera, bool line) {
  std::vector<Vec3> cut;
  if (line) {
    // Needs one end on each side of the eye plane, which the caller ensures. The end behind is
    // replaced by the crossing and the other is kept, so a line still has two ends in their
    // original order.
    const Vec3 crossing = near_intersection(camera[0], camera[1], false);
    cut = {camera[0].z < 0 ? crossing : camera[0], camera[1].z < 0 ? crossing : camera[1]};
  } else {
    for (size_t i = 0; i < camera.size(); ++i) {
      const Vec3& a = camera[i];
      const Vec3& b = camera[(i + 1) % camera.size()];
      // Walks the edges in order, keeping corners in front and adding a crossing wherever an edge
      // changes side. With depths 300, 300, -300 it emits corner 0, corner 1, the crossing of edge
      // 1-2 and the crossing of edge 2-0: a triangle becomes four corners.
      if (a.z >= 0) cut.push_back(a);
      if ((a.z >= 0) != (b.z >= 0)) cut.push_back(near_intersection(a, b, false));
    }
  }
  std::vector<RasterVertex> projected;
  for (const Vec3& v : cut) {
    RasterVertex vertex;
    // Assigns the screen part alone. The corners' u and v are not carried over, not even for
    // corners that were in front of the eye.
    static_cast<ScreenPoint&>(vertex) = continuous_projected(v);
    projected.push_back(vertex);
  }
  return projected;
}

// The software road's continuous clip of one polygon of `fixture`: header and vertices.
std::vector<ContinuousRecord> software_continuous_clip(const ContinuousClipFixture& fixture,
                                                       size_t polygon,
                                                       const ContinuousRaster& raster) {
  // Reads the fixture without bounds checks, so it must be given valid polygons. The headers for
  // bad input are written out in their own test instead.
  const auto [first, count, flag, flags] = fixture.polygons[polygon];
  const std::vector<ContinuousRecord> nothing = {{0, 0, 0, 0}};
  if (fixture.visibility[flag] == 0) return nothing;
  // The line flag counts only with two corners; with three or more the outline is treated as a
  // polygon.
  const bool line = (flags & kClipFlagLine) != 0 && count == 2;
  if (count < 3 && !line) return nothing;
  std::vector<Vec3> camera;
  std::vector<RasterVertex> outline;
  bool any_behind = false, any_front = false;
  for (uint32_t k = 0; k < count; ++k) {
    const auto& corner = fixture.corners[first + k];
    camera.push_back(fixture.cameras[corner[0]]);
    RasterVertex vertex;
    static_cast<ScreenPoint&>(vertex) = fixture.screens[corner[0]];
    vertex.u = static_cast<int16_t>(corner[1]);
    vertex.v = static_cast<int16_t>(corner[2]);
    outline.push_back(vertex);
    any_behind = any_behind || camera.back().z < 0;
    any_front = any_front || camera.back().z >= 0;
  }
  if (any_behind) {
    // A polygon reaching behind the eye is dropped whole unless it may be cut and has at least one
    // corner in front.
    if ((flags & kClipFlagNearPlane) == 0 || !any_front) return nothing;
    outline = software_near_cut(camera, line);
  }
  if ((flags & kClipFlagWinding) != 0 && !line) {
    // Sums twice the signed area, after the eye-plane cut and before scaling. The corners (0,0),
    // (10,0), (10,10) give 0 + 100 + 0 = 100 and are dropped; in reverse order they give -100 and
    // stay. A zero area is dropped as well.
    double area = 0;  // model_faces.cpp:signed_area
    for (size_t k = 0; k < outline.size(); ++k) {
      const RasterVertex& a = outline[k];
      const RasterVertex& b = outline[(k + 1) % outline.size()];
      area += a.x * b.y - a.y * b.x;
    }
    if (area >= 0) return nothing;
  }
  const auto [sx, sy] = raster.scale();
  // The cut happens in raster pixels, so corners are scaled up first and divided back in stored().
  for (RasterVertex& vertex : outline) {
    vertex.x *= sx;
    vertex.y *= sy;
  }
  // Rounding absorbs a scale that is slightly off after its trip through float. A 256 x 224 clip
  // at scale 3 gives 768 x 672.
  const Framebuffer target(static_cast<uint32_t>(std::lround(raster.width * sx)),
                           static_cast<uint32_t>(std::lround(raster.height * sy)), 1);
  const auto stored = [&](const ScreenPoint& p) {
    // Multiplying and dividing stay in double and the result is rounded to float once. x * 3 / 3
    // need not return the same double, so both steps belong to the expected value.
    return ContinuousRecord{float_bits(p.x / sx), float_bits(p.y / sy), 0, 0};
  };
  if (line) {
    ScreenPoint a = outline[0], b = outline[1];
    if (!clip_screen_line(a, b, target, false)) return nothing;
    ContinuousRecord ra = stored(a), rb = stored(b);
    // Lines carry no texture coordinates, so both words are zero; the header's third word, 1,
    // marks a line.
    ra[2] = ra[3] = rb[2] = rb[3] = float_bits(0);
    return {{2, 0, 1, 0}, ra, rb};
  }
  const std::vector<RasterVertex> clipped = clip_screen_polygon(outline, target, false);
  // Exactly 128 vertices still pass; beyond that the header has status 2, a count of 0 and no
  // vertices.
  if (clipped.size() > 128) return {{0, 2, 0, 0}};
  std::vector<ContinuousRecord> out = {{static_cast<uint32_t>(clipped.size()), 0, 0, 0}};
  for (const RasterVertex& v : clipped) {
    ContinuousRecord record = stored(v);
    record[2] = float_bits(v.u);
    record[3] = float_bits(v.v);
    out.push_back(record);
  }
  return out;
}

class ContinuousClip : public zorvane::testing::GpuDeviceTest {};

TEST_F(ContinuousClip, RandomPolygonsAndLinesMatchTheSoftwareDoubleClip) {
  // The last raster has render_scale 1 but a stored size of 600 x 450, so its factor of 3 comes
  // from the stored size.
  const ContinuousRaster rasters[] = {
      {.width = 256, .height = 224},
      {.width = 224, .height = 225, .render_scale = 2},
      {.width = 256, .height = 224, .render_scale = 3},
      {.width = 200, .height = 150, .render_scale = 1, .stored = {600, 450}},
  };
  // Most polygons from exact doubles, the others from each other residual form, those without
  // residual records last.
  const ResidualForm forms[] = {ResidualForm::kExact, ResidualForm::kExact, ResidualForm::kLowParts,
                                ResidualForm::kReprojected};
  // The fixed seed repeats the same polygons on each run. The standard leaves the distributions'
  // algorithm to the library, so another library may draw other polygons, and the minimum counts
  // at the end need room for that.
  std::mt19937 random(103);
  std::uniform_real_distribution<double> across(-2500, 2500);
  // A fifth of the range lies behind the eye, so many polygons straddle the eye plane.
  std::uniform_real_distribution<double> depth(-600, 2400);
  std::uniform_int_distribution<int> corners(2, 6);
  ContinuousClipFixture fixture;
  for (int n = 0; n < 800; ++n) {
    // The first 600 polygons cycle through the forms: 300 exact, 150 with low parts, 150
    // reprojected. The last 200 have no records and must come last, as add_point checks.
    const ResidualForm form = n < 600 ? forms[n % 4] : ResidualForm::kNone;
    const int count = corners(random);
    std::vector<uint32_t> indices;
    for (int k = 0; k < count; ++k) {
      // Braced initialisers are evaluated left to right, so the draws always go to x, y and then
      // depth.
      indices.push_back(fixture.add_point({across(random), across(random), depth(random)}, form));
    }
    // The remainders mix the cases: polygon 15 has no near-plane flag and is culled by winding,
    // and polygon 165 is hidden as well.
    const uint32_t flags = (count == 2 ? kClipFlagLine : 0) |
                           (n % 5 == 0 ? 0 : kClipFlagNearPlane) |
                           (n % 3 == 0 ? kClipFlagWinding : 0);
    fixture.add_polygon(indices, flags, n % 11 == 0 ? 0 : 1);
  }
  for (const ContinuousRaster& raster : rasters) {
    SCOPED_TRACE(raster.name());
    const std::vector<ContinuousRecord> got = run_continuous_clip(
        device(), fixture, raster, static_cast<uint32_t>(fixture.polygons.size()));
    ASSERT_EQ(got.size(), fixture.polygons.size() * kClippedRecords);
    int differing = 0, drawn = 0, cut = 0;
    for (size_t i = 0; i < fixture.polygons.size(); ++i) {
      const std::vector<ContinuousRecord> want = software_continuous_clip(fixture, i, raster);
      const auto first = got.begin() + static_cast<ptrdiff_t>(i * kClippedRecords);
      // The header's count sets the length compared, so leftover contents of unused slots do not
      // matter.
      const std::vector<ContinuousRecord> have(first, first + 1 + (*first)[0]);
      drawn += want.front()[0] > 0 ? 1 : 0;
      // More vertices than corners shows that a cut really added some.
      cut += want.front()[0] > fixture.polygons[i][1] ? 1 : 0;
      if (have == want) continue;
      // Every mismatch is counted, but only the first polygon is described, and of it only the
      // first differing vertex.
      if (differing++ == 0) {
        ADD_FAILURE() << "polygon " << i << ": header " << have[0][0] << "," << have[0][1] << ","
                      << have[0][2] << " want " << want[0][0] << "," << want[0][1] << ","
                      << want[0][2];
        for (size_t k = 1; k < std::min(have.size(), want.size()); ++k) {
          if (have[k] == want[k]) continue;
          ADD_FAILURE() << "  vertex " << k << ": " << std::bit_cast<float>(have[k][0]) << ", "
                        << std::bit_cast<float>(have[k][1]) << " want "
                        << std::bit_cast<float>(want[k][0]) << ", "
                        << std::bit_cast<float>(want[k][1]);
          break;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "polygons differing of " << fixture.polygons.size();
    // Guards against a run in which both sides agree because nearly everything was dropped.
    EXPECT_GT(drawn, 250);
    EXPECT_GT(cut, 60);  // cut into more corners than they had, at the eye plane or an edge
  }
}

TEST_F(ContinuousClip, HeadersOfBadInputPointsAndPolygonsBehindTheEye) {
  ContinuousClipFixture fixture;
  const uint32_t a = fixture.add_point({10.5, 10, 300});
  const uint32_t b = fixture.add_point({-40, 10.25, 300});
  const uint32_t c = fixture.add_point({10, -40, 300.5});
  const uint32_t behind_a = fixture.add_point({10, 10, -300});
  const uint32_t behind_b = fixture.add_point({-40, 10, -300});
  const uint32_t behind_c = fixture.add_point({10, -40, -300});
  const uint32_t at31 = fixture.add_point({0.5, 0, 31.999});
  const uint32_t at32 = fixture.add_point({0.5, 0, 32});
  const uint32_t unusable = fixture.add_point({1, 2, 3});
  // Replaced after add_point, so the residual record still holds a good point and the -1 markers
  // must decide. As a polygon corner it gives status 1; drawn as a point it gives an empty header
  // with status 0.
  fixture.points[unusable] = {0, 0, 0, -1, 0, 0, 0, -1};
  const uint32_t not_finite = fixture.add_point({1, 2, 3});
  // Just the uploaded float is spoiled, the exact record still says 1. The polygon must be refused
  // all the same.
  fixture.points[not_finite][0] = std::numeric_limits<float>::quiet_NaN();
  // The order of these polygons is the index used by header() below, so one inserted in the middle
  // shifts the later checks.
  fixture.add_polygon(std::vector<uint32_t>(33, a), kClipFlagNearPlane);  // 0: 33 corners
  fixture.add_polygon({behind_a, behind_b, behind_c}, kClipFlagNearPlane);
  // These two points sit either side of the nearest drawn depth: 31.999 yields nothing, while 32
  // yields one vertex with kind 2.
  fixture.add_polygon({at31}, kClipFlagNearPlane | kClipFlagPoint);
  fixture.add_polygon({at32}, kClipFlagNearPlane | kClipFlagPoint);
  fixture.add_polygon({a, b, 999}, 0);  // 4: a corner naming no point
  fixture.add_polygon({a, b, c}, 0);
  // Reuses the first three corners, which are valid, so the visibility index 7 in a list of two is
  // the fault being tested.
  fixture.polygons.push_back({0, 3, 7, 0});  // 6: a visibility flag past the list
  fixture.add_polygon({a, b, unusable}, 0);
  fixture.add_polygon({unusable}, kClipFlagNearPlane | kClipFlagPoint);
  fixture.add_polygon({a, not_finite, c}, 0);                 // 9
  fixture.add_polygon({a, behind_b, c}, kClipFlagNearPlane);  // 10: no projection to cut with
  // There are eleven polygons but a projection count of 10, so polygon 10 has none. It has a
  // corner behind the eye and needs cutting, which gives status 3.
  const std::vector<ContinuousRecord> got =
      run_continuous_clip(device(), fixture, {}, static_cast<uint32_t>(10));
  ASSERT_EQ(got.size(), fixture.polygons.size() * kClippedRecords);
  const auto header = [&](size_t polygon) { return got[polygon * kClippedRecords]; };
  EXPECT_EQ(header(0), (ContinuousRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(1), (ContinuousRecord{0, 0, 0, 0}));
  EXPECT_EQ(header(2), (ContinuousRecord{0, 0, 0, 0}));
  EXPECT_EQ(header(3), (ContinuousRecord{1, 0, 2, 0}));
  // A point's vertex is the uploaded screen x, y and depth with a final 1, in place of the u and v
  // of a polygon vertex.
  const std::array<float, 8>& point = fixture.points[at32];
  EXPECT_EQ(got[3 * kClippedRecords + 1],
            (ContinuousRecord{std::bit_cast<uint32_t>(point[4]), std::bit_cast<uint32_t>(point[5]),
                              std::bit_cast<uint32_t>(point[6]), std::bit_cast<uint32_t>(1.0F)}));
  EXPECT_EQ(header(4), (ContinuousRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(5)[0], 3U);
  EXPECT_EQ(header(6), (ContinuousRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(7), (ContinuousRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(8), (ContinuousRecord{0, 0, 0, 0}));
  EXPECT_EQ(header(9), (ContinuousRecord{0, 1, 0, 0}));
  EXPECT_EQ(header(10), (ContinuousRecord{0, 3, 0, 0}));
}

// The fixture of the random test at one raster, with the switches of the continuous clip
// variants and the small clips set: they are not built, and change nothing.
TEST_F(ContinuousClip, VariantSwitchesChangeNothing) {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> across(-2500, 2500);
  std::uniform_real_distribution<double> depth(-600, 2400);
  ContinuousClipFixture fixture;
  for (int n = 0; n < 64; ++n) {
    std::vector<uint32_t> indices;
    for (int k = 0; k < 4; ++k) {
      indices.push_back(fixture.add_point({across(random), across(random), depth(random)}));
    }
    fixture.add_polygon(indices, kClipFlagNearPlane);
  }
  const uint32_t count = static_cast<uint32_t>(fixture.polygons.size());
  const std::vector<ContinuousRecord> plain = run_continuous_clip(device(), fixture, {}, count);
  const char* const switches[] = {"ZORVANE_TEST_INTERIOR_CLIP", "ZORVANE_TEST_RADIX16_CLIP",
                                  "ZORVANE_TEST_CACHED_PROJECTION_CLIP",
                                  "ZORVANE_TEST_IDENTITY_CLIP", "ZORVANE_TEST_SMALL_CLIP"};
  // The environment belongs to the whole process, so the switches are removed right after the run
  // and before the comparison.
  for (const char* name : switches) setenv(name, "1", 1);
  const std::vector<ContinuousRecord> switched = run_continuous_clip(device(), fixture, {}, count);
  for (const char* name : switches) unsetenv(name);
  // Compares all records read back, unused slots included, which is stricter than the random test.
  EXPECT_EQ(switched, plain);
}

// One word triangle in front of the eye.
void run_word_triangle(SDL_GPUDevice* device, GpuClip& clip) {
  // The word road takes integer points of 16 bytes with no screen part, against 32 bytes of floats
  // on the continuous road.
  const std::array<std::array<int32_t, 4>, 3> points = {
      {{100, 100, 300, 1}, {150, 100, 300, 1}, {120, 150, 300, 1}}};
  const std::array<std::array<uint32_t, 4>, 3> corners = {
      {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}};
  // Visibility index 0 is the visible entry here, unlike the fixture, whose entry 0 is hidden.
  const std::array<uint32_t, 4> polygon = {0, 3, 0, 0};
  const uint32_t visible = 1;
  const UploadedBuffer point_buffer(device, points.data(), sizeof(points));
  const UploadedBuffer corner_buffer(device, corners.data(), sizeof(corners));
  const UploadedBuffer polygon_buffer(device, polygon.data(), sizeof(polygon));
  const UploadedBuffer visibility(device, &visible, sizeof(visible));
  const NativeClipSettings settings{.polygon_count = 1,
                                    .point_count = 3,
                                    .corner_count = 3,
                                    .visibility_count = 1,
                                    .width = 256,
                                    .height = 224};
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  EXPECT_NE(
      clip.enqueue(device, commands, point_buffer.get(), corner_buffer.get(), polygon_buffer.get(),
                   visibility.get(), settings, false, nullptr, 0, nullptr, 0, 3, 1, {0, 0}),
      nullptr)
      << clip.status();
  testing::submit_and_wait_commands(device, commands);
}

TEST_F(ContinuousClip, DispatchTraceFollowsTheRecordingOfBothRoads) {
  ContinuousClipFixture fixture;
  // The braces fix the order of the add_point calls, so the corners are points 0, 1 and 2. All are
  // in front of the eye, so no flags are needed.
  fixture.add_polygon({fixture.add_point({10, 10, 300}), fixture.add_point({-40, 10, 300}),
                       fixture.add_point({10, -40, 300})},
                      0);
  // Must be forced before the clip is created, or its pipeline lines would be missing from the
  // capture.
  kTraceClipDispatch.force(true);
  kTestClipScratchResult.force(true);
  std::vector<std::string> lines;
  {
    const diagnostics::ScopedCapture capture;
    GpuClip clip;  // its own pipelines, so that their creation is traced
    run_word_triangle(device(), clip);
    run_continuous_clip(device(), fixture, {}, 1, clip);
    // The repeat shows that the pipeline is reused: no creation lines are expected for it.
    run_continuous_clip(device(), fixture, {}, 1, clip);
    lines = capture.lines();
  }
  // Reset once the lines are copied, so that later tests in the same process do not run with
  // tracing forced.
  kTraceClipDispatch.reset();
  kTestClipScratchResult.reset();
  // The seven lines of one enqueue, in order; the uniforms line comes before the begin line.
  const auto steps = [](std::string uniforms) {
    return std::vector<std::string>{std::move(uniforms),           "clip-enqueue: begin",
                                    "clip-enqueue: bind pipeline", "clip-enqueue: bind buffers",
                                    "clip-enqueue: dispatch",      "clip-enqueue: end pass",
                                    "clip-enqueue: done"};
  };
  // Expected in total: 2 lines for the native pipeline, 7 steps, a scratch line and 2 for the
  // continuous pipeline, 7 steps, a scratch line, 7 steps, making 27. Each scratch line names the
  // road of the run before it, and none follows the last run.
  std::vector<std::string> want = {"clip-pipeline: creating native", "clip-pipeline: ready native"};
  const auto append = [&](const std::vector<std::string>& more) {
    want.insert(want.end(), more.begin(), more.end());
  };
  append(steps("clip-enqueue: uniforms continuous=0 polygons=1 points=3 corners=3 residuals=0"));
  append({"clip-scratch: full continuous=0", "clip-pipeline: creating continuous",
          "clip-pipeline: ready continuous"});
  const std::vector<std::string> continuous =
      steps("clip-enqueue: uniforms continuous=1 polygons=1 points=3 corners=3 residuals=3");
  append(continuous);
  append({"clip-scratch: full continuous=1"});
  append(continuous);
  EXPECT_THAT(lines, ::testing::ElementsAreArray(want));
}

}  // namespace
}  // namespace zorvane::render
