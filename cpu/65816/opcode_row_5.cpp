// Dispatch row 5: the 6502 mode.
#include "cpu/65816/opcode_row_builder.h"

constinit const WDC65C816::HandlerRow cpu65816_rows::kRow5 = cpu65816_detail::BuildRow<5>();
