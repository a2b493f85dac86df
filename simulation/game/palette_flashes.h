// The tunnel and thunder flashes of the cartridge's video-frame interrupt, drawn from its
// four-byte random generator.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::simulation {

// One step of the generator over r0-r3 (subtractions with borrow, modulo 256); returns the new r0.
uint8_t palette_random_step(std::array<uint8_t, 4>& random);

inline constexpr int kRedTunnelFlash = 0x01;
inline constexpr int kThunderFlash = 0x02;

// Which flashes show this frame: kRedTunnelFlash when `tunnel` and a draw below $33, then
// kThunderFlash when `background` and a draw below 5. Without `step` each draw is r0 as it is and
// the bytes do not change.
int irq_palette_flashes(std::array<uint8_t, 4>& random, bool tunnel, bool background, bool step);

}  // namespace zorvane::simulation
