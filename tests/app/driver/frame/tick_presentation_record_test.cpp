/*
 * Tests the saved form of the two latest tick presentations, the previous and the current one. A
 * pair is encoded to bytes and decoded against an object pool and trig tables, and must come back
 * unchanged. Damaged or impossible records must be refused with a fixed message. The fixture's
 * pool and tables serve both directions, since object generations come from the one and matrices
 * from the other.
 */
#include "app/driver/frame/tick_presentation_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "simulation/math/fixed_point.h"
#include "simulation/math/trig_tables.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::app {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Bytes of one object on file: handle, position, angles, shape, strategy, type, generation, count.
constexpr size_t kObjectBytes = 2 + 12 + 6 + 2 + 4 + 1 + 8 + 1;

class TickPresentationRecordTest : public ::testing::Test {
 protected:
  TickPresentationRecordTest() {
    // Three live objects in a pool of 8 give the record several entries to order, and leave handle
    // 9 outside the pool.
    for (int i = 0; i < 3; ++i) handles.push_back(pool.allocate_after(0));
  }

  // A tick whose every field differs from the defaults and from the tick of another `seed`.
  TickPresentation tick(int seed) const {
    TickPresentation t;
    // The position does not fit in 16 bits, so a field stored too narrowly would come back
    // changed.
    t.camera.position = {-70000 * seed, 3, 32767};
    t.camera.angles = {static_cast<uint16_t>(0x4000 + seed), 0x8000, 1};
    t.game_scroll = {static_cast<uint16_t>(10 + seed), 20};
    t.ppu_scroll = {30, static_cast<uint16_t>(40 + seed)};
    t.scroll_tables.registers = {1, 2, 3, static_cast<uint16_t>(seed)};
    t.scroll_tables.lines[100] = static_cast<uint16_t>(0xBEEF + seed);
    t.scroll_tables.columns[31] = 0x1234;
    // Mode 7 is accepted and 8 is refused below, so this value sits at the upper limit.
    t.bg_mode = 7;
    t.circle = {.active = true, .x = -5, .y = 200, .radius = 99, .red = 1, .blue = 3};
    t.wipe.active = true;
    t.wipe.kind = static_cast<uint8_t>(seed);
    t.wipe.left[0] = -1;
    t.wipe.right[191] = 239;
    t.oam[543] = static_cast<uint8_t>(seed);
    t.view_float = -12;
    t.cockpit_roll = 0x8001;
    for (const uint16_t handle : handles) {
      render::ObjectPresentationSnapshot o;
      o.x = handle * 1000 + seed;
      o.angle_x = static_cast<uint16_t>(0x1000 * handle);
      o.angle_z = 0x0100;
      // The matrix follows from the three angles and is not among the bytes listed for an object.
      // Decoding has to rebuild it from the trig tables, so it must be computed here in the same
      // way for the comparison to hold.
      o.matrix = render::object_snapshot_matrix(trig, o.angle_x, o.angle_y, o.angle_z);
      o.shape = handle;
      o.strategy = 0xC0FFEE;
      o.type = 5;
      // The generation is taken from the live pool, so the snapshot belongs to the object that now
      // holds the handle.
      o.generation = pool.generation(handle);
      o.count = 9;
      t.objects.emplace(handle, o);
    }
    return t;
  }

  std::vector<uint8_t> encoded(TickPresentation previous, TickPresentation current) const {
    return encode_tick_presentations(
        TickPresentationPair::resumed(std::move(previous), std::move(current)));
  }

  simulation::TrigTables trig;
  simulation::ObjectPool pool{8, simulation::ObjectMemoryLayout::Retail};
  std::vector<uint16_t> handles;
};

TEST_F(TickPresentationRecordTest, BothTicksComeBackAsTheyWere) {
  const std::vector<uint8_t> bytes = encoded(tick(1), tick(2));
  const TickPresentationPair back = decode_tick_presentations(bytes, pool, trig);
  EXPECT_TRUE(back.started());
  // Seeds 1 and 2 give scrolls of 10 + 1 and 10 + 2, which would reveal the two ticks being
  // swapped.
  EXPECT_EQ(back.previous().game_scroll.x, 11);
  EXPECT_EQ(back.current().game_scroll.x, 12);
  EXPECT_EQ(back.current().oam[543], 2);
  EXPECT_EQ(back.current().scroll_tables.lines[100], 0xBEEF + 2);
  EXPECT_EQ(back.current().circle, tick(2).circle);
  EXPECT_EQ(back.current().wipe, tick(2).wipe);
  ASSERT_EQ(back.current().objects.size(), handles.size());
  for (const uint16_t handle : handles) {
    const render::ObjectPresentationSnapshot& o = back.current().objects.at(handle);
    EXPECT_EQ(o.x, handle * 1000 + 2);
    EXPECT_EQ(o.generation, pool.generation(handle));
    EXPECT_EQ(o.matrix, tick(2).objects.at(handle).matrix);
  }
  // Every field is on file: the pair read back writes the same bytes.
  EXPECT_EQ(encode_tick_presentations(back), bytes);
}

TEST_F(TickPresentationRecordTest, RefusalTable) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    const char* message;
  };
  // Changes only the current tick's objects and leaves the previous tick valid, so a refusal must
  // come from the changed table.
  const auto with_objects = [this](std::function<void(render::ObjectSnapshotTable&)> change) {
    TickPresentation current = tick(2);
    change(current.objects);
    return encoded(tick(1), current);
  };
  const Case cases[] = {
      {"background mode 8",
       [&] {
         // The fault is put in the previous tick, which shows that the older half of the pair is
         // checked too.
         TickPresentation previous = tick(1);
         previous.bg_mode = 8;
         return encoded(previous, tick(2));
       },
       "Invalid saved presentation"},
      {"handle 0", [&] { return with_objects([](auto& o) { o[0] = o.begin()->second; }); },
       "Invalid saved presentation"},
      {"a handle past the pool",
       [&] { return with_objects([](auto& o) { o[9] = o.begin()->second; }); },
       "Invalid saved presentation"},
      {"handles out of order",
       [&] {
         // An object takes 36 bytes, so the swap exchanges the two halves of the last 72. Each
         // entry stays intact and only the order of the handles is wrong.
         std::vector<uint8_t> b = encoded(tick(1), tick(2));
         // The current tick's last two objects end the record.
         std::swap_ranges(b.end() - 2 * kObjectBytes, b.end() - kObjectBytes,
                          b.end() - kObjectBytes);
         return b;
       },
       "Invalid saved presentation"},
      {"one byte after the current tick",
       [&] {
         std::vector<uint8_t> b = encoded(tick(1), tick(2));
         // All fields still read correctly here; the extra byte is noticed only once the current
         // tick is complete, hence the different message.
         b.push_back(0);
         return b;
       },
       "save state has trailing fields"},
      {"the current tick cut short",
       [&] {
         std::vector<uint8_t> b = encoded(tick(1), tick(2));
         // The missing byte belongs to the last object, so reading runs out of data inside that
         // entry.
         b.pop_back();
         return b;
       },
       "truncated save state"},
  };
  for (const Case& c : cases) {
    // The bytes are built outside the checked lambda, so an exception from encoding cannot pass
    // for a refusal by the decoder.
    const std::vector<uint8_t> bytes = c.bytes();
    EXPECT_THAT([&] { decode_tick_presentations(bytes, pool, trig); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)))
        << c.name;
  }
}

}  // namespace
}  // namespace zorvane::app
