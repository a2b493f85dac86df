// Coprocessor launches: the game starts a coprocessor routine by writing R15's high byte
// ($301F). The coprocessor is never emulated; each launch runs a native replacement.
#include "simulation/wdc65816_impl.h"

namespace zorvane::simulation {

// Seam for the launch dispatch: it will take the launch address from the register window
// ($3034 bank, $301F/$301E address), run the matching native routine before the write
// instruction completes, and record launches that match none in `unknown_launches`. Until the
// dispatch is in, a launch has no effect.
void Wdc65816::Impl::launch_voxtel() {}

}  // namespace zorvane::simulation
