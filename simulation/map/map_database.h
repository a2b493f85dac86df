// The two ROM tables the map script reads when it spawns objects: SHAPES (a shape address per
// shape index) and ISTRATS (a strategy routine and its default shape per strategy index).
#pragma once

#include <cstdint>

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::simulation {

struct StrategyEntry {
  uint32_t address = 0;     // 24-bit strategy routine
  uint8_t shape_index = 0;  // the strategy's default shape index
};

class MapDatabase {
 public:
  // std::runtime_error "missing ROM symbol: NAME" when SHAPES or ISTRATS has no ROM address.
  MapDatabase(const assets::RomImage& rom, const assets::SymbolMap& symbols);
  MapDatabase(const assets::RomImage& rom, uint32_t shapes, uint32_t strategies);

  uint16_t shape(uint8_t index) const;
  StrategyEntry strategy(uint8_t index) const;

  const assets::RomImage& rom() const { return *rom_; }
  uint32_t shapes() const { return shapes_; }
  uint32_t strategies() const { return strategies_; }

 private:
  const assets::RomImage* rom_;  // not owned
  uint32_t shapes_;
  uint32_t strategies_;
};

}  // namespace zorvane::simulation
