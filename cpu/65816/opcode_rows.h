// The six dispatch rows of WDC65C816::exec_ops, each built at compile time in a translation unit
// of its own (opcode_row_<n>.cpp), so that a build on several cores compiles them side by side.
#pragma once

#include "cpu/65816/wdc65c816.h"

namespace cpu65816_rows {
extern const WDC65C816::HandlerRow kRow0;  // native, 8-bit accumulator and index
extern const WDC65C816::HandlerRow kRow1;  // native, 16-bit accumulator
extern const WDC65C816::HandlerRow kRow2;  // native, 16-bit index
extern const WDC65C816::HandlerRow kRow3;  // native, both 16-bit
extern const WDC65C816::HandlerRow kRow4;  // emulation
extern const WDC65C816::HandlerRow kRow5;  // 6502 mode
}  // namespace cpu65816_rows
