/*
 * Checks a system of 300 particle slots: how particles are made from a seeded generator, moved,
 * faded, freed, saved and restored. An object requests particles through its strategy bytes, and a
 * tick makes them, shows those of each requesting owner and then ages them all. Showing moves an
 * owner's particles and marks them; aging clears the mark and frees the particles that were not
 * shown, so showing has to come before aging. The first fixture drives these steps one by one, and
 * the second runs whole ticks against an object pool. Exact numbers depend on the generator's
 * starting state and on the number of draws made before.
 */
#include "simulation/objects/particle_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/objects/object_pool.h"
#include "tests/simulation/failure.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::simulation {
namespace {

using test::failure_of;
using test::put_le;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFadeTable = 0x018000;
constexpr uint32_t kCircleTable = 0x018100;
// Six single bytes (life, flags, colour and three velocities) and seven 16-bit words (two
// positions and the owner): 6 + 14 = 20.
constexpr size_t kParticleBytes = 20;
// The header takes 4 bytes for the version, 4 for each table address and 2 for the random state: 4
// + 4 + 4 + 2 = 14.
constexpr size_t kFirstParticle = 14;

uint8_t fade_colour(size_t life) {
  return static_cast<uint8_t>(0x60 + life);
}

// PARTFADETAB: 0x60 + remaining life; PARTICLE_CIRCLE: (10, -1), (-3, 7), (-1, -20). RAM decoys
// come first for each name.
testing::CartridgeKit particle_kit() {
  testing::CartridgeKit kit;
  // 32 entries, one for each remaining life from 0 to 31. Above that a particle keeps the colour
  // it was made with.
  for (uint32_t i = 0; i < 32; ++i) kit.byte(kFadeTable + i, fade_colour(i));
  // The bytes are signed: 0xFF is -1, 0xFD is -3 and 0xEC is -20.
  kit.bytes(kCircleTable, {10, 0xFF, 0xFD, 7, 0xFF, 0xEC});
  // The lookup has to pass over the first address under each name. Taking the first match would
  // send the fade table to 0x7E2000 and fail the test of the addresses.
  kit.symbol("PARTFADETAB", 0x7E2000).symbol("PARTFADETAB", kFadeTable);
  kit.symbol("PARTICLE_CIRCLE", 0x000100).symbol("PARTICLE_CIRCLE", kCircleTable);
  return kit;
}

// Members are initialised in the order they are declared: the particle system is built from rom_
// and from the symbols of kit_, so it has to stay last.
class Particles : public ::testing::Test {
 protected:
  testing::CartridgeKit kit_ = particle_kit();
  assets::RomImage rom_ = kit_.rom();
  ParticleSystem particles_{rom_, kit_.symbols()};

  const ParticleState& at(size_t slot) const { return particles_.particles()[slot]; }

  // One tick in which `owner` shows its particles.
  void shown_tick(uint16_t owner) {
    // The order matters: particles that have not been shown since the last aging pass are freed by
    // update_particles().
    particles_.show_particles(owner);
    particles_.update_particles();
  }

