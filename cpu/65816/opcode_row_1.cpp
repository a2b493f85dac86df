// Dispatch row 1: native, 16-bit accumulator.
#include "cpu/65816/opcode_row_builder.h"

constinit const WDC65C816::HandlerRow cpu65816_rows::kRow1 = cpu65816_detail::BuildRow<1>();
