#pragma once

// The tests write crunched streams with the build's own encoder.
#include "tools/crunch/crunch.h"

namespace zorvane::testing {
using tools::crunch;
using tools::CrunchBits;
}  // namespace zorvane::testing
