// The vertical-blank transfers: the game posts a request code in work RAM $7E0000 and the
// console's interrupt handler would copy bitmaps, graphics, palettes and the sprite table into
// video memory. With no interrupts here, the bridge performs them itself.
#include "simulation/wdc65816_impl.h"

namespace zorvane::simulation {

// Seam for the transfer service: it will perform the step of the request code at $7E0000
// (bitmap halves, uploads, palette cycles, sprite table, map swap, display reset) and store the
// next code. Until the service is in, a request is left pending as posted.
void Wdc65816::Impl::service_transfer() {}

}  // namespace zorvane::simulation
