/*
 * Writes the two tick snapshots as one byte stream and reads them back, the previous tick first.
 * Each write function has a read function that names the same fields in the same order, so a
 * change to one side must be made on the other as well. The reader checks the background mode, the
 * object count and the handles while it goes, and hands out a pair only after both ticks have been
 * read and the input has ended.
 */
#include "app/driver/frame/tick_presentation_record.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "simulation/objects/object_pool.h"
#include "state/stream.h"

namespace zorvane::app {
namespace {

// The picture unit has eight background modes.
constexpr uint8_t kBackgroundModes = 8;

// Marked as not returning, so a failed check ends the whole decode and no half-read tick reaches
// the caller.
[[noreturn]] void refuse_presentation() {
  throw std::runtime_error("Invalid saved presentation");
}

void write_scrolls(state::Writer& out, const ScrollRegisterCapture& s) {
  out(s.game_scroll.x, s.game_scroll.y, s.ppu_scroll.x, s.ppu_scroll.y);
  out(s.scroll_tables.registers, s.scroll_tables.lines, s.scroll_tables.columns, s.bg_mode);
}

void read_scrolls(state::Reader& in, ScrollRegisterCapture& s) {
  in(s.game_scroll.x, s.game_scroll.y, s.ppu_scroll.x, s.ppu_scroll.y);
  in(s.scroll_tables.registers, s.scroll_tables.lines, s.scroll_tables.columns, s.bg_mode);
  // Modes 0 to 7 pass; 8 and above are refused.
  if (s.bg_mode >= kBackgroundModes) refuse_presentation();
}

// Objects in ascending handle order, so equal tables give equal bytes. The matrix is left out:
// the angles give it again.
void write_objects(state::Writer& out, const render::ObjectSnapshotTable& objects) {
  std::vector<uint16_t> handles;
  handles.reserve(objects.size());
  for (const auto& entry : objects) handles.push_back(entry.first);
  // The table's own order is not fixed. Sorting also gives the strictly rising handles that
  // `read_objects` insists on, so without it a good slot could be refused.
  std::sort(handles.begin(), handles.end());
  out(static_cast<uint32_t>(handles.size()));
  for (const uint16_t handle : handles) {
    const render::ObjectPresentationSnapshot& o = objects.at(handle);
    out(handle, o.x, o.y, o.z, o.angle_x, o.angle_y, o.angle_z);
    out(o.shape, o.strategy, o.type, o.generation, o.count);
  }
}

render::ObjectSnapshotTable read_objects(state::Reader& in, const simulation::ObjectPool& pool,
                                         const simulation::TrigTables& trig) {
  uint32_t count = 0;
  in(count);
  // Checked before the reserve below, so a damaged count such as 0xFFFFFFFF is refused instead of
  // asking for that much memory.
  if (count > pool.capacity()) refuse_presentation();
  render::ObjectSnapshotTable objects;
  // With one object per bucket allowed and room reserved for `count`, the table does not rehash
  // while it is filled.
  objects.max_load_factor(1.0F);
  objects.reserve(count);
  uint16_t last = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t handle = 0;
    render::ObjectPresentationSnapshot o;
    in(handle, o.x, o.y, o.z, o.angle_x, o.angle_y, o.angle_z);
    in(o.shape, o.strategy, o.type, o.generation, o.count);
    // Handles must rise strictly, which also rules out duplicates: 3, 7, 7 fails at the third. As
    // `last` starts at 0, handle 0 is refused too.
    if (!pool.valid_handle(handle) || handle <= last) refuse_presentation();
    last = handle;
    // The matrix is not in the stream, so it has to be rebuilt here, after the angles are read and
    // before the object is stored.
    o.matrix = render::object_snapshot_matrix(trig, o.angle_x, o.angle_y, o.angle_z);
    objects.emplace(handle, o);
  }
  return objects;
}

// The wipe's blended band is never part of a tick's capture.
void write_tick(state::Writer& out, const TickPresentation& t) {
  out(t.camera.position, t.camera.angles);
  write_scrolls(out, t);
  const simulation::CircleEffectState& c = t.circle;
  out(c.active, c.x, c.y, c.radius, c.red, c.green, c.blue, c.affect_mask);
  out(t.wipe.active, t.wipe.kind, t.wipe.left, t.wipe.right);
  out(t.oam, t.view_float, t.cockpit_roll);
  write_objects(out, t.objects);
}

TickPresentation read_tick(state::Reader& in, const simulation::ObjectPool& pool,
                           const simulation::TrigTables& trig) {
  TickPresentation t;
  in(t.camera.position, t.camera.angles);
  read_scrolls(in, t);
  simulation::CircleEffectState& c = t.circle;
  in(c.active, c.x, c.y, c.radius, c.red, c.green, c.blue, c.affect_mask);
  // Only these four wipe fields are in the stream; whatever else the wipe state holds keeps its
  // default value.
  in(t.wipe.active, t.wipe.kind, t.wipe.left, t.wipe.right);
  in(t.oam, t.view_float, t.cockpit_roll);
  t.objects = read_objects(in, pool, trig);
  return t;
}

}  // namespace

std::vector<uint8_t> encode_tick_presentations(const TickPresentationPair& ticks) {
  state::Writer out;
  write_tick(out, ticks.previous());
  write_tick(out, ticks.current());
  return out.take_bytes();
}

TickPresentationPair decode_tick_presentations(std::span<const uint8_t> bytes,
                                               const simulation::ObjectPool& pool,
                                               const simulation::TrigTables& trig) {
  state::Reader in(bytes);
  // Two separate statements fix the reading order. As arguments of one call they could be
  // evaluated in either order, and the ticks could change places.
  TickPresentation previous = read_tick(in, pool, trig);
  TickPresentation current = read_tick(in, pool, trig);
  // Bytes left over after the second tick count as damaged input.
  in.expect_end();
  return TickPresentationPair::resumed(std::move(previous), std::move(current));
}

}  // namespace zorvane::app
