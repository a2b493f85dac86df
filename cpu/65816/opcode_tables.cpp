// WDC65C816::exec_ops, gathered from the six rows. The rows are built at compile time, each in
// its own translation unit (opcode_row_<n>.cpp), so that a build on several cores does not wait
// on one file holding every handler; this table is copied from them before main runs.
#include "cpu/65816/opcode_rows.h"

const std::array<WDC65C816::HandlerRow, kDispatchRowCount> WDC65C816::exec_ops = {
    cpu65816_rows::kRow0, cpu65816_rows::kRow1, cpu65816_rows::kRow2,
    cpu65816_rows::kRow3, cpu65816_rows::kRow4, cpu65816_rows::kRow5,
};
