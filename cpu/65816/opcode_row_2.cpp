// Dispatch row 2: native, 16-bit index registers.
#include "cpu/65816/opcode_row_builder.h"

constinit const WDC65C816::HandlerRow cpu65816_rows::kRow2 = cpu65816_detail::BuildRow<2>();
