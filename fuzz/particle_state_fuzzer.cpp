// The particle system's saved record.
#include "assets/rom_image.h"
#include "fuzz/fuzz_support.h"
#include "simulation/objects/particle_system.h"
#include "tests/support/cartridge_kit.h"

namespace {

// The fade and circle tables in bank 1 of a small image.
const zorvane::assets::RomImage& image() {
  // The static is an object of its own, filled before the temporary kit is destroyed, so the
  // returned reference stays good for every system built from it.
  static const zorvane::assets::RomImage rom = zorvane::testing::CartridgeKit().rom();
  return rom;
}

zorvane::simulation::ParticleSystem make_system() {
  return zorvane::simulation::ParticleSystem(image(), 0x018000, 0x018100);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    auto particles = make_system();
    // The first seed is a system that has made nothing yet; the second is saved after two bursts
    // and one update, so it carries particles that have already moved on a step.
    std::vector<zorvane::fuzz::Bytes> seeds = {particles.save_state()};
    particles.make_particles(3, 1, 20, 4);
    particles.make_particles(5, 5, 9, 2);
    particles.update_particles();
    seeds.push_back(particles.save_state());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One system serves every input, so a load starts from whatever the input before it left behind.
  static auto particles = make_system();
  zorvane::fuzz::check_state_load(particles, {data, size});
  return 0;
}
