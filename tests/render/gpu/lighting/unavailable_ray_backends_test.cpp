// The ray-tracing back-ends this platform lacks: their answers, and the validity rules of the
// reflection history they share with the native back-ends.
#include "render/gpu/lighting/unavailable_ray_backends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/gpu/lighting/ray_reflection_history.h"

namespace zorvane::render::shadows {
namespace {

// The plane y = 10 with a unit normal along -y, well clear of the flatness limit that the validity
// cases probe.
RayReflectionGround ground() {
  return {.point = {0, 10, 0}, .normal = {0, -1, 0}};
}

// The same plane as ground(), with an identity transform that can be inverted. The cases below
// treat kind 0 as water and kind 3 as lava, and expect kind 1 to be refused for a liquid.
RayReflectionLiquid liquid(uint32_t kind = 0) {
  return {.point = {0, 10, 0},
          .normal = {0, -1, 0},
          .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1},
          .translation = {0, 0, 0},
          .extent = 100,
          .kind = kind};
}

// A valid history of mode 0 without receiver.
RayReflectionHistory history() {
  // Four bytes for each of 256 x 224 pixels make 229376 bytes, which is 14336 x 16 and so meets
  // the multiple-of-16 rule tested below. The fields left out keep their defaults: mode 0, no
  // flags, no receiver.
  return {.bytes_a = 256 * 224 * 4,
          .width = 256,
          .height = 224,
          .focal_x = 200,
          .focal_y = 200,
          .center_x = 128,
          .center_y = 112,
          .near = 1,
          .far = 65536};
}

// One change to a valid history and the answer valid() must then give. The change edits the
// history in place, so it can also combine several fields whose rules depend on each other.
struct HistoryCase {
  const char* name;
  std::function<void(RayReflectionHistory&)> change;
  bool valid;
};

// Probes each limit close to its edge where it can: width 16384 passes and 16385 fails, and
// bytes_b passes at bytes_a + 4 but fails at bytes_a and at bytes_a + 2.
TEST(RayReflectionHistory, Validity) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The numeric rows come first, then the planes, which need a receiver and exclude each other,
  // then the mode and flag combinations. A new row should break a single rule, or a refusal no
  // longer tells which rule caused it.
  const HistoryCase cases[] = {
      {"plain", [](auto&) {}, true},
      {"bytes_a not a multiple of 16", [](auto& h) { h.bytes_a = 24; }, false},
      {"no bytes_a", [](auto& h) { h.bytes_a = 0; }, false},
      {"width 16384", [](auto& h) { h.width = 16384; }, true},
      {"width 16385", [](auto& h) { h.width = 16385; }, false},
      {"height 0", [](auto& h) { h.height = 0; }, false},
      {"near not below far", [](auto& h) { h.near = h.far; }, false},
      {"near 0", [](auto& h) { h.near = 0; }, false},
      {"far beyond 1e12", [](auto& h) { h.far = 2e12; }, false},
      {"bytes_b larger and a multiple of 4", [](auto& h) { h.bytes_b = h.bytes_a + 4; }, true},
      {"bytes_b not larger", [](auto& h) { h.bytes_b = h.bytes_a; }, false},
      {"bytes_b not a multiple of 4", [](auto& h) { h.bytes_b = h.bytes_a + 2; }, false},
      {"focal NaN", [&](auto& h) { h.focal_y = kNaN; }, false},
      {"focal 0", [](auto& h) { h.focal_x = 0; }, false},
      {"centre beyond 1e12", [](auto& h) { h.center_x = -2e12; }, false},
      {"mode 0 with a flag", [](auto& h) { h.flag_d = true; }, false},
      {"ground without receiver", [](auto& h) { h.ground = ground(); }, false},
      {"ground with receiver", [](auto& h) { h.receiver = true, h.ground = ground(); }, true},
      {"ground with a flat normal",
       [](auto& h) {
         // The normal is 1e-11 long: not zero, yet too short to give a direction. A check against
         // exact zero would let it through.
         h.receiver = true;
         h.ground = RayReflectionGround{.point = {0, 1, 0}, .normal = {0, 1e-11, 0}};
       },
       false},
      {"liquid and ground",
       [](auto& h) { h.receiver = true, h.ground = ground(), h.liquid = liquid(); }, false},
      {"liquid of kind 1", [](auto& h) { h.receiver = true, h.liquid = liquid(1); }, false},
      {"liquid with a flat transform",
       [](auto& h) {
         h.receiver = true;
         h.liquid = liquid();
         // The middle row is all zero, so the determinant is 0 and the matrix has no inverse,
         // although the plane itself is fine.
         h.liquid->transform = {1, 0, 0, 0, 0, 0, 0, 0, 1};
       },
       false},
      {"mode 8, flags a and c, a liquid",
       [](auto& h) {
         // Mode 8 is accepted here with flags a and c and a liquid, the combination that
         // water_layers() reuses for the receiver cases.
         h.receiver = true, h.liquid = liquid(), h.mode = 8, h.flag_a = h.flag_c = true;
       },
       true},
      {"the same with flag d",
       [](auto& h) {
         // Flag d may be added to flags a and c. The next case swaps c for b and keeps d, and must
         // be refused.
         h.receiver = true, h.liquid = liquid(), h.mode = 8;
         h.flag_a = h.flag_c = h.flag_d = true;
       },
       true},
      {"flag b instead of c, with d",
       [](auto& h) {
         h.receiver = true, h.liquid = liquid(), h.mode = 8;
         h.flag_a = h.flag_b = h.flag_d = true;
       },
       false},
      {"mode 2", [](auto& h) { h.receiver = true, h.mode = 2; }, false},
      {"mode 1 without receiver", [](auto& h) { h.mode = 1; }, false},
      {"mode 1, ground and flags a and b",
       [](auto& h) {
         // Mode 1 over ground is accepted with flags a and b together. The cases after this one
         // drop flags or planes to show that b needs a, that c needs a liquid and that d does not
         // stand without b or c.
         h.receiver = true, h.ground = ground(), h.mode = 1, h.flag_a = h.flag_b = true;
       },
       true},
      {"mode 1, ground without flag b",
       [](auto& h) { h.receiver = true, h.ground = ground(), h.mode = 1; }, false},
      {"mode 1, flag b without a", [](auto& h) { h.receiver = true, h.mode = 1, h.flag_b = true; },
       false},
      {"mode 1, flag c without liquid",
       [](auto& h) { h.receiver = true, h.mode = 1, h.flag_a = h.flag_c = true; }, false},
      {"mode 1, no b or c, flag d", [](auto& h) { h.receiver = true, h.mode = 1, h.flag_d = true; },
       false},
      {"mode 1, flag a alone", [](auto& h) { h.receiver = true, h.mode = 1, h.flag_a = true; },
       true},
  };
  // Each case starts from a fresh valid history, so no change leaks into the next row.
  for (const HistoryCase& c : cases) {
    RayReflectionHistory h = history();
    c.change(h);
    EXPECT_EQ(h.valid(), c.valid) << c.name;
  }
}

