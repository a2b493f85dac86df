// The small particles objects emit. Objects ask for them through bytes of their own record; the
// system reads those once per logic tick and keeps up to 300 particles, each positioned in its
// owner's frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::simulation {

class ObjectPool;

struct ParticleState {
  uint8_t life = 0;   // ticks left; 0 is a free slot
  uint8_t flags = 0;  // bit 0 moved this tick, bit 1 gravity, bit 4 fading
  uint8_t colour = 0;
  int8_t vx = 0;
  int8_t vy = 0;
  int8_t vz = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  int16_t previous_x = 0;
  int16_t previous_y = 0;
  int16_t previous_z = 0;
  uint16_t owner = 0;  // handle of the owning object
  bool operator==(const ParticleState&) const = default;
};

template <typename Particle>
requires std::is_same_v<std::remove_const_t<Particle>, ParticleState>
auto state_fields(Particle& p) {
  return std::tie(p.life, p.flags, p.colour, p.vx, p.vy, p.vz, p.x, p.y, p.z, p.previous_x,
                  p.previous_y, p.previous_z, p.owner);
}

class ParticleSystem {
 public:
  static constexpr size_t kParticleCount = 300;
  static constexpr uint16_t kSeed = 4660;  // $1234
  static constexpr uint32_t kStateVersion = 1;

  // PARTFADETAB (a colour per remaining life 0-31) and PARTICLE_CIRCLE (signed x, y pairs) from
  // their first ROM-space addresses; std::runtime_error when one is missing. The image must
  // outlive the system.
  ParticleSystem(const assets::RomImage& rom, const assets::SymbolMap& symbols);
  ParticleSystem(const assets::RomImage& rom, uint32_t fade_table, uint32_t circle_table);

  void reset();
  // One logic tick: requests from the pool's objects, then aging. Nothing happens when disabled.
  void tick(const ObjectPool& pool, bool enabled);

  void make_particles(uint16_t owner, uint8_t type, uint8_t life, uint8_t count);
  // Moves the owner's live particles and marks them as shown this tick.
  void show_particles(uint16_t owner);
  // Ages every particle; one its owner did not show this tick dies.
  void update_particles();

  // Never returns 0: 0 is the generator's only fixed point and no other state leads to it.
  uint16_t next_random();
  int circle(size_t index) const;
  size_t active_count() const;

  const std::array<ParticleState, kParticleCount>& particles() const { return particles_; }
  uint16_t random_state() const { return random_state_; }
  uint32_t fade_table() const { return fade_table_; }
  uint32_t circle_table() const { return circle_table_; }

  // The versioned particle record (6014 bytes). A load that fails leaves the system as it was.
  std::vector<uint8_t> save_state() const;
  void load_state(std::span<const uint8_t> bytes);

 private:
  const assets::RomImage* rom_;
  uint32_t fade_table_;
  uint32_t circle_table_;
  std::array<ParticleState, kParticleCount> particles_{};
  uint16_t random_state_ = kSeed;
};

}  // namespace zorvane::simulation
