// The camera of a game frame and the visibility pass: where the view goes, which matrices it
// leaves in ROM RAM, where the aim point lands, and how objects are ordered, flagged and removed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/math/fixed_point.h"
#include "tests/simulation/game/console_ram.h"

namespace zorvane::simulation::game_test {
namespace {

// The camera object lives in low RAM, where its 16-bit address reaches it through bank $00.
constexpr uint32_t kViewObject = 0x7E1F00;

// Points the camera symbol VIEWBLK at kViewObject and changes nothing else in the retail
// cartridge. The rigs here are all built from it, directly or through cull_cartridge(), so the
// tests know where the camera's record lies.
testing::GameCartridge view_cartridge() {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.addresses("VIEWBLK", {kViewObject});
  return cartridge;
}

// Writes three words at offsets 0, 2 and 4 from the symbol, x first. The cast keeps the bits of
// negative values.
void set_vector(GameRig& rig, const std::string& name, const VectorQ15& v) {
  for (uint32_t i = 0; i < 3; ++i) set_word_at(rig, name, 2 * i, static_cast<uint16_t>(v[i]));
}

// Takes an address and not a name, so that it can also read inside the camera object, where the
// position sits at offset 12. The cast turns the words back into signed values.
VectorQ15 vector_at(const GameRig& rig, uint32_t address) {
  VectorQ15 v{};
  for (uint32_t i = 0; i < 3; ++i) {
    v[i] = static_cast<int16_t>(rig.game.map_vm.read_native_word(address + 2 * i));
  }
  return v;
}

// Reads nine signed words in a row, in the order of the elements of MatrixQ15.
MatrixQ15 matrix_at(const GameRig& rig, const std::string& name) {
  MatrixQ15 m{};
  for (uint32_t i = 0; i < 9; ++i) {
    m[i] = static_cast<int16_t>(rig.game.map_vm.read_native_word(rig.address(name) + 2 * i));
  }
  return m;
}

// What every camera leaves behind: both matrices of its angles and its position in the camera
// object.
void expect_camera(const GameRig& rig, const VectorQ15& angles, const VectorQ15& position) {
  // Built from the game's own trig table, so the matrices can be compared exactly, with no
  // tolerance.
  const MatrixQ15 expected = rotation_matrix_q15(rig.game.trig, angles[0], angles[1], angles[2]);
  EXPECT_EQ(matrix_at(rig, "MAT11W"), expected);
  EXPECT_EQ(matrix_at(rig, "WMAT11"), expected);
  EXPECT_EQ(vector_at(rig, rig.address("VIEWPOSX")), position);
  EXPECT_EQ(vector_at(rig, kViewObject + 12), position);
  // The variable holds just the low 16 bits of the address, 0x1F00 here.
  EXPECT_EQ(rig.word("VIEWPT"), kViewObject & 0xFFFF);
}

// Fields a row leaves out stay 0, so each row shows only the inputs that matter to it.
struct CameraCase {
  const char* name;
  VectorQ15 outvx{};
  int16_t turn = 0;  // "PLAYER_TURNROT"
  int16_t roll = 0;  // "PLROTZ"
  uint8_t no_pitch = 0;
  uint8_t do_roll = 0;
  VectorQ15 angles{};  // expected a, b, c
};

// Yaw is the input less the turn, 0x4000 - 0x1000 = 0x3000, and roll is 0x0500 - 0x0100 = 0x0400.
// The second row carries a roll input of 0x0500 as well and still expects 0, because it does not
// set `do_roll`.
TEST(CalculateView, CameraSitsBehindTheShakenPivot) {
  const CameraCase cases[] = {
      {.name = "level camera"},
      {.name = "pitch and yaw from the rotation input less the turn",
       .outvx = {0x0800, 0x4000, 0x0500},
       .turn = 0x1000,
       .angles = {0x0800, 0x3000, 0}},
      {.name = "roll only when asked",
       .outvx = {0, 0, 0x0500},
       .roll = 0x0100,
       .do_roll = 1,
       .angles = {0, 0, 0x0400}},
      {.name = "no pitch clears the input",
       .outvx = {0x0800, 0, 0},
       .no_pitch = 1,
       .angles = {0, 0, 0}},
  };
  for (const CameraCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(view_cartridge());
    set_vector(rig, "PVIEWPOSX", {100, 200, 300});
    for (const auto& [i, shake] : {std::pair{0u, 1}, {1u, -2}, {2u, 3}}) {
      // The shake is stored in bytes and added with its sign: -2 goes in as 0xFE and takes y from
      // 200 to 198 before the float is added.
      set_byte_at(rig, "VIEWSHAKEX", i, static_cast<uint8_t>(shake));
    }
    rig.set_word("VIEWFLOATX", 10);
    set_word_at(rig, "VIEWFLOATX", 2, 20);
    rig.set_word("PVIEWPOSZOFF", 5);
    rig.set_word("OUTDIST", 1000);
    set_vector(rig, "OUTVX", c.outvx);
    rig.set_word("PLAYER_TURNROT", static_cast<uint16_t>(c.turn));
    rig.set_word("PLROTZ", static_cast<uint16_t>(c.roll));
    rig.set_byte("NOXROT", c.no_pitch);
    rig.set_byte("DOZROT", c.do_roll);

    rig.game.calculate_view();

    // The pivot (100, 200, 300) shaken by (1, -2, 3) and floated by (10, 20, 5); then OUTDIST
    // back along the pitch and the yaw.
    VectorQ15 offset = transform_q15(rotation_matrix_q15(rig.game.trig, wrap16(-c.angles[0]), 0, 0),
                                     {0, 0, -1000});
    // Yaw is applied to the result of the pitch; the other order would give a different offset
    // once both angles are set.
    offset = transform_q15(rotation_matrix_q15(rig.game.trig, 0, wrap16(-c.angles[1]), 0), offset);
    // The sums before the offset are 100 + 1 + 10 = 111, 200 - 2 + 20 = 218 and 300 + 3 + 5 = 308.
    const VectorQ15 position = {add16(111, offset[0]), add16(218, offset[1]),
                                add16(308, offset[2])};
    // Without rotation the distance comes straight off z: 308 - 1000 = -692. The literal checks
    // the expected position itself, which otherwise rests on the math helpers alone.
    if (c.angles == VectorQ15{}) {
      EXPECT_EQ(position, (VectorQ15{111, 218, -692}));
    }
    expect_camera(rig, c.angles, position);
    EXPECT_EQ(vector_at(rig, rig.address("VIEWROTXW")), c.angles);
    // With `no_pitch` the input word in RAM is itself cleared and not just ignored: 0x0800 goes in
    // and 0 has to come out.
    EXPECT_EQ(static_cast<int16_t>(rig.word("OUTVX")), c.angles[0]);
  }
}

TEST(CalculateView, FixedRotationKeepsThePositionAndRebuildsTheMatrices) {
  GameRig rig(view_cartridge());
  rig.set_byte("VIEWTYPE", 0x02);
  set_vector(rig, "VIEWPOSX", {7, 8, 9});
  set_vector(rig, "VIEWROTXW", {0x100, 0x200, 0x300});
  // The pivot, the distance and the rotation input all disagree with the stored view, so a camera
  // that recomputed its place or its angles from them would fail.
  set_vector(rig, "PVIEWPOSX", {100, 200, 300});
  rig.set_word("OUTDIST", 1000);
  set_vector(rig, "OUTVX", {0x1000, 0x1000, 0x1000});

  rig.game.calculate_view();

  expect_camera(rig, {0x100, 0x200, 0x300}, {7, 8, 9});
  EXPECT_EQ(vector_at(rig, rig.address("VIEWROTXW")), (VectorQ15{0x100, 0x200, 0x300}));
}

TEST(CalculateView, LookingAtAnObjectTakesTheAnglesOfTheAngleRoutines) {
  testing::GameCartridge cartridge = view_cartridge();
  // The pitch routine notes the registers it was given (in low RAM, through bank $00).
  cartridge.replace("XANGLEXY_L", "STX $1E10\nSTY $1E12\nLDA #$0100\nRTL",
                    testing::CpuMode::kNative16);
  // Fixed return values show how each angle is used: the pitch is negated, 0x0100 to -0x0100, and
  // the yaw is taken as it comes.
  cartridge.replace("YANGLEXY_L", "LDA #$0200\nRTL", testing::CpuMode::kNative16);
  GameRig rig(cartridge);
  rig.set_byte("VIEWTYPE", 0x01);
  rig.set_word("VIEWTOOBJ", 0x0338);
  // The first two words must be overwritten by the angles the routines return; the third, 0x0777,
  // is the roll and stays.
  set_vector(rig, "OUTVX", {0x0800, 0x0900, 0x0777});

  rig.game.calculate_view();

  // The pitch routine gets the camera object in X and the object looked at in Y.
  EXPECT_EQ(rig.game.map_vm.read_native_word(0x7E1E10), kViewObject & 0xFFFF);
  EXPECT_EQ(rig.game.map_vm.read_native_word(0x7E1E12), 0x0338);
  const VectorQ15 angles = {-0x0100, 0x0200, 0x0777};
  EXPECT_EQ(vector_at(rig, rig.address("VIEWROTXW")), angles);
  EXPECT_EQ(vector_at(rig, rig.address("OUTVX")), angles);
  // The position is read back from VIEWPOSX, so this checks that the copy in the camera object
  // agrees with it and that both matrices follow the new angles.
  expect_camera(rig, angles, vector_at(rig, rig.address("VIEWPOSX")));
}

struct AimCase {
  const char* name;
  VectorQ15 player;
  uint8_t fly_mode = 0;
  int16_t x;
  int16_t y;
};

// The camera at the origin looking down +z; the aim point is 500 ahead of the player (499 after
// the Q15 rounding), projected at 256 units of screen per unit of depth.
TEST(CalculateView, AimPointAheadOfThePlayer) {
  // A positive coordinate loses 1 in the Q15 transform, so x counts as 99 and y as -100. Behind
  // the camera the depth is -504 + 499 = -5, which gives 99 * 256 / -5 = -5068 and -100 * 256 / -5
  // = 5120. From -497 the sum of 2 becomes depth 1, and 99 * 256 = 25344 is cut to 16383. Fly mode
  // 3 raises y to -50, and -50 * 256 = -12800 is within the limit.
  const AimCase cases[] = {
      {.name = "ahead", .player = {100, -100, 501}, .x = 25, .y = -25},
      {.name = "on the camera plane: divides by 1 and clamps",
       .player = {100, -100, -499},
       .x = 16383,
       .y = -16383},
      {.name = "depth 1 divides by 1", .player = {100, -100, -497}, .x = 16383, .y = -16383},
      {.name = "side-on fly mode lifts the point",
       .player = {100, -100, -499},
       .fly_mode = 3,
       .x = 16383,
       .y = -12800},
      {.name = "behind the camera divides by the negative depth",
       .player = {100, -100, -504},
       .x = -5068,
       .y = 5120},
  };
  for (const AimCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(view_cartridge());
    GameObject& player = rig.game.pool.at(rig.game.player_handle);
    player.world_x = c.player[0];
    player.world_y = c.player[1];
    player.world_z = c.player[2];
    rig.set_byte("SPLAYERFLYMODE", c.fly_mode);

    rig.game.calculate_view();

    EXPECT_EQ(static_cast<int16_t>(rig.word("ARSEBANDX")), c.x);
    EXPECT_EQ(static_cast<int16_t>(rig.word("ARSEBANDY")), c.y);
  }
}

TEST(CalculateView, NoAimPointWithoutAPlayer) {
  GameRig rig(view_cartridge());
  // A marker that survives only if the aim point is not written at all.
  rig.set_word("ARSEBANDX", 0x1234);
  // An ASSERT, since with the player still in the pool the rest would prove nothing.
  ASSERT_TRUE(rig.game.pool.remove(rig.game.player_handle));
  rig.game.calculate_view();
  EXPECT_EQ(rig.word("ARSEBANDX"), 0x1234);
}

// --- Visibility pass ----------------------------------------------------------------------

// Record bytes: cull $08, depth $09, hide $20, keep $2E (retail).
constexpr uint16_t kCull = 0x08;
constexpr uint16_t kDepth = 0x09;
// Bit 3 (0x08) of this byte is the one the tests set to hide an object.
constexpr uint16_t kHide = 0x20;
constexpr uint16_t kKeep = 0x2E;

// Shape headers in bank $00: the depth bias at offset 5, the near limit at offset 14.
std::vector<uint8_t> shape_header(int16_t depth_bias, int16_t near_limit) {
  // Both values are stored as little-endian words: a bias of 1000 is 0x03E8, with 0xE8 at offset 5
  // and 0x03 at offset 6. The rest of the header stays zero.
  std::vector<uint8_t> header(16, 0);
  header[5] = static_cast<uint8_t>(depth_bias);
  header[6] = static_cast<uint8_t>(static_cast<uint16_t>(depth_bias) >> 8);
  header[14] = static_cast<uint8_t>(near_limit);
  header[15] = static_cast<uint8_t>(static_cast<uint16_t>(near_limit) >> 8);
  return header;
}

// The removal routine is replaced by one that only counts its runs, so an object picked for
// removal stays in the pool and its bytes can still be read afterwards.
testing::GameCartridge cull_cartridge() {
  testing::GameCartridge cartridge = view_cartridge();
  cartridge.low_data("PLAIN_SHAPE", shape_header(0, 0))
      .low_data("FAR_SHAPE", shape_header(1000, 0))
      .low_data("LONG_SHAPE", shape_header(0, 100))
      .replace("REMOVEDEADAL_L", counting_routine(0));
  return cartridge;
}

// Leaves the boot's objects in the pool but hidden, so that tracked_handles holds just the objects
// a test adds. The matrix is the Q15 identity, with 0x7FFF, the largest value below 1, at elements
// 0, 4 and 8. The tests that use this rig call the visibility pass directly, without the camera
// step that would write the matrix anew.
struct CullRig {
  CullRig() : rig(cull_cartridge()) {
    // The boot's own objects stay out of the way.
    for (const uint16_t handle : pool().active_handles())
      pool().write_base_byte(handle, kHide, 0x08);
    // The camera at the origin looking down +z.
    for (uint32_t i = 0; i < 9; ++i) set_word_at(rig, "WMAT11", 2 * i, i % 4 == 0 ? 0x7FFF : 0);
  }

