/*
 * Walks the simulation's tracked objects and adds the face count of each newly met shape to one
 * map. The decoder overload only supplies the counting function; the skip rules and the failure
 * set belong to the other overload.
 */
#include "app/driver/loop/face_count_cache.h"

#include <exception>

#include "assets/shape_decoder.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

// Hands over the address of the map itself, so counts added by later updates are seen without
// attaching again.
void FaceCountCache::attach(simulation::GameSimulation& game) const {
  game.draw_cost_table = &counts_;
}

void FaceCountCache::update(const simulation::GameSimulation& game,
                            const std::function<uint32_t(uint16_t shape)>& count_faces) {
  if (game.timing_mode != simulation::TimingMode::kOriginal) return;
  for (const uint16_t handle : game.tracked_handles) {
    if (!game.pool.is_active(handle)) continue;
    const uint16_t shape = game.pool.at(handle).shape;
    if (counts_.contains(shape) || failed_.contains(shape)) continue;
    try {
      // The count is worked out before the insertion, so a throw leaves no entry in counts_ and
      // the shape goes to failed_ alone.
      counts_.emplace(shape, count_faces(shape));
    } catch (const std::exception&) {
      failed_.insert(shape);
    }
  }
}

void FaceCountCache::update(const simulation::GameSimulation& game,
                            const assets::ShapeDecoder& decoder) {
  update(game, [&decoder](uint16_t shape) {
    const assets::Shape decoded = decoder.decode(shape);
    // The faces drawn directly and those the BSP lists hold.
    size_t faces = decoded.faces.size();
    // A shape with 10 direct faces and batches of 4 and 6 counts as 20.
    for (const assets::FaceBatch& batch : decoded.face_batches) faces += batch.faces.size();
    return static_cast<uint32_t>(faces);
  });
}

}  // namespace zorvane::app
