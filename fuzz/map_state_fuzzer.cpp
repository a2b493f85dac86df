// The map machine's 'MAP' section with the bridge's section inside.
#include "fuzz/fuzz_support.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace {
using zorvane::simulation::map_vm_test::MapVmRig;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    MapVmRig rig;
    // Seeds are taken before and after spawn(3), so mutations start from two points in the
    // machine's run.
    std::vector<zorvane::fuzz::Bytes> seeds = {rig.vm.save_state()};
    rig.spawn(3);
    seeds.push_back(rig.vm.save_state());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once for the whole run; each accepted input replaces the state that the next one meets.
  static MapVmRig rig;
  zorvane::fuzz::check_state_load(rig.vm, {data, size});
  return 0;
}
