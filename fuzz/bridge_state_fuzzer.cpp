// The console bridge's 'CPU' section.
#include "fuzz/fuzz_support.h"
#include "tests/simulation/console/bridge_rig.h"

namespace {
using zorvane::simulation::bridge_test::BridgeRig;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    BridgeRig rig;
    // The first seed is the state of a fresh rig; the second is saved after three writes through
    // the bridge.
    std::vector<zorvane::fuzz::Bytes> seeds = {rig.bridge.save_state()};
    rig.bridge.write8(0x2140, 0x12);
    rig.bridge.write8(0x2007, 0x03);
    rig.bridge.write8(0x7E1234, 0x56);
    seeds.push_back(rig.bridge.save_state());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The rig outlives the call, so an input loads over whatever the last accepted one left.
  static BridgeRig rig;
  zorvane::fuzz::check_state_load(rig.bridge, {data, size});
  return 0;
}