  // Replaces particle `slot` through a saved record.
  void put_particle(size_t slot, const ParticleState& p) {
    // The slots are read-only from outside, so this saves the whole system, overwrites the 20
    // bytes of one slot and loads the result. Slot 1, for example, starts at 14 + 20 = 34. The
    // edited record has to pass the checks of load_state(), such as the limit on the owner.
    Bytes bytes = particles_.save_state();
    const uint64_t fields[] = {p.life,
                               p.flags,
                               p.colour,
                               static_cast<uint8_t>(p.vx),
                               static_cast<uint8_t>(p.vy),
                               static_cast<uint8_t>(p.vz),
                               static_cast<uint16_t>(p.x),
                               static_cast<uint16_t>(p.y),
                               static_cast<uint16_t>(p.z),
                               static_cast<uint16_t>(p.previous_x),
                               static_cast<uint16_t>(p.previous_y),
                               static_cast<uint16_t>(p.previous_z),
                               p.owner};
    size_t offset = kFirstParticle + kParticleBytes * slot;
    for (size_t i = 0; i < 13; ++i) {
      // The first six fields take one byte each and the rest two, which puts x at offset 6 and the
      // owner at 18 within the particle.
      const size_t width = i < 6 ? 1 : 2;
      put_le(bytes, offset, fields[i], width);
      offset += width;
    }
    particles_.load_state(bytes);
  }
};

TEST_F(Particles, TablesComeFromTheirRomSymbols) {
  EXPECT_EQ(particles_.fade_table(), kFadeTable);
  EXPECT_EQ(particles_.circle_table(), kCircleTable);
  EXPECT_EQ(particles_.random_state(), 4660);
  EXPECT_EQ(particles_.active_count(), 0u);
  const struct {
    int value;
    size_t index;
  } circle[] = {{10, 0}, {-1, 1}, {-3, 2}, {7, 3}, {-20, 5}};
  for (const auto& c : circle) EXPECT_EQ(particles_.circle(c.index), c.value) << c.index;

  const struct {
    std::vector<std::pair<std::string, uint32_t>> symbols;
    // The fade table is looked up first, so it is the one named when both are missing. A symbol
    // that has nothing but a RAM address counts as missing.
    const char* message;
  } missing[] = {
      {{}, "missing particle ROM symbol: PARTFADETAB"},
      {{{"PARTICLE_CIRCLE", kCircleTable}}, "missing particle ROM symbol: PARTFADETAB"},
      {{{"PARTFADETAB", kFadeTable}}, "missing particle ROM symbol: PARTICLE_CIRCLE"},
      {{{"PARTFADETAB", kFadeTable}, {"PARTICLE_CIRCLE", 0x7E8000}},
       "missing particle ROM symbol: PARTICLE_CIRCLE"},
  };
  for (const auto& c : missing) {
    testing::CartridgeKit kit;
    for (const auto& [name, address] : c.symbols) kit.symbol(name, address);
    EXPECT_EQ(failure_of<std::runtime_error>([&] { ParticleSystem system(rom_, kit.symbols()); }),
              c.message);
  }
}

TEST_F(Particles, GeneratorSequence) {
  for (const uint16_t expected : {15985, 46465, 43996, 50702}) {
    EXPECT_EQ(particles_.next_random(), expected);
  }
}

TEST_F(Particles, GeneratorNeverReachesZero) {
  // 0 is the generator's only fixed point and no other state steps to it, so a system that
  // never holds 0 never does.
  Bytes bytes = particles_.save_state();
  // Every 13th state is tried, 5042 in all. The counter is wider than the state because a 16-bit
  // one would wrap and never end the loop.
  for (uint32_t state = 1; state <= 0xFFFF; state += 13) {
    put_le(bytes, 12, state, 2);
    particles_.load_state(bytes);
    EXPECT_NE(particles_.next_random(), 0) << state;
  }
}

TEST_F(Particles, KindsFromTheSeed) {
  // Expected results for one particle made right after a reset. Types 2 and 3 end at 50702, the
  // fourth value of the generator sequence above, so they cost four draws each.
  const struct {
    uint8_t type;
    int vx, vy, vz;
    uint8_t flags, colour;
    uint16_t state_after;
  } cases[] = {
      // Type 1 draws four triples before one is slow enough; type 5 two.
      {1, 20, -9, 12, 0, 4, 17579},
      {5, -1, 16, -8, 0, 4, 26311},
      {2, -6, -39, 5, 0x02, 3, 50702},
      {3, -6, 51, 5, 0x00, 3, 50702},
  };
  for (const auto& c : cases) {
    // Puts the generator back to its starting state. Without it, each row would depend on the
    // draws of the rows before.
    particles_.reset();
    // The arguments are the owner, the type, the life and the number of particles.
    particles_.make_particles(9, c.type, 30, 1);
    const ParticleState& p = at(0);
    EXPECT_EQ(p.vx, c.vx) << int(c.type);
    EXPECT_EQ(p.vy, c.vy) << int(c.type);
    EXPECT_EQ(p.vz, c.vz) << int(c.type);
    EXPECT_EQ(p.flags, c.flags) << int(c.type);
    EXPECT_EQ(p.colour, c.colour) << int(c.type);
    EXPECT_EQ(p.life, 30);
    EXPECT_EQ(p.owner, 9);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(particles_.random_state(), c.state_after) << int(c.type);
  }
}

TEST_F(Particles, RingKinds) {
  // Three particles: the first takes circle pair 2, the last pair 0; life (n & 15) + 20 - 7.
  const struct {
    uint8_t type;
    int expected[3][4];  // cx, cy, vz, life
  } cases[] = {
      {4, {{-1, -20, 18, 16}, {-3, 7, -30, 15}, {10, -1, -3, 14}}},
      {7, {{-1, -20, 18, 16}, {-3, 7, -30, 15}, {10, -1, -3, 14}}},
      // Halved: -1 goes to 0, -3 to -2, -20 to -10, 7 to 3, 10 to 5.
      {6, {{0, -10, 2, 16}, {-2, 3, -14, 15}, {5, 0, 13, 14}}},
  };
  for (const auto& c : cases) {
    particles_.reset();
    particles_.make_particles(4, c.type, 20, 3);
    // The count runs down while the slots run up: slot 0 is made with n = 3 and gets life 3 + 20 -
    // 7 = 16, slot 2 with n = 1 and gets 14.
    for (size_t slot = 0; slot < 3; ++slot) {
      const ParticleState& p = at(slot);
      const auto& e = c.expected[slot];
      EXPECT_EQ(p.vx, e[0]) << int(c.type) << " slot " << slot;
      EXPECT_EQ(p.vy, e[1]) << int(c.type) << " slot " << slot;
      EXPECT_EQ(p.vz, e[2]) << int(c.type) << " slot " << slot;
      EXPECT_EQ(p.life, e[3]) << int(c.type) << " slot " << slot;
      // Ring particles start displaced by their own velocity and not at the origin, and the
      // previous position starts there too.
      EXPECT_EQ(p.x, e[0]);
      EXPECT_EQ(p.previous_y, e[1]);
      EXPECT_EQ(p.z, e[2]);
      EXPECT_EQ(p.flags, 0x10);
    }
  }
  // A life that drops below 0 wraps: 1 + 2 - 7 is 252.
  particles_.reset();
  particles_.make_particles(4, 4, 2, 1);
  EXPECT_EQ(at(0).life, static_cast<uint8_t>(1 + 2 - 7));
}

TEST_F(Particles, NewParticlesFillFreeSlotsInOrder) {
  particles_.make_particles(1, 1, 10, 1);  // slot 0
  particles_.make_particles(2, 1, 10, 1);  // slot 1
  particles_.make_particles(1, 1, 10, 1);  // slot 2
  shown_tick(2);                           // owner 1 did not show: slots 0 and 2 die
  ASSERT_EQ(particles_.active_count(), 1u);
  EXPECT_EQ(at(0).owner, 0);
  // The three new particles take the gaps at 0 and 2 first and then slot 3, leaving the live
  // particle in slot 1 alone.
  particles_.make_particles(3, 1, 10, 3);
  EXPECT_EQ(at(0).owner, 3);
  EXPECT_EQ(at(1).owner, 2);
  EXPECT_EQ(at(2).owner, 3);
  EXPECT_EQ(at(3).owner, 3);
  EXPECT_EQ(at(4).life, 0);
  EXPECT_EQ(at(0).colour, 4);
  EXPECT_EQ(at(2).colour, 4);
  // The colour goes with the slot and not with the position in the batch: slots 0 and 2 get 4,
  // while slots 3 and 5 get 14.
  EXPECT_EQ(at(3).colour, 14);
  // Type 0 makes particles with no motion and draws nothing.
  const uint16_t state = particles_.random_state();
  particles_.make_particles(5, 0, 7, 2);
  EXPECT_EQ(at(4).owner, 5);
  EXPECT_EQ(at(5).colour, 14);
  EXPECT_EQ(at(5).vx, 0);
  EXPECT_EQ(particles_.random_state(), state);
}

TEST_F(Particles, FullSystemMakesNothing) {
  // 255 + 45 fills all 300 slots.
  particles_.make_particles(1, 2, 50, 255);
  particles_.make_particles(1, 2, 50, 45);
  ASSERT_EQ(particles_.active_count(), 300u);
  const Bytes before = particles_.save_state();
  particles_.make_particles(2, 1, 10, 3);
  // The record includes the random state, so a call that finds no free slot must not draw from the
  // generator either.
  EXPECT_EQ(particles_.save_state(), before);
}

TEST_F(Particles, FadingParticleTakesTheFadeTable) {
  particles_.make_particles(7, 4, 46, 1);  // life (1 & 15) + 46 - 7 = 40
  ASSERT_EQ(at(0).life, 40);
  // Each tick takes one off the life, so these eight bring it from 40 to 32, the last value
  // without an entry in the fade table.
  for (int tick = 1; tick <= 8; ++tick) {
    shown_tick(7);
    EXPECT_EQ(at(0).colour, 4) << tick;
  }
  // Life 31 is the first with a table entry. At life 0 the particle still takes entry 0, although
  // it no longer counts as active.
  for (int life = 31; life >= 0; --life) {
    shown_tick(7);
    EXPECT_EQ(at(0).colour, fade_colour(static_cast<size_t>(life))) << life;
    EXPECT_EQ(at(0).life, life);
  }
  EXPECT_EQ(particles_.active_count(), 0u);
  // The spent slot gives up its owner on the next aging pass.
  EXPECT_EQ(at(0).owner, 7);
  particles_.update_particles();
  EXPECT_EQ(at(0).owner, 0);
}

TEST_F(Particles, GravityAndMotion) {
  particles_.make_particles(3, 2, 20, 1);  // vx -6, vy -39, vz 5
  shown_tick(3);
  EXPECT_EQ(at(0).x, -6);
  EXPECT_EQ(at(0).y, -39);
  // The position moves by the old velocity before gravity adds 2 to vy. The first tick gives y =
  // -39 and vy = -37, the second y = -39 - 37 = -76 and vy = -35.
  EXPECT_EQ(at(0).vy, -37);
  shown_tick(3);
  EXPECT_EQ(at(0).previous_y, -39);
  EXPECT_EQ(at(0).y, -76);
  EXPECT_EQ(at(0).vy, -35);
  EXPECT_EQ(at(0).flags, 0x02);  // the moved bit is cleared by the aging pass
  EXPECT_EQ(at(0).life, 18);

  // Positions wrap at 16 bits; velocities at 8.
  put_particle(1, {.life = 5, .flags = 0x02, .vx = 5, .vy = 127, .x = 32767, .owner = 6});
  // Shown but not aged, so the moved bit 0x01 is still set next to 0x02. The sum 32767 + 5 = 32772
  // wraps to -32764, and 127 + 2 = 129 wraps to -127.
  particles_.show_particles(6);
  EXPECT_EQ(at(1).x, -32764);
  EXPECT_EQ(at(1).previous_x, 32767);
  EXPECT_EQ(at(1).vy, -127);
  EXPECT_EQ(at(1).flags, 0x03);
}

TEST_F(Particles, FreeSlotsLoseTheirOwner) {
  put_particle(0, {.life = 0, .owner = 5});
  particles_.update_particles();
  EXPECT_EQ(at(0).owner, 0);
}

class ParticleTicks : public Particles {
 protected:
  ObjectPool pool_{10, ObjectMemoryLayout::Retail};