// A history, the water record and plane offered with it, and whether
// reflection_history_receiver_valid() should accept them together.
struct ReceiverCase {
  const char* name;
  // Applied to a fresh valid history. Apart from the first row, the cases keep it valid, so that a
  // refusal comes from the receiver and not from the history.
  std::function<void(RayReflectionHistory&)> history;
  // An empty function and one that does nothing differ: the first passes a null record, the second
  // a default RayWater.
  std::function<void(RayWater&)> water;  // none: no water record
  bool receiver_given;
  bool answer;
};

// A receiver in mode 0 with no recorded plane, which leaves the water record and the given plane
// to decide the answer.
void mode0_receiver(RayReflectionHistory& h) {
  h.receiver = true;
}
// The liquid, mode 8 and flags a and c that the validity table accepts. Rows that need flag d or a
// lava liquid call this first and then change the result.
void water_layers(RayReflectionHistory& h) {
  h.receiver = true, h.liquid = liquid(), h.mode = 8, h.flag_a = h.flag_c = true;
}
// The ground, mode 1 and flags a and b that the validity table accepts. With it the receiver must
// be metal, kind 1 or 2, without layers.
void metal_history(RayReflectionHistory& h) {
  h.receiver = true, h.ground = ground(), h.mode = 1, h.flag_a = h.flag_b = true;
}