  ObjectPool& pool() { return rig.game.pool; }
  uint16_t shape(const char* name) const { return static_cast<uint16_t>(rig.address(name)); }

  uint16_t add(int16_t x, int16_t z, const char* shape_name, uint8_t depth = 0, uint8_t keep = 0) {
    // New objects go behind the last active one, so pool order is the order of the add() calls.
    // The test of equal depths relies on that.
    const uint16_t handle = pool().allocate_after(pool().active_handles().back());
    GameObject& object = pool().at(handle);
    object.world_x = x;
    object.world_z = z;
    object.shape = shape_name == nullptr ? 0 : shape(shape_name);
    pool().write_base_byte(handle, kDepth, depth);
    pool().write_base_byte(handle, kKeep, keep);
    // All five low bits are set beforehand, which shows both the bits the pass clears and the
    // objects it leaves alone.
    pool().write_base_byte(handle, kCull, 0x1F);
    return handle;
  }

  GameRig rig;
};

TEST(ViewCulling, OrdersFarToNearKeepingPoolOrderForEqualDepths) {
  CullRig cull;
  const uint16_t a = cull.add(0, 100, "PLAIN_SHAPE");
  const uint16_t b = cull.add(0, 300, "PLAIN_SHAPE");
  const uint16_t c = cull.add(-5, 100, "PLAIN_SHAPE");
  const uint16_t d = cull.add(0, 200, "PLAIN_SHAPE", 0x01);  // drawn behind everything
  const uint16_t e = cull.add(0, 0, nullptr);
  const uint16_t f = cull.add(0, 100, "FAR_SHAPE");
  const uint16_t hidden = cull.add(0, 500, "PLAIN_SHAPE");
  cull.pool().write_base_byte(hidden, kHide, 0x08);

  // Nothing is removed here, so no cartridge instructions are counted.
  EXPECT_EQ(cull.rig.game.update_view_flags_and_cull(), 0u);

  // The bias of FAR_SHAPE puts f at 100 + 1000 = 1100, beyond b at 300. The tie between a and c at
  // 100 keeps the order in which they were added.
  EXPECT_EQ(cull.rig.game.tracked_handles, (std::vector<uint16_t>{d, f, b, a, c, e}));
  // Bits 1-4 are rebuilt: in view (3 and 4), left half (2); bit 0 is the cartridge's.
  EXPECT_EQ(cull.pool().read_base_byte(a, kCull), 0x19);
  // Here x = -5 adds bit 2 (0x04) to the 0x19 of an object that is simply in view.
  EXPECT_EQ(cull.pool().read_base_byte(c, kCull), 0x1D);
  EXPECT_EQ(cull.pool().read_base_byte(e, kCull), 0x01);  // no shape: ordered, never culled
  // Still the value add() wrote: the pass does not rebuild the bits of a hidden object.
  EXPECT_EQ(cull.pool().read_base_byte(hidden, kCull), 0x1F);
}

// The defaults describe an object that qualifies for removal, and each row after the first changes
// what it takes to spare it.
struct BehindCase {
  const char* name;
  int16_t z = -100;
  const char* shape = "PLAIN_SHAPE";
  uint8_t depth = 0x08;  // bit 3: may be removed
  uint8_t keep = 0;
  uint8_t game_flags = 0;
  bool removed = false;
  uint8_t cull = 0x01;
};

// At z = -50 the object is behind the camera but within its shape's limit of 100, so it counts as
// in view and gets 0x19. At -100 with a limit of 0 the view bits are cleared, which leaves 0x01
// whether or not the object is removed.
TEST(ViewCulling, RemovesObjectsLeftBehindTheCamera) {
  const BehindCase cases[] = {
      {.name = "behind and removable", .removed = true},
      {.name = "the keep byte's bit 2 keeps it", .keep = 0x04},
      {.name = "not removable without depth bit 3", .depth = 0},
      {.name = "GAMEFLAGS bit 0 keeps every object", .game_flags = 0x01},
      {.name = "an object without a shape is never removed", .shape = nullptr},
      {.name = "the shape's near limit reaches past the camera",
       .z = -50,
       .shape = "LONG_SHAPE",
       .cull = 0x19},
  };
  for (const BehindCase& c : cases) {
    SCOPED_TRACE(c.name);
    CullRig cull;
    const uint16_t handle = cull.add(0, c.z, c.shape, c.depth, c.keep);
    cull.rig.set_byte("GAMEFLAGS", c.game_flags);

    // The return value counts the cartridge instructions spent on removals, so it is 0 when no
    // object is removed.
    const uint64_t instructions = cull.rig.game.update_view_flags_and_cull();

    EXPECT_EQ(runs(cull.rig, 0), c.removed ? 1 : 0);
    // The stand-in for the removal routine runs four instructions.
    EXPECT_EQ(instructions, c.removed ? 4u : 0u);
    EXPECT_EQ(cull.pool().read_base_byte(handle, kCull), c.cull);
    // The handle is listed even in the row that calls for removal, since the counting routine
    // leaves the pool as it was.
    EXPECT_EQ(cull.rig.game.tracked_handles, std::vector<uint16_t>{handle});
  }
}

// In a level the tick sets the camera up and then draws the objects far to near.
TEST(ViewCulling, TheTickOrdersTheObjectsOfTheFrame) {
  GameRig rig(cull_cartridge(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  const std::vector<uint16_t> handles = game.pool.active_handles();
  // handles[2] is used below, and a shorter list would be read past its end.
  ASSERT_GE(handles.size(), 3u);
  game.pool.at(handles[1]).shape = static_cast<uint16_t>(rig.address("PLAIN_SHAPE"));
  game.pool.at(handles[1]).world_z = 100;
  game.pool.at(handles[2]).shape = static_cast<uint16_t>(rig.address("PLAIN_SHAPE"));
  // Farther away than handles[1] but later in the pool, so the expected order cannot be plain pool
  // order.
  game.pool.at(handles[2]).world_z = 300;

  game.tick({});

  // Shows that tick() ran the camera step as well, since that is what leaves the camera's address
  // here.
  EXPECT_EQ(rig.word("VIEWPT"), kViewObject & 0xFFFF);
  // No active object may be left out in this frame. It is an ASSERT because the two entries below
  // are read by index.
  ASSERT_EQ(game.tracked_handles.size(), handles.size());
  EXPECT_EQ(game.tracked_handles[0], handles[2]);
  EXPECT_EQ(game.tracked_handles[1], handles[1]);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