  // Sets up an object that asks for particles on every tick: bit 0x10 is the request, and
  // strategy_bytes 0, 1 and 2 hold count, life and type. That is the reverse of the parameter
  // order. The request stays set, so each further tick makes another batch unless the type is set
  // to 0.
  uint16_t requesting_object(int8_t type, int8_t life, int8_t count) {
    const uint16_t h = pool_.allocate_after(0);
    GameObject& object = pool_.at(h);
    object.strategy_flags[0] = 0x10;
    object.strategy_bytes[0] = count;
    object.strategy_bytes[1] = life;
    object.strategy_bytes[2] = type;
    return h;
  }

  size_t owned_by(uint16_t owner) const {
    size_t count = 0;
    // Checks the life as well as the owner, because a spent particle keeps its owner until the
    // next aging pass.
    for (const ParticleState& p : particles_.particles()) count += p.life != 0 && p.owner == owner;
    return count;
  }
};

TEST_F(ParticleTicks, DisabledTickChangesNothing) {
  requesting_object(1, 10, 3);
  particles_.tick(pool_, true);
  const Bytes before = particles_.save_state();
  // The request is still set and live particles exist, so making, moving or aging anything would
  // change the record.
  particles_.tick(pool_, false);
  EXPECT_EQ(particles_.save_state(), before);
}

TEST_F(ParticleTicks, RequestsMakeShowAndKeepParticles) {
  const uint16_t a = requesting_object(1, 10, 2);
  // Only the low three bits name the type: 0x0B is type 3.
  const uint16_t b = requesting_object(0x0B, 20, 1);
  particles_.tick(pool_, true);
  EXPECT_EQ(owned_by(a), 2u);
  EXPECT_EQ(owned_by(b), 1u);
  // Made and shown in the same tick: already moved once.
  for (const ParticleState& p : particles_.particles()) {
    if (p.owner == b) {
      // Type 3 has no gravity bit, so vy is unchanged after the first move from 0 and equals y.
      EXPECT_EQ(p.y, p.vy);
      EXPECT_GE(p.vy, 50);
    }
  }
  // Type 0 keeps the existing particles alive without making more.
  pool_.at(a).strategy_bytes[2] = 0;
  pool_.at(b).strategy_bytes[2] = 0;
  particles_.tick(pool_, true);
  EXPECT_EQ(owned_by(a), 2u);
  EXPECT_EQ(owned_by(b), 1u);
}

TEST_F(ParticleTicks, OwnersThatStopLoseTheirParticlesInTheSameTick) {
  const struct {
    const char* name;
    std::function<void(ObjectPool&, uint16_t)> stop;
  } cases[] = {
      {"request bit cleared",
       [](ObjectPool& pool, uint16_t h) { pool.at(h).strategy_flags[0] = 0; }},
      {"suppressed", [](ObjectPool& pool, uint16_t h) { pool.at(h).strategy_flags[2] = 0x08; }},
      {"removed", [](ObjectPool& pool, uint16_t h) { pool.remove(h); }},
  };
  for (const auto& c : cases) {
    particles_.reset();
    // Clearing the pool as well gives each case handles 1 and 2 again, and no object of the
    // previous case goes on requesting.
    pool_.reset();
    const uint16_t keep = requesting_object(2, 30, 3);
    const uint16_t stop = requesting_object(2, 30, 4);
    particles_.tick(pool_, true);
    ASSERT_EQ(owned_by(stop), 4u) << c.name;
    // Stops this owner from making a second batch while its request goes on showing the first, so
    // exactly 3 particles are expected below.
    pool_.at(keep).strategy_bytes[2] = 0;
    c.stop(pool_, stop);
    particles_.tick(pool_, true);
    EXPECT_EQ(owned_by(stop), 0u) << c.name;
    EXPECT_EQ(owned_by(keep), 3u) << c.name;
    EXPECT_EQ(particles_.active_count(), 3u) << c.name;
  }
}

TEST_F(ParticleTicks, SaveLoadSave) {
  requesting_object(1, 40, 5);
  requesting_object(4, 40, 6);
  for (int i = 0; i < 3; ++i) particles_.tick(pool_, true);
  const Bytes saved = particles_.save_state();
  // The size does not depend on how many particles are alive, since free slots are written too: 14
  // + 300 * 20 = 6014.
  ASSERT_EQ(saved.size(), 6014u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 14),
            (Bytes{1, 0, 0, 0, 0x00, 0x80, 0x01, 0x00, 0x00, 0x81, 0x01, 0x00,
                   static_cast<uint8_t>(particles_.random_state()),
                   static_cast<uint8_t>(particles_.random_state() >> 8)}));
  EXPECT_EQ(saved[kFirstParticle], at(0).life);
  EXPECT_EQ(saved[kFirstParticle + 18], at(0).owner);