// Checks that the receiver offered now fits the one the history was recorded with. Both directions
// count: a history without receiver refuses a plane or a water record, and one with a mode 0
// receiver refuses a missing plane.
TEST(ReflectionHistoryReceiver, Answers) {
  // By the row names, kinds 1 and 2 are metal, 3 is lava and the default is water; kind 4 is
  // refused. Water must be calibrated in the mode 0 rows, while lava must not be, so the same flag
  // turns the answer in opposite directions.
  const ReceiverCase cases[] = {
      {"invalid history", [](auto& h) { h.bytes_a = 0; }, nullptr, false, false},
      {"mode 0 without receiver, nothing given", [](auto&) {}, nullptr, false, true},
      {"mode 0 without receiver, a plane given", [](auto&) {}, nullptr, true, false},
      {"mode 0 without receiver, water given", [](auto&) {}, [](auto&) {}, false, false},
      {"mode 0 receiver, calibrated water", mode0_receiver, [](auto& w) { w.calibrated = true; },
       true, true},
      {"mode 0 receiver, uncalibrated water", mode0_receiver, [](auto&) {}, true, false},
      {"mode 0 receiver, mirrors", mode0_receiver, [](auto& w) { w.calibrated = w.mirrors = true; },
       true, false},
      {"mode 0 receiver, no plane given", mode0_receiver, [](auto& w) { w.calibrated = true; },
       false, false},
      {"mode 0 receiver, metal", mode0_receiver, [](auto& w) { w.kind = 1; }, true, true},
      {"mode 0 receiver, metal with layers", mode0_receiver,
       [](auto& w) { w.kind = 2, w.layers = true; }, true, false},
      {"mode 0 receiver, metal over a liquid",
       [](auto& h) { h.receiver = true, h.liquid = liquid(); }, [](auto& w) { w.kind = 1; }, true,
       false},
      {"mode 0 receiver, lava", mode0_receiver, [](auto& w) { w.kind = 3; }, true, true},
      {"mode 0 receiver, calibrated lava", mode0_receiver,
       [](auto& w) { w.kind = 3, w.calibrated = true; }, true, false},
      {"mode 0 receiver, lava with the extra layer", mode0_receiver,
       [](auto& w) { w.kind = 3, w.extra_layer = true; }, true, false},
      {"mode 0 receiver, water over ground",
       [](auto& h) { h.receiver = true, h.ground = ground(); },
       [](auto& w) { w.calibrated = true; }, true, false},
      {"mode 0 receiver, lava over a water liquid",
       [](auto& h) { h.receiver = true, h.liquid = liquid(0); }, [](auto& w) { w.kind = 3; }, true,
       false},
      {"mode 0 receiver, kind 4", mode0_receiver, [](auto& w) { w.kind = 4; }, true, false},
      {"flag c, calibrated water", water_layers, [](auto& w) { w.calibrated = true; }, true, true},
      {"flag c, water with layers", water_layers, [](auto& w) { w.calibrated = w.layers = true; },
       true, false},
      {"flag c and d, water with layers", [](auto& h) { water_layers(h), h.flag_d = true; },
       [](auto& w) { w.calibrated = w.layers = w.extra_layer = true; }, true, true},
      {"flag c, lava for a water liquid", water_layers, [](auto& w) { w.kind = 3; }, true, false},
      {"flag c, lava liquid and lava", [](auto& h) { water_layers(h), h.liquid = liquid(3); },
       [](auto& w) { w.kind = 3; }, true, true},
      {"flag c, no water", water_layers, nullptr, true, false},
      {"flag b, metal", metal_history, [](auto& w) { w.kind = 2; }, true, true},
      {"flag b, metal with layers", metal_history, [](auto& w) { w.kind = 1, w.layers = true; },
       true, false},
      {"flag b, water", metal_history, [](auto&) {}, true, false},
      {"mode 1 otherwise, nothing given",
       [](auto& h) { h.receiver = true, h.mode = 1, h.flag_a = true; }, nullptr, false, true},
      {"mode 1 otherwise, water given",
       [](auto& h) { h.receiver = true, h.mode = 1, h.flag_a = true; }, [](auto&) {}, true, false},
  };
  for (const ReceiverCase& c : cases) {
    RayReflectionHistory h = history();
    c.history(h);
    RayWater water;
    // Calling an empty std::function would throw, so the same test guards the call here and
    // chooses between the record and null below.
    if (c.water) c.water(water);
    EXPECT_EQ(reflection_history_receiver_valid(h, c.water ? &water : nullptr, c.receiver_given),
              c.answer)
        << c.name;
  }
}

