// The object pool's saved record.
#include "fuzz/fuzz_support.h"
#include "simulation/objects/object_pool.h"

namespace {
using zorvane::simulation::ObjectMemoryLayout;
using zorvane::simulation::ObjectPool;
// Both pools and the seeds use this one capacity, so a seed record describes a pool of the same
// size as the one that loads it.
constexpr size_t kCapacity = 6;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    std::vector<zorvane::fuzz::Bytes> seeds;
    for (const ObjectMemoryLayout layout :
         {ObjectMemoryLayout::Retail, ObjectMemoryLayout::Enhanced}) {
      ObjectPool pool(kCapacity, layout);
      seeds.push_back(pool.save_state());
      const uint16_t first = pool.allocate_after(0);
      pool.allocate_after(first);
      pool.at(first).hp = 0x42;
      // The 0x42 goes into the object that is removed here. Three allocations and one removal
      // leave two live objects in the second record, while the first record is an untouched pool.
      pool.remove(first);
      pool.allocate_after(0);
      seeds.push_back(pool.save_state());
    }
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ObjectPool retail(kCapacity, ObjectMemoryLayout::Retail);
  static ObjectPool enhanced(kCapacity, ObjectMemoryLayout::Enhanced);
  // The parity of the length picks the layout, so no byte of the record is spent on the choice: 8
  // bytes go to the retail pool, 7 to the enhanced one.
  zorvane::fuzz::check_state_load(size % 2 == 0 ? retail : enhanced, {data, size});
  return 0;
}
