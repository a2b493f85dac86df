// Dispatch row 3: native, 16-bit accumulator and index registers.
#include "cpu/65816/opcode_row_builder.h"

constinit const WDC65C816::HandlerRow cpu65816_rows::kRow3 = cpu65816_detail::BuildRow<3>();
