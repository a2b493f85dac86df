// The presentation snapshots of the last two logic ticks on file, for a save-state slot: a loaded
// run blends the frames before its next tick between the same two ticks as the run the slot was
// saved from, instead of showing the latest tick alone until then.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/driver/frame/tick_presentation.h"

namespace zorvane::simulation {
class ObjectPool;
class TrigTables;
}  // namespace zorvane::simulation

namespace zorvane::app {

// The previous tick's snapshots, then the current tick's.
std::vector<uint8_t> encode_tick_presentations(const TickPresentationPair& ticks);

// Reads and checks what `encode_tick_presentations` wrote: every object handle must be one of
// `pool`'s; the rotation matrices are computed again from the angles. Throws "Invalid saved
// presentation" (or the reader's refusal) on damaged input.
TickPresentationPair decode_tick_presentations(std::span<const uint8_t> bytes,
                                               const simulation::ObjectPool& pool,
                                               const simulation::TrigTables& trig);

}  // namespace zorvane::app
