// Dispatch row 0: native, 8-bit accumulator and index registers.
#include "cpu/65816/opcode_row_builder.h"

constinit const WDC65C816::HandlerRow cpu65816_rows::kRow0 = cpu65816_detail::BuildRow<0>();
