// The dust field's saved record.
#include "fuzz/fuzz_support.h"
#include "simulation/objects/dust_system.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    zorvane::simulation::DustSystem dust;
    // One seed comes from a newly built object, the other from after a reset and one next_random
    // call.
    std::vector<zorvane::fuzz::Bytes> seeds = {dust.save_state()};
    dust.reset();
    dust.next_random();
    seeds.push_back(dust.save_state());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept between calls: an accepted input's state is what the next one loads over.
  static zorvane::simulation::DustSystem dust;
  zorvane::fuzz::check_state_load(dust, {data, size});
  return 0;
}
