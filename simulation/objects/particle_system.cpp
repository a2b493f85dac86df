/*
 * Runs a fixed array of particles shared by all objects, in which a life of 0 marks a free slot.
 * Each tick walks the pool's active objects; one that requests particles may start new ones and
 * then has its own moved. A final pass ages the whole array and drops whatever was not moved in
 * that tick, so particles last only while their owner keeps requesting. The random generator is
 * shared too, so the order of objects and draws affects the results, and its state is saved with
 * the particles.
 */
#include "simulation/objects/particle_system.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/math/fixed_point.h"
#include "simulation/objects/object_pool.h"
#include "state/stream.h"

namespace zorvane::simulation {

namespace {

// Set by show_particles and cleared by update_particles within the same tick, as proof that the
// owner still asks for the particle.
constexpr uint8_t kMoved = 0x01;
constexpr uint8_t kGravity = 0x02;
constexpr uint8_t kFading = 0x10;
// Fading starts once this little life is left (PARTFADETAB has 32 entries).
constexpr uint8_t kFadeLife = 32;

// The request bytes in the object record.
constexpr uint8_t kRequestBit = 0x10;   // strategy_flags 0
constexpr uint8_t kSuppressBit = 0x08;  // strategy_flags 2

uint32_t particle_table(const assets::SymbolMap& symbols, const std::string& name) {
  return symbols.require(name, assets::SymbolSpace::kRom, "missing particle ROM symbol: ");
}

// Gives -bias to mask - bias: mask 63 with bias 31 yields -31 to 32.
int8_t low_bits(uint16_t r, int mask, int bias) {
  return static_cast<int8_t>((r & mask) - bias);
}

// Halving for the small rings; -1 goes to 0 rather than staying -1.
int halve(int value) {
  // The shift rounds down, so 3 gives 1 and -3 gives -2.
  return value == -1 ? 0 : value >> 1;
}

}  // namespace

// Member initialisers run in declaration order: the fade table is looked up first.
ParticleSystem::ParticleSystem(const assets::RomImage& rom, const assets::SymbolMap& symbols)
    : rom_(&rom),
      fade_table_(particle_table(symbols, "PARTFADETAB")),
      circle_table_(particle_table(symbols, "PARTICLE_CIRCLE")) {}

// Only a pointer to the ROM image is kept, so the image must outlive this object.
ParticleSystem::ParticleSystem(const assets::RomImage& rom, uint32_t fade_table,
                               uint32_t circle_table)
    : rom_(&rom), fade_table_(fade_table), circle_table_(circle_table) {}

void ParticleSystem::reset() {
  particles_.fill(ParticleState{});
  random_state_ = kSeed;
}

// Adds half of the byte-swapped state to the state, then adds that sum and its carry to the state
// again. From 1: swapped 0x100, sum 0x81, new state 0x82. A state of 0 stays 0.
uint16_t ParticleSystem::next_random() {
  const uint32_t a = random_state_;
  const uint32_t swapped = ((a & 0xFF) << 8) | (a >> 8);
  const uint32_t s1 = (swapped >> 1) + a;
  random_state_ = static_cast<uint16_t>(a + s1 + (s1 >= 0x10000 ? 1 : 0));
  return random_state_;
}

int ParticleSystem::circle(size_t index) const {
  return static_cast<int8_t>(rom_->read8(circle_table_ + static_cast<uint32_t>(index)));
}

size_t ParticleSystem::active_count() const {
  return static_cast<size_t>(std::count_if(particles_.begin(), particles_.end(),
                                           [](const ParticleState& p) { return p.life != 0; }));
}

void ParticleSystem::tick(const ObjectPool& pool, bool enabled) {
  // While disabled nothing ages either, so the particles freeze and resume later.
  if (!enabled) return;
  for (const uint16_t handle : pool.active_handles()) {
    const GameObject& object = pool.at(handle);
    if ((object.strategy_flags[2] & kSuppressBit) != 0 ||
        (object.strategy_flags[0] & kRequestBit) == 0) {
      continue;
    }
    // Type 0 starts nothing, but the object's existing particles are still moved and so stay
    // alive.
    const auto type = static_cast<uint8_t>(object.strategy_bytes[2] & 7);
    if (type != 0) {
      make_particles(handle, type, static_cast<uint8_t>(object.strategy_bytes[1]),
                     static_cast<uint8_t>(object.strategy_bytes[0]));
    }
    // Runs after make_particles so that new particles are marked as moved; otherwise
    // update_particles would drop them in the tick they were made.
    show_particles(handle);
  }
  update_particles();
}

void ParticleSystem::make_particles(uint16_t owner, uint8_t type, uint8_t life, uint8_t count) {
  // When the array fills up, the rest of the count is dropped.
  for (size_t slot = 0; slot < kParticleCount && count > 0; ++slot) {
    ParticleState& p = particles_[slot];
    if (p.life != 0) continue;
    p = ParticleState{};
    p.owner = owner;
    p.life = life;
    // The colour alternates with the slot, not with the order of creation. Types 2 and 3 replace
    // it below.
    p.colour = slot % 2 == 0 ? 4 : 14;
    switch (type) {
      case 1:
      case 5: {
        // A burst: redraw until the speed (taxicab) is small enough. Every non-zero generator
        // state reaches such a triple within a dozen tries.
        const int mask = type == 1 ? 63 : 31;
        // Type 1 draws each component from -31 to 32, type 5 from -15 to 16.
        const int bias = type == 1 ? 31 : 15;
        const int bound = type == 1 ? 50 : 25;
        do {
          p.vx = low_bits(next_random(), mask, bias);
          p.vy = low_bits(next_random(), mask, bias);
          p.vz = low_bits(next_random(), mask, bias);
        } while (std::abs(p.vx) + std::abs(p.vy) + std::abs(p.vz) > bound);
        break;
      }
      case 2:
      case 3: {
        const uint16_t r1 = next_random();
        const uint16_t r2 = next_random();
        const uint16_t r3 = next_random();
        const uint16_t r4 = next_random();
        p.vx = low_bits(r1, 15, 7);
        // Type 2 starts at -40 to -33 and gains 2 per move from gravity; type 3 keeps a steady 50
        // to 57.
        p.vy = type == 2 ? low_bits(r2, 7, 40) : static_cast<int8_t>((r2 & 7) + 50);
        p.vz = low_bits(r3, 15, 7);
        p.flags = type == 2 ? kGravity : 0;
        // The draw 0-3 becomes colour 2, 2, 3 or 4, so 2 is twice as likely as the others.
        p.colour = static_cast<uint8_t>(std::max(r4 & 3, 1) + 1);
        break;
      }
      case 4:
      case 6:
      case 7: {
        // A ring: particle n (counting down) starts on circle point n - 1 and flies outwards.
        const size_t n = count;
        // The table holds x, y byte pairs. A count of 8 starts at bytes 14 and 15 and works down
        // to 0 and 1; the loop's count > 0 keeps n - 1 from wrapping.
        int cx = circle(2 * (n - 1));
        int cy = circle(2 * (n - 1) + 1);
        const uint16_t r = next_random();
        int8_t vz = 0;
        if (type == 6) {
          cx = halve(cx);
          cy = halve(cy);
          vz = low_bits(r, 31, 15);
        } else {
          vz = low_bits(r, 63, 31);
        }
        p.vx = static_cast<int8_t>(cx);
        p.vy = static_cast<int8_t>(cy);
        p.vz = vz;
        // Starting position and velocity are equal, so the ring grows evenly: a point at 10 goes
        // to 20, then 30.
        p.x = p.previous_x = static_cast<int16_t>(cx);
        p.y = p.previous_y = static_cast<int16_t>(cy);
        p.z = p.previous_z = vz;
        p.flags = kFading;
        // Lives are staggered around the ring: with life 20, n = 15 gets 28 and n = 16 gets 13.
        p.life = static_cast<uint8_t>((n & 15) + life - 7);
        break;
      }
      default:
        break;
    }
    --count;
  }
}

void ParticleSystem::show_particles(uint16_t owner) {
  for (ParticleState& p : particles_) {
    if (p.life == 0 || p.owner != owner) continue;
    p.previous_x = p.x;
    p.previous_y = p.y;
    p.previous_z = p.z;
    p.x = add16(p.x, p.vx);
    p.y = add16(p.y, p.vy);
    p.z = add16(p.z, p.vz);
    p.flags |= kMoved;
    // Applied after the move, so it counts from the next tick. A vy of -40 reaches 0 after 20
    // moves.
    if ((p.flags & kGravity) != 0) p.vy = static_cast<int8_t>(p.vy + 2);
  }
}

void ParticleSystem::update_particles() {
  for (ParticleState& p : particles_) {
    if (p.life == 0) {
      p.owner = 0;
      continue;
    }
    const uint8_t old_life = p.life--;
    if (old_life <= kFadeLife && (p.flags & kFading) != 0) {
      // The life is already reduced here, so old lives 32 down to 1 read entries 31 down to 0 and
      // stay inside the table.
      p.colour = rom_->read8(fade_table_ + p.life);
    }
    if ((p.flags & kMoved) != 0) {
      p.flags &= static_cast<uint8_t>(~kMoved);
    } else {
      // Not moved this tick: the owner is gone, suppressed or no longer requesting, so the
      // particle ends whatever life it had left.
      p.life = 0;
      p.owner = 0;
    }
  }
}

std::vector<uint8_t> ParticleSystem::save_state() const {
  state::Writer writer;
  // The table addresses are stored so that load_state can refuse a state made with different
  // tables.
  writer(kStateVersion, fade_table_, circle_table_, random_state_, particles_);
  return writer.take_bytes();
}

void ParticleSystem::load_state(std::span<const uint8_t> bytes) {
  state::Reader reader(bytes);
  uint32_t version = 0;
  uint32_t fade_table = 0;
  uint32_t circle_table = 0;
  uint16_t random_state = 0;
  reader(version, fade_table, circle_table, random_state);
  // A generator state of 0 would never change again, and a burst request would then redraw
  // its velocities for ever.
  if (version != kStateVersion || fade_table != fade_table_ || circle_table != circle_table_ ||
      random_state == 0) {
    throw std::runtime_error("incompatible particle state");
  }
  // Particles are read into a local array and the members assigned only after the last check, so a
  // refused state changes nothing.
  std::array<ParticleState, kParticleCount> particles{};
  for (ParticleState& p : particles) {
    reader.value(p);
    if (p.owner > ObjectPool::kMaxCapacity) {
      throw std::runtime_error("invalid particle owner in save state");
    }
  }
  reader.expect_end();
  particles_ = particles;
  random_state_ = random_state;
}

}  // namespace zorvane::simulation
