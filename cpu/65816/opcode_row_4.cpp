// Dispatch row 4: emulation.
#include "cpu/65816/opcode_row_builder.h"

constinit const WDC65C816::HandlerRow cpu65816_rows::kRow4 = cpu65816_detail::BuildRow<4>();
