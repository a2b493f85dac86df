// Runs every object's strategy once per logic tick: the cartridge's per-tick set-up, then its
// strategy dispatch for each active object through the map script machine (which copies the pool
// into console RAM around every call), with the cartridge's dead-object removal after an object
// that died. The walk stays correct while strategies create and remove objects.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

namespace zorvane::assets {
class SymbolMap;
}

namespace zorvane::simulation {

class MapVm;
class ObjectPool;

struct StrategyTickCounts {
  uint64_t objects_ticked = 0;  // strategy calls made
  uint64_t removal_runs = 0;    // REMOVEDEADAL_L calls
  uint64_t instructions = 0;    // instructions of all those calls
};

class NativeStrategyScheduler {
 public:
  // std::runtime_error "missing strategy ROM symbol: NAME" / "missing strategy RAM symbol: NAME"
  // for the first name without a usable address; std::invalid_argument "native object
  // instruction limit cannot be zero". The pool and the machine must outlive the scheduler.
  NativeStrategyScheduler(const assets::SymbolMap& symbols, ObjectPool& pool, MapVm& vm,
                          uint64_t instruction_limit);

  // Advances GAMEFRAME and runs INIT_STRATS_L; returns its instruction count.
  uint64_t begin_tick();
  // Runs one object's strategy; returns the instructions of the routine that ran (0 when the
  // object was dropped after its cleanup failed too).
  uint64_t tick_object(uint16_t handle);
  StrategyTickCounts tick_all();
  // Runs only the objects in `keep` and sends every other one through REMOVEDEADAL_L.
  StrategyTickCounts tick_all_no_objects(std::span<const uint16_t> keep);

  // After swapping two simulations the owner re-points the scheduler at its own members.
  void set_targets(ObjectPool& pool, MapVm& vm) {
    pool_ = &pool;
    vm_ = &vm;
  }

  // Sets bit 0 of GAMEFLAGS2 again when it goes out of scope, when armed.
  class RestoreBurstFlag {
   public:
    RestoreBurstFlag() = default;
    RestoreBurstFlag(MapVm& vm, uint32_t gameflags2) : vm_(&vm), gameflags2_(gameflags2) {}
    ~RestoreBurstFlag();
    RestoreBurstFlag(const RestoreBurstFlag&) = delete;
    RestoreBurstFlag& operator=(const RestoreBurstFlag&) = delete;

   private:
    MapVm* vm_ = nullptr;
    uint32_t gameflags2_ = 0;
  };

 private:
  uint64_t remove_dead(uint16_t handle);
  bool dead_flag() const;
  std::string diagnostic(uint16_t handle, const std::exception& error) const;

  ObjectPool* pool_;
  MapVm* vm_;
  uint32_t do_strat_l_;
  uint32_t init_strats_l_;
  uint32_t removedeadal_l_;
  uint32_t pathdha_istrat_;
  uint32_t paths_;
  uint32_t aldead_;
  uint32_t gameframe_;
  uint32_t viewoutoflb1_strat_;
  uint32_t mapvar1_;
  uint32_t gameflags2_;
  uint64_t instruction_limit_;
};

}  // namespace zorvane::simulation
