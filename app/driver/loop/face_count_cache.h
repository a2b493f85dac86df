// The face counts of the shapes in the game's draw list, which the simulation reads when it paces
// its ticks as the cartridge did (a busy scene took the coprocessor more video frames). Each shape
// is decoded once per run; a shape that cannot be decoded is remembered and not tried again.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace zorvane::assets {
class ShapeDecoder;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

class FaceCountCache {
 public:
  // The simulation keeps a pointer to the counts; the cache must outlive it or be detached.
  void attach(simulation::GameSimulation& game) const;

  // Before a tick in the cartridge's timing mode: counts the active objects' shapes not seen yet.
  // `count_faces` throws for a shape that cannot be decoded.
  void update(const simulation::GameSimulation& game,
              const std::function<uint32_t(uint16_t shape)>& count_faces);
  void update(const simulation::GameSimulation& game, const assets::ShapeDecoder& decoder);

  const std::unordered_map<uint16_t, uint32_t>& counts() const { return counts_; }
  const std::unordered_set<uint16_t>& failed() const { return failed_; }

 private:
  std::unordered_map<uint16_t, uint32_t> counts_;
  std::unordered_set<uint16_t> failed_;
};

}  // namespace zorvane::app