// Callers may use these classes without asking first whether ray tracing exists, so each call must
// give a definite answer and leave its outputs in a known state. The order matters, since later
// checks rely on what earlier calls left behind.
TEST(UnavailableRayBackends, AnswerUnavailable) {
  DxrShadows dxr;
  EXPECT_FALSE(dxr.available());
  EXPECT_FALSE(DxrShadows::hardware_supported());
  EXPECT_EQ(dxr.status(), "Hardware DXR unavailable on this build");
  Scene scene;
  // A 4 x 4 image needs 16 mask bytes, which is the size of the mask below, so a wrong size cannot
  // be the reason for the refusal.
  Camera camera{.width = 4, .height = 4, .focal_x = 2, .center_x = 2, .center_y = 2};
  // Filled with 7 rather than 0, so that clearing the mask would show as well as drawing into it.
  std::vector<uint8_t> mask(16, 7);
  // A stale count that the failed render must clear. Without it the zero checked below could
  // simply be the initial value.
  dxr.statistics.rays = 99;
  EXPECT_FALSE(dxr.render(scene, camera, Vec3{0, 1, 0}, std::nullopt, mask));
  EXPECT_EQ(mask, std::vector<uint8_t>(16, 7));  // untouched
  EXPECT_EQ(dxr.statistics.rays, 0u);
  // The attempt itself counts as one pass, although no ray was cast.
  EXPECT_EQ(dxr.statistics.passes, 1u);
  // Starts with eight bytes, so that the empty result shows the readback cleared the vector. A
  // failed render leaves its mask alone, but a failed readback empties its output.
  std::vector<uint8_t> bytes(8, 1);
  EXPECT_FALSE(dxr.readback_resident(bytes));
  EXPECT_TRUE(bytes.empty());
  const DxrSharedGeometry shared = dxr.prepare_shared_geometry(12);
  // The stride is still filled in, and is 16 although 12 was passed, while the handles and the
  // triangle count stay zero.
  EXPECT_EQ(shared.vertex_stride, 16u);
  EXPECT_EQ(shared.vertex_handle + shared.index_handle + shared.triangle_count, 0u);
  // Reports completion although nothing ran, so that a loop polling for the end of the work can
  // finish.
  EXPECT_TRUE(dxr.work_complete());
  EXPECT_EQ(dxr.export_resident_handle() + dxr.wait_for_geometry(5), 0u);

  // The stereo choice given here must be kept and reported, even though nothing can be drawn with
  // it.
  SdlDxrShadows sdl(true);
  EXPECT_EQ(sdl.status(), "Native SDL DXR unavailable");
  EXPECT_TRUE(sdl.stereo());
  // All zero right after construction, although the output kind starts at 1.
  EXPECT_EQ(sdl.output().buffer, nullptr);
  EXPECT_EQ(sdl.output().width + sdl.output().height, 0u);
  EXPECT_EQ(sdl.reflection_output().total_bytes, 0u);
  // The null first argument is accepted: the refusal is returned without an error, and the same
  // holds for the reflections below.
  EXPECT_FALSE(sdl.render_resident(nullptr, scene, camera, Vec3{0, 1, 0}, std::nullopt));
  EXPECT_FALSE(sdl.render_reflections(nullptr, NativeReflectionRequest{}));
  EXPECT_FALSE(sdl.readback(bytes));
  EXPECT_TRUE(sdl.native_work_complete());
  // Nothing is held, so the release succeeds at once.
  EXPECT_TRUE(sdl.try_release_device());
  // Asked again after the refused calls, to show that they did not replace the status.
  EXPECT_EQ(sdl.status(), "Native SDL DXR unavailable");
  EXPECT_FALSE(SdlDxrShadows::request_vulkan_interop(0));
  EXPECT_FALSE(request_vulkan_ray_query(0));
  // A null argument still yields a filled-in answer, with a status text that can be shown to the
  // user.
  const VulkanRayQuery query = query_vulkan_ray_query(nullptr);
  EXPECT_FALSE(query.available);
  EXPECT_EQ(query.status, "Vulkan ray query unavailable");
}

}  // namespace
}  // namespace zorvane::render::shadows