  // Takes the table addresses directly instead of looking up symbols. They have to equal those in
  // the record, or load_state() refuses it.
  ParticleSystem loaded(rom_, kFadeTable, kCircleTable);
  loaded.load_state(saved);
  EXPECT_EQ(loaded.save_state(), saved);
  particles_.tick(pool_, true);
  // Equal records alone would not reveal state that was left out of them. Another tick on both
  // sides shows that the record holds what the next step depends on, the generator included.
  loaded.tick(pool_, true);
  EXPECT_EQ(loaded.save_state(), particles_.save_state());
}

TEST_F(ParticleTicks, DamagedRecordsAreRejectedAndChangeNothing) {
  // The owner of slot 299 is at 14 + 5980 + 18 = 6012, in the last two bytes of the record.
  // Damaging its high byte shows that the check reaches the last slot and reads the owner as a
  // full word.
  const size_t last_owner = kFirstParticle + kParticleBytes * 299 + 18;
  const test::RecordDamage cases[] = {
      {"version 2", [](Bytes& b) { b[0] = 2; }, "incompatible particle state"},
      {"fade table", [](Bytes& b) { b[4] = 1; }, "incompatible particle state"},
      {"circle table", [](Bytes& b) { b[10] = 0x02; }, "incompatible particle state"},
      // The generator would stay at 0 and a burst request would redraw for ever.
      {"random state 0", [](Bytes& b) { put_le(b, 12, 0, 2); }, "incompatible particle state"},
      {"owner 81", [](Bytes& b) { b[kFirstParticle + 18] = 81; },
       "invalid particle owner in save state"},
      {"last owner 0x100", [=](Bytes& b) { b[last_owner + 1] = 1; },
       "invalid particle owner in save state"},
      {"one byte more", [](Bytes& b) { b.push_back(0); }, "save state has trailing fields"},
      {"one byte less", [](Bytes& b) { b.pop_back(); }, "truncated save state"},
      {"header only", [](Bytes& b) { b.resize(13); }, "truncated save state"},
  };
  requesting_object(1, 40, 5);
  particles_.tick(pool_, true);
  const Bytes good = particles_.save_state();
  // Another request and tick move the system on from the good record, so a load that wrongly took
  // over part of it would leave a difference.
  requesting_object(2, 40, 5);
  particles_.tick(pool_, true);
  test::expect_rejected(particles_, good, cases);
  // Owner 80 is the largest handle a pool can have.
  Bytes bytes = good;
  // The limit is that of the largest pool and not of pool_, which has 10 slots: loading a record
  // involves no pool to check against.
  bytes[kFirstParticle + 18] = 80;
  particles_.load_state(bytes);
  EXPECT_EQ(at(0).owner, 80);
}

}  // namespace
}  // namespace zorvane::simulation
